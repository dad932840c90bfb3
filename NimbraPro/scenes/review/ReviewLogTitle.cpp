/*
 * Turns a service record into the title its log entries carry, or an empty text if the record or
 * its kind gives none.
 */
#include "ReviewLogTitle.h"

namespace NimbraPro {

QString reviewLogServiceTitle(const ServiceModelPtr &service)
{
    if (!service || !service->service)
        return QString();
    switch (*service->service) {
    case ServiceType::face:
        return QStringLiteral("Face Verification");
    case ServiceType::document:
        // The answer changes with time: asked before the first proof is stored it is the plain
        // title, afterwards the back-side one.
        return service->hasProof() ? QStringLiteral("Document Back Verification")
                                   : QStringLiteral("Document Verification");
    case ServiceType::documentTwo:
        return service->hasProof() ? QStringLiteral("Document Two Back Verification")
                                   : QStringLiteral("Document Two Verification");
    case ServiceType::consent:
        return QStringLiteral("Consent Verification");
    case ServiceType::address:
        return QStringLiteral("Address Back Verification");
    default:
        return QString();
    }
}

} // namespace NimbraPro
