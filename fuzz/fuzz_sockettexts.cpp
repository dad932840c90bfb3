// Texts arriving on the kit's sockets: each text goes to every socket that reads texts (main,
// logs, frame server, customer), with listeners in place, and the delayed work it starts runs
// on a virtual clock. Every run starts with sockets as at process start and none connected.
#include "FuzzSupport.h"

#include "NimbraPro/KitState.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/server/BacksideProofRequireOrNotDelegate.h"
#include "NimbraPro/server/CustomerSocketManagerDelegate.h"
#include "NimbraPro/server/SocketHelper.h"
#include "NimbraPro/server/SocketHelperVKQ.h"
#include "NimbraPro/server/SocketManagerCustomerCreation.h"
#include "NimbraPro/server/SocketManagerNSServer.h"

#include <QApplication>

using namespace NimbraPro;

namespace {

struct Listener final : BacksideProofRequireOrNotDelegate, CustomerSocketManagerDelegate
{
    void backsideProofRequired(bool) override { }
    void customerCreatedBySocket() override { NIMBRA_FUZZ_CHECK(!encryptedId.isEmpty()); }
};

VirtualScheduler *virtualClock = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::ensureApplication<QApplication>();
    static VirtualScheduler scheduler;
    Scheduler::install(&scheduler);
    virtualClock = &scheduler;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    resetKit();
    encryptedId.clear();
    Listener listener;
    SocketHelper::shared().delegate = &listener;
    SocketManagerCustomerCreation::shared().delegate = &listener;

    const WebSocketEvent event(WebSocketEvent::Text { Fuzz::text(data, size) });
    SocketHelper::shared().handleSocketEvent(event);
    SocketHelperVKQ::shared().handleSocketEvent(event);
    SocketManagerNSServer::shared().handleSocketEvent(event);
    SocketManagerCustomerCreation::shared().handleSocketEvent(event);
    virtualClock->advance(30);
    resetKit();
    return 0;
}
