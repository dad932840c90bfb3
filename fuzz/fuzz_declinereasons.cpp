// Decline reasons of a status reply, read into the retry model and filled, split and turned
// into the text the declined service's rows show.
#include "FuzzSupport.h"

#include "NimbraPro/KitState.h"
#include "NimbraPro/core/ServiceType.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/core/VerificationStatusModel.h"
#include "NimbraPro/scenes/outcome/DeclineReasons.h"
#include "NimbraPro/server/JsonSerialization.h"

#include <QGuiApplication>

using namespace NimbraPro;

namespace {
// Takes one reason through splitting, filling and display text. Only the split has a checked
// property: a head is either empty or ends with its colon. The other two results are dropped.
void readReason(const QString &reason)
{
    const DeclineReasons::Parts parts = DeclineReasons::split(reason);
    NIMBRA_FUZZ_CHECK(parts.head.isEmpty() || parts.head.endsWith(QLatin1Char(':')));
    DeclineReasons::fill(reason, QStringLiteral("Document"), QStringLiteral("Passport"), QStringLiteral("Germany"));
    DeclineReasons::reasonText(reason);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::ensureApplication<QGuiApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The services live in shared state that outlasts a call, so each input starts from a reset
    // kit with one document service.
    resetKit();
    auto service = std::make_shared<ServiceModel>();
    service->service = ServiceType::document;
    service->key = serviceKey(ServiceType::document);
    ServicesConfiguration::shared().allServices = { service };
    ServicesConfiguration::shared().currentService = service;

    const std::optional<QVariant> reply = JsonSerialization::parse(Fuzz::bytes(data, size));
    // Input that is not JSON is used as a reason itself, so plain text reaches the splitter
    // without a valid reply around it.
    if (!reply) {
        readReason(Fuzz::text(data, size));
        return 0;
    }
    // A reply that is no object, such as 5, becomes an empty map here and yields no reasons.
    const QVariantMap map = reply->toMap();
    const QVariantMap reasons = map.value(QStringLiteral("reason")).toMap();
    for (const RetryServiceModel &retry : VerificationStatusModel::readRetryReasons(reasons)) {
        for (const QString &reason : retry.reasons)
            readReason(reason);
    }
    // The second route to reasons: the status model built from "data", which may come back null.
    if (const VerificationStatusModelPtr status
        = VerificationStatusModel::fromData(map.value(QStringLiteral("data")).toMap())) {
        for (const RetryServiceModel &retry : status->retryServicesWithReason) {
            for (const QString &reason : retry.reasons)
                readReason(reason);
        }
    }
    return 0;
}
