/*
 * Waits for a customer's verification over two channels at once and tells one delegate when either
 * finds it. startPolling() connects the socket and starts two repeating timers: one keeps the
 * socket alive, the other sends the SDK-URL request, whose reply passes through checkSDKURLReply()
 * and handleSDKURLResponse(). Both channels end in notifyDelegate(). The global encryptedId and
 * the pause flag decide whether a request goes out.
 */
#include "CustomerPollingManager.h"

#include "EngineIOFraming.h"
#include "ServiceEndpoints.h"
#include "ServiceReply.h"
#include "SocketManagerCustomerCreation.h"

#include "NimbraPro/core/EntryGlobals.h"

namespace NimbraPro {

namespace {
// Holds the instance in a resettable pointer, so resetForTesting() can destroy it and the next
// shared() call builds a new one.
std::unique_ptr<CustomerPollingManager> &pollingManager()
{
    static std::unique_ptr<CustomerPollingManager> manager;
    return manager;
}

} // namespace

CustomerPollingManager::CustomerPollingManager()
    : m_context(std::make_unique<QObject>())
{ }

// The timers and the pause task capture this object, so they have to be stopped before it goes.
CustomerPollingManager::~CustomerPollingManager()
{
    stopTimer(apiPollingTimer);
    stopTimer(socketPingTimer);
    MainQueue::cancel(m_pauseEnd);
}

CustomerPollingManager &CustomerPollingManager::shared()
{
    std::unique_ptr<CustomerPollingManager> &manager = pollingManager();
    if (!manager)
        manager.reset(new CustomerPollingManager);
    return *manager;
}

void CustomerPollingManager::resetForTesting()
{
    pollingManager().reset();
}

void CustomerPollingManager::startPolling(double interval)
{
    SocketManagerCustomerCreation &socket = SocketManagerCustomerCreation::shared();
    socket.connect();
    socket.delegate = this;

    // A second start replaces the watchers instead of running them twice.
    stopTimer(socketPingTimer);
    stopTimer(apiPollingTimer);
    socketPingTimer = Timer::scheduled(SocketPingIntervalSeconds, true, [this](Timer &) { pollingIntervalSocket(); });
    apiPollingTimer = Timer::scheduled(interval, true, [this](Timer &) { pollingInterval(); });
}

void CustomerPollingManager::stopPolling()
{
    // A pause under way is not cancelled here; its flag still clears when its time is up.
    stopTimer(apiPollingTimer);
    stopTimer(socketPingTimer);
}

void CustomerPollingManager::pollingIntervalSocket()
{
    SocketManagerCustomerCreation &socket = SocketManagerCustomerCreation::shared();
    if (socket.isConnected) {
        // The client pointer may be null even when the connected flag is set, so it is checked
        // before the ping.
        if (WebSocketClient *client = socket.socket())
            client->write(EngineIO::PlainPing);
        return;
    }
    socket.connect();
    socket.delegate = this;
}

void CustomerPollingManager::pollingInterval()
{
    // The timer keeps running during a pause and its ticks do nothing, so polling resumes by
    // itself. With a 5 s interval, a 30 s pause skips about six requests.
    if (isResultReceivedSDKExit)
        return;
    requestSDKURL();
}

void CustomerPollingManager::requestSDKURL()
{
    // A verification is already taken. pausePolling() empties the id, which lets requests start
    // again after the pause.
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
        body, [](const QVariant &reply) { CustomerPollingManager::shared().checkSDKURLReply(reply); });
}

void CustomerPollingManager::checkSDKURLReply(const QVariant &reply)
{
    if (reply.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap response = reply.toMap();
    if (!ServiceReply::succeeded(response))
        return;
    handleSDKURLResponse(response);
}

void CustomerPollingManager::handleSDKURLResponse(const QVariantMap &response)
{
    if (takePendingCustomerRequest(response))
        notifyDelegate();
}

void CustomerPollingManager::pausePolling()
{
    encryptedId.clear();
    isResultReceivedSDKExit = true;
    // A second cancellation restarts the pause rather than letting the first one end it early.
    MainQueue::cancel(m_pauseEnd);
    // Pauses at 0 s and 20 s end at 50 s, not at 30 s.
    m_pauseEnd = MainQueue::asyncAfter(PauseSeconds, m_context.get(), [this] {
        m_pauseEnd = 0;
        isResultReceivedSDKExit = false;
    });
}

void CustomerPollingManager::customerCreatedBySocket()
{
    notifyDelegate();
}

void CustomerPollingManager::notifyDelegate()
{
    // The delegate is held weakly, so it may be null; the event is then dropped.
    if (CustomerCreationPollingDelegate *listener = delegate.get())
        listener->customerCreated();
}

} // namespace NimbraPro
