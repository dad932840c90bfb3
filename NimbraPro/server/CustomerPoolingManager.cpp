/*
 * Looks out for a customer's verification through a socket and a repeated SDK-URL request, and
 * passes the news to one delegate. startPolling() sets up both; a request's reply is checked for
 * type and success before takePendingCustomerRequest() decides whether the delegate is told, while
 * the socket reports through customerCreatedBySocket(). The shared encryptedId stops further
 * requests once it is set, and pausePolling() clears it and holds requests back for a while.
 */
#include "CustomerPoolingManager.h"

#include "EngineIOFraming.h"
#include "ServiceEndpoints.h"
#include "ServiceReply.h"
#include "SocketManagerCustomerCreation.h"

#include "NimbraPro/core/EntryGlobals.h"

namespace NimbraPro {

namespace {
// Kept behind a function so the pointer is created on first use and resetForTesting() can empty
// it.
std::unique_ptr<CustomerPoolingManager> &poolingManager()
{
    static std::unique_ptr<CustomerPoolingManager> manager;
    return manager;
}

} // namespace

CustomerPoolingManager::CustomerPoolingManager()
    : m_context(std::make_unique<QObject>())
{ }

CustomerPoolingManager::~CustomerPoolingManager()
{
    // The callbacks of both timers and of the pause use this object and must not fire after its
    // destruction.
    stopTimer(apiPoolingTimer);
    stopTimer(socketPingTimer);
    MainQueue::cancel(m_pauseEnd);
}

CustomerPoolingManager &CustomerPoolingManager::shared()
{
    std::unique_ptr<CustomerPoolingManager> &manager = poolingManager();
    if (!manager)
        manager.reset(new CustomerPoolingManager);
    return *manager;
}

void CustomerPoolingManager::resetForTesting()
{
    poolingManager().reset();
}

void CustomerPoolingManager::startPolling(double interval)
{
    SocketManagerCustomerCreation &socket = SocketManagerCustomerCreation::shared();
    socket.connect();
    // The socket reports to this object from here on; the reconnect in poolingIntervalSocket()
    // sets it again.
    socket.delegate = this;

    // A second start replaces the watchers instead of running them twice.
    stopTimer(socketPingTimer);
    stopTimer(apiPoolingTimer);
    socketPingTimer = Timer::scheduled(SocketPingIntervalSeconds, true, [this](Timer &) { poolingIntervalSocket(); });
    apiPoolingTimer = Timer::scheduled(interval, true, [this](Timer &) { poolingInterval(); });
}

void CustomerPoolingManager::stopPolling()
{
    stopTimer(apiPoolingTimer);
    stopTimer(socketPingTimer);
}

// Does not look at the pause flag, so the connection is kept up or restored during a pause too.
void CustomerPoolingManager::poolingIntervalSocket()
{
    SocketManagerCustomerCreation &socket = SocketManagerCustomerCreation::shared();
    if (socket.isConnected) {
        if (WebSocketClient *client = socket.socket())
            client->write(EngineIO::PlainPing);
        return;
    }
    socket.connect();
    socket.delegate = this;
}

void CustomerPoolingManager::poolingInterval()
{
    // Skips just this tick. The timer goes on, so the first tick after the pause sends a request
    // without a new start.
    if (isResultRcievedSDKExit)
        return;
    requestSDKURL();
}

void CustomerPoolingManager::requestSDKURL()
{
    if (!encryptedId.isEmpty())
        return;
    const QVariantMap body {
        { QStringLiteral("client_id"), registeredClientId },
        { QStringLiteral("customer_id"), registeredCustomerId },
        { QStringLiteral("initiated_source"), QString::fromLatin1(CustomerInitiatedSource) },
        { QStringLiteral("initiated_source_version"), QString::fromLatin1(CustomerInitiatedSourceVersion) },
    };
    // The reply may come after a reset; it then goes to the instance of that time.
    ServiceEndpoints::sdkURL(
        body, [](const QVariant &reply) { CustomerPoolingManager::shared().checkSDKURLReply(reply); });
}

void CustomerPoolingManager::checkSDKURLReply(const QVariant &reply)
{
    // Tested first because toMap() would turn a reply of another type into an empty map.
    if (reply.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap response = reply.toMap();
    if (!ServiceReply::succeeded(response))
        return;
    handleSDKURLResponse(response);
}

void CustomerPoolingManager::handleSDKURLResponse(const QVariantMap &response)
{
    // A successful reply without a pending request ends here, and the next tick asks again.
    if (takePendingCustomerRequest(response))
        notifyDelegate();
}

void CustomerPoolingManager::pausePolling()
{
    encryptedId.clear();
    isResultRcievedSDKExit = true;
    // A second cancellation restarts the pause rather than letting the first one end it early.
    MainQueue::cancel(m_pauseEnd);
    // The id is kept so that a further call can cancel this task; it goes back to 0, meaning no
    // pause is waiting, when the task runs.
    m_pauseEnd = MainQueue::asyncAfter(PauseSeconds, m_context.get(), [this] {
        m_pauseEnd = 0;
        isResultRcievedSDKExit = false;
    });
}

void CustomerPoolingManager::customerCreatedBySocket()
{
    notifyDelegate();
}

void CustomerPoolingManager::notifyDelegate()
{
    // Without a living delegate the call does nothing.
    if (CustomerCreationPoolingdelegate *listener = delegate.get())
        listener->customerCreated();
}

} // namespace NimbraPro
