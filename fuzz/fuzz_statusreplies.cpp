// The later service replies the result screen reads: the service status (with its retry
// reasons and proofs), the OCR status and the verification status model, each through the
// reply rule its request uses and on to the screen's own handling, on a virtual clock with a
// network that never answers.
#include "FuzzSupport.h"

#include "NimbraPro/KitState.h"
#include "NimbraPro/core/ServiceType.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/core/VerificationStatusModel.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/scenes/outcome/ResultViewModelImpl.h"
#include "NimbraPro/server/CallApi.h"

#include <QApplication>

using namespace NimbraPro;

namespace {
VirtualScheduler *scheduler = nullptr;
FakeHttpClient *http = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::ensureApplication<QApplication>();
    scheduler = new VirtualScheduler;
    Scheduler::install(scheduler);
    http = new FakeHttpClient;
    HttpClient::install(http);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    resetKit();
    auto service = std::make_shared<ServiceModel>();
    service->service = ServiceType::document;
    service->key = serviceKey(ServiceType::document);
    ServicesConfiguration::shared().allServices = { service };
    ServicesConfiguration::shared().currentService = service;

    const QByteArray body = Fuzz::bytes(data, size);
    QList<QVariant> replies;
    for (int status : { 200, 400 }) {
        const HttpResponse response = HttpResponse::reply(status, body);
        CallApi::applyGeneralRule(response, [&replies](const QVariant &reply) { replies.append(reply); });
        CallApi::applyRequestStatusRule(response, [&replies](const QVariant &reply) { replies.append(reply); });
    }
    for (const QVariant &reply : std::as_const(replies)) {
        const QVariantMap map = reply.toMap();
        VerificationStatusModel::fromData(map.value(QStringLiteral("data")).toMap());
        VerificationStatusModel::readRetryReasons(map.value(QStringLiteral("reason")).toMap());
        {
            ResultViewModelImpl viewModel(
                std::make_unique<ResultRouter>(), QString(), nullptr, false, std::nullopt, nullptr);
            viewModel.output = [](const ResultOutput &) {};
            viewModel.setIsinMemory(true);
            viewModel.receiveServiceStatusReply(reply);
            scheduler->advance(2);
            viewModel.handleOCRStatusResponse(reply, service->key);
            scheduler->advance(2);
        }
        scheduler->advance(1);
    }
    http->clear();
    return 0;
}
