/*
 * Implements the registration behind the abstract TrackingManager. A registration overwrites the
 * stored ids, configs and completion and starts the polling; customerCreated later queues a flow
 * on the main queue. The flow drops leftovers of earlier requests, applies the stored configs and
 * opens the customer socket, whose callback presents the loading scene.
 */
#include "TrackingManagerImpl.h"

#include "NimbraStartup.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/server/CustomerPollingManager.h"
#include "NimbraPro/server/SocketHelper.h"
#include "NimbraPro/server/SocketManagerCustomerCreation.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace NimbraPro {

TrackingManager &TrackingManager::shared()
{
    // Callers that know only the abstract class reach the single implementation object through
    // this reference.
    return TrackingManagerImpl::shared();
}

TrackingManagerImpl &TrackingManagerImpl::shared()
{
    static TrackingManagerImpl manager;
    return manager;
}

void TrackingManagerImpl::nimbraProVerificationnData(const QString &clientID, const QString &customerID,
    const std::optional<QVariantMap> &configs, Nimbra::Completion completion)
{
    isCustomerCreated = false;
    config = configs;
    NimbraPro::clientId = clientID;
    registeredClientId = clientID;
    registeredCustomerId = customerID;
    this->clientID = clientID;
    this->customerID = customerID;
    CustomerPollingManager::shared().startPolling(PollingIntervalSeconds);
    CustomerPollingManager::shared().delegate = this;
    completionHandler = std::move(completion);
}

void TrackingManagerImpl::customerCreated()
{
    // The queued function reads the shared state when it runs, so a registration made in the
    // meantime supplies the configs and completion used.
    MainQueue::async([] {
        TrackingManagerImpl &manager = TrackingManagerImpl::shared();
        manager.isCustomerCreated = true;
        manager.startVerificationFlow(manager.completionHandler);
    });
}

void TrackingManagerImpl::startVerificationFlow(Nimbra::Completion completion)
{
    // Needed only to read the default source and version below; the socket callback does not
    // capture it, so it may end with this function.
    const Nimbra entry;
    QWidget *presenter = keyWindowPresenter();
    NimbraStartup::startWithoutRequest();
    // Absent configs are applied as an empty map.
    applyAppSettings(config.value_or(QVariantMap()));
    registerBundleFonts();
    initiatedSource = NimbraStartup::initiatedSourceStr(entry);
    initiatedSourceVersion = NimbraStartup::initiatedSourceVersionStr(entry);

    // One outcome per verification: every flow guards its own copy of the host's completion.
    auto reported = std::make_shared<bool>(false);
    Nimbra::Completion finish = [completion, reported](const QVariantMap &payload) {
        if (*reported)
            return;
        *reported = true;
        // An empty completion is skipped, as calling an empty std::function throws.
        if (completion)
            completion(payload);
    };
    // A presenter that went away while the socket opened leaves the kit a window of its own.
    SocketHelper::shared().startCustomerVerification(
        presenter, [finish](QWidget *parentVC) { NimbraStartup::openDataLoadingScreen(parentVC, finish); });
}

void TrackingManagerImpl::resetForTesting()
{
    config.reset();
    isCustomerCreated = false;
    clientID.clear();
    customerID.clear();
    // Drops the host's function and whatever it captured; flows already started hold their own
    // copy and can still report.
    completionHandler = nullptr;
}

} // namespace NimbraPro
