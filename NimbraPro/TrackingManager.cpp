/*
 * Keeps one customer registration and turns the service's news of a created customer into a
 * verification on screen. Registering stores the ids, configs and completion and starts the
 * polling, with this object as its delegate. customerCreated then moves to the main queue and
 * starts a flow, which applies the settings, opens the customer socket and shows the loading
 * scene.
 */
#include "TrackingManager.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/server/CustomerPoolingManager.h"
#include "NimbraPro/server/SocketHelper.h"
#include "NimbraPro/server/SocketManagerCustomerCreation.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace NimbraPro {

TrackingManager &TrackingManager::shared()
{
    static TrackingManager manager;
    return manager;
}

void TrackingManager::nimbraProVerificationnData(const QString &clientID, const QString &customerID,
    const std::optional<QVariantMap> &configs, Nimbra::Completion completion)
{
    isCutomerCreated = false;
    congig = configs;
    NimbraPro::clientId = clientID;
    registeredClientId = clientID;
    registeredCustomerId = customerID;
    // The parameter hides the member of the same name, hence the explicit this.
    this->clientID = clientID;
    this->customerID = customerID;
    CustomerPoolingManager::shared().startPolling(PollingIntervalSeconds);
    CustomerPoolingManager::shared().delegate = this;
    completionHandler = std::move(completion);
}

void TrackingManager::customerCreated()
{
    MainQueue::async([] {
        TrackingManager &manager = TrackingManager::shared();
        manager.isCutomerCreated = true;
        // The handler is passed by value, so the stored one remains for the customer's next
        // verification.
        manager.startVerificationFlow(manager.completionHandler);
    });
}

void TrackingManager::startVerificationFlow(Nimbra::Completion completion)
{
    auto entry = std::make_shared<Nimbra>();
    QWidget *presenter = keyWindowPresenter();
    applyAppSettings(congig.value_or(QVariantMap()));
    registerBundleFonts();
    initiatedSource = entry->initiatedSourceStr();
    initiatedSourceVersion = entry->initiatedSourceVersionStr();

    // One outcome per verification: every flow guards its own copy of the host's completion.
    auto reported = std::make_shared<bool>(false);
    // Copies of this function share one flag. It is set before the host is called, so a second
    // report made from inside the completion is dropped too.
    Nimbra::Completion finish = [completion, reported](const QVariantMap &payload) {
        if (*reported)
            return;
        *reported = true;
        if (completion)
            completion(payload);
    };
    // A presenter that went away while the socket opened leaves the kit a window of its own.
    SocketHelper::shared().startCustomerVerification(
        presenter, [entry, finish](QWidget *parentVC) { entry->openDataLoadingScreen(parentVC, finish); });
}

// Clears the fields of this object only; the polling and the namespace-wide ids stay as they are.
void TrackingManager::resetForTesting()
{
    congig.reset();
    isCutomerCreated = false;
    clientID.clear();
    customerID.clear();
    completionHandler = nullptr;
}

} // namespace NimbraPro
