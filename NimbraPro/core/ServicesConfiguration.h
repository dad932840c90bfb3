#pragma once

#include "OCRFieldModel.h"
#include "SelectedProofModel.h"
#include "ServiceModel.h"
#include "ServiceType.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

namespace NimbraPro {

// The ordered services of the verification, the one in progress and its selected proof.
class ServicesConfiguration
{
public:
    static ServicesConfiguration &shared();

    std::vector<ServiceModelPtr> allServices;
    ServiceModelPtr currentService;
    SelectedProofModelPtr selectedProofModel;

    // Rebuilds allServices from the set-up's "pending_steps" (entries under "<key>_view") and
    // orders them by the services order, or by the built-in rule when the order is empty.
    // currentService is left alone.
    void buildServices(const QVariantMap &pendingSteps, const QStringList &servicesOrder);
    // Keeps the services the order names, in its order (names and keys compared lower-cased),
    // then moves an e-mail service first and a web-verification service last.
    void reorderServices(const QStringList &servicesOrder);
    // Appends the service of one pending step, unless it is missing, no dictionary or marked
    // "initial_verification": true.
    void addService(const QString &viewKey, const QVariantMap &pendingSteps);
    void addQuestionnaireService(const QString &viewKey, const QVariantMap &pendingSteps);
    // Append the background-check or AML service from its "ocr_inputs" entry and order again.
    void addBackgroundChecksService(const QVariantMap &steps, const QStringList &servicesOrder);
    void addAmlForBusinessesService(const QVariantMap &steps, const QStringList &servicesOrder);
    // Removes the last "background_checks" service unless it is the first of the list.
    void removeBackgroundChecksService();
    bool currentServiceHasProof() const;
    // Puts the object back in place of every entry with its key.
    void storeService(const ServiceModelPtr &service);
    void completeCurrentService();
    // The answer to the back-side question (ignored for face services).
    void setCurrentServiceBackside(bool required, bool notRequired);

    // Writers of the current service's proof data (nothing without raw data). An absent
    // autoCaptured means the proof was uploaded.
    void setProofUploadMethod(std::optional<bool> autoCaptured);
    void setAdditionalProofUploadMethod(std::optional<bool> autoCaptured);
    // Proofs are data URIs kept as bytes (Latin-1), never as text copies.
    void setProof(const QByteArray &proof);
    void setAdditionalProof(const QByteArray &proof);

private:
    ServicesConfiguration() = default;
    void addCheckService(
        const QString &key, ServiceType type, const QVariantMap &steps, const QStringList &servicesOrder);
    void moveFirstWithKey(const QString &key, bool toFront);
};

// The OCR form fields a service entry asks for, in the fixed field order.
std::vector<OCRFieldModelPtr> parseOCRFields(const QVariant &fields);

} // namespace NimbraPro
