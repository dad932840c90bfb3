#pragma once

#include "DocumentType.h"
#include "OCRFieldModel.h"
#include "ServiceType.h"
#include "SupportedTypesModel.h"
#include "VerificationModeType.h"

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

namespace NimbraPro {

class EDDAPIDataModel; // the questionnaire definition, owned by the questionnaire engine

// One verification service as the set-up configured it. Services are shared: the current
// service is normally one of ServicesConfiguration::allServices.
class ServiceModel
{
public:
    QString key;
    std::optional<ServiceType> service;
    std::optional<VerificationModeType> verificationMode;
    bool isBacksideRequire = false;
    bool isVerificationComplete = false;
    bool isOnline = false;
    bool isOffline = false;
    QString dataToShow;
    int length = 0;
    DocumentType verificationDocType = DocumentType::idCard;
    bool showOCRForm = false;
    std::optional<QVariantMap> rawDataObject;
    std::optional<QVariantMap> originalDataObject;
    std::vector<SupportedTypesModel> supportedTypes;
    std::vector<OCRFieldModelPtr> OCRFields;
    bool eddIsPost = false;
    QVariantMap serviceNfcObject;
    std::shared_ptr<EDDAPIDataModel> EDDDataModel;

    // The raw data holds a non-empty text or data URI (bytes) under "proof".
    bool hasProof() const;
    // The kind of the service is known.
    bool isKnownService() const;
    // "backside_proof_required" of a service entry, read as a service flag.
    static std::optional<bool> backsideProofRequired(const QVariantMap &entry);
};

using ServiceModelPtr = std::shared_ptr<ServiceModel>;

// A flag of a service entry: a text is false only when it is exactly "0" (so "false" reads
// true), a Boolean is itself, anything else or a missing key is none.
std::optional<bool> readServiceFlag(const QVariantMap &entry, const QString &key);

} // namespace NimbraPro
