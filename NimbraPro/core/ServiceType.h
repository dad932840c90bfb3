#pragma once

#include <QString>
#include <optional>

namespace NimbraPro {

// The kinds of verification service, in declaration order.
enum class ServiceType {
    face,
    document,
    documentTwo,
    consent,
    address,
    backGroundCheck,
    phone,
    emailVerify,
    amlForBusiness,
    EDD,
    KYB,
    EKYC,
};

// The case whose service key equals the lower-cased text ("face", "document_two",
// "questionnaire", ...); nothing for every other text.
std::optional<ServiceType> serviceTypeFromKey(const QString &key);
// The service key of a case.
QString serviceKey(ServiceType type);
// Phrase id of the display name of the service with this key; "" for an unknown key. The
// face service's name depends on the quorvanta_customisation setting.
QString serviceTitlePhraseId(const QString &key);
// Phrase id of the screen name of a case (screen logs).
QString serviceScreenId(ServiceType type);
// Phrase id of the step-header title of the service with this key; "" for an unknown key.
QString serviceScreenIdForKey(const QString &key);
// The service key for the five capture services, the screen phrase id for the others
// (the "service_name" of frame records).
QString serviceName(ServiceType type);

} // namespace NimbraPro
