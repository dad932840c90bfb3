/*
 * A repeating timer reads the connection flag and, while it is set, queues a check on the main
 * queue. That check walks from the kit window's root controller to the top one and dismisses it
 * only when it is an alert with the no-internet title.
 */
#include "PollingManagerInternet.h"

#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/TextHelpers.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Reachability.h"

namespace NimbraPro {

PollingManagerInternet &PollingManagerInternet::shared()
{
    static PollingManagerInternet manager;
    return manager;
}

void PollingManagerInternet::restartTimer()
{
    // Qualified because the member stopTimer() hides the free function of that name.
    NimbraPro::stopTimer(internetPollingTimer);
    internetPollingTimer
        = Timer::scheduled(IntervalSeconds, true, [](Timer &) { PollingManagerInternet::shared().pollingInterval(); });
}

void PollingManagerInternet::stopTimer()
{
    NimbraPro::stopTimer(internetPollingTimer);
}

void PollingManagerInternet::pollingInterval()
{
    if (isInternetConnected)
        MainQueue::async([] { PollingManagerInternet::shared().dismissNoInternetAlert(); });
}

void PollingManagerInternet::dismissNoInternetAlert()
{
    auto *alert = qobject_cast<AlertController *>(topViewController(ViewController::kitWindowRootViewController()));
    // An alert without a title is never the no-internet alert.
    if (!alert || alert->title().isEmpty())
        return;
    const std::vector<PhraseModel> phrases
        = filterPhrases(PhraseManager::shared().phrasesArray, QStringLiteral("1304"));
    // Without the phrase this stays empty and matches nothing, since untitled alerts have already
    // returned.
    const QString noInternetTitle = phrases.empty() ? QString() : htmlToString(phrases.front().translation);
    if (alert->title() == noInternetTitle)
        alert->dismiss(true);
}

// A navigation controller showing S, which presents alert A, leads through S to A. A null start
// gives null.
ViewController *PollingManagerInternet::topViewController(ViewController *controller)
{
    while (controller) {
        if (auto *navigation = qobject_cast<NavigationController *>(controller)) {
            ViewController *visible = navigation->visibleViewController();
            // A controller that names itself would loop forever, so the walk ends there.
            if (!visible || visible == controller)
                return controller;
            controller = visible;
            continue;
        }
        ViewController *presented = controller->presentedViewController();
        if (!presented || presented == controller)
            return controller;
        controller = presented;
    }
    return nullptr;
}

} // namespace NimbraPro
