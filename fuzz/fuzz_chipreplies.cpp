// The document-chip socket's replies, handled by the proof preview as they arrive (read,
// checked, turned into the chip's data or skipped), on a virtual clock.
#include "FuzzSupport.h"

#include "NimbraPro/KitState.h"
#include "NimbraPro/core/ServiceType.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/FakeWebSocketClient.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/scenes/review/ProofPreviewViewModelImpl.h"

#include <QApplication>

using namespace NimbraPro;

namespace {
VirtualScheduler *scheduler = nullptr;
FakeHttpClient *http = nullptr;
// The chip socket never reaches a network: a host lookup left running at exit outlives Qt.
FakeWebSocketClient::Factory *sockets = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::ensureApplication<QApplication>();
    scheduler = new VirtualScheduler;
    Scheduler::install(scheduler);
    http = new FakeHttpClient;
    HttpClient::install(http);
    sockets = new FakeWebSocketClient::Factory;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    resetKit();
    auto service = std::make_shared<ServiceModel>();
    service->service = ServiceType::document;
    service->key = serviceKey(ServiceType::document);
    service->rawDataObject = QVariantMap();
    ServicesConfiguration::shared().allServices = { service };
    ServicesConfiguration::shared().currentService = service;
    {
        auto proof = std::make_shared<SelectedProofModel>();
        proof->selectedMode = VerificationModeType::imageOnly;
        ProofPreviewViewModelImpl viewModel(std::make_unique<ProofPreviewRouter>(), proof, nullptr, true, QString());
        viewModel.output = [](ProofPreviewOutput) {};
        viewModel.base64SelectedProof = QByteArrayLiteral("data:image/png;base64,RlJBTUU=");
        viewModel.socketDidReceive(Fuzz::text(data, size));
        scheduler->advance(1);
    }
    scheduler->advance(1);
    http->clear();
    return 0;
}
