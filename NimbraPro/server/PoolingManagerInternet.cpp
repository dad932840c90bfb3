/*
 * Clears the no-internet alert once the connection is back. The timer's action only tests the
 * connection flag and queues the work; the queued step finds the top controller and compares its
 * title with the phrase's converted text, so other alerts stay up.
 */
#include "PoolingManagerInternet.h"

#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/TextHelpers.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Reachability.h"

namespace NimbraPro {

PoolingManagerInternet &PoolingManagerInternet::shared()
{
    static PoolingManagerInternet manager;
    return manager;
}

void PoolingManagerInternet::restartTimer()
{
    NimbraPro::stopTimer(internetPoolingTimer);
    // The closure captures nothing and goes through shared(), so the timer acts on the single
    // instance.
    internetPoolingTimer
        = Timer::scheduled(IntervalSeconds, true, [](Timer &) { PoolingManagerInternet::shared().poolingInterval(); });
}

void PoolingManagerInternet::stopTimer()
{
    NimbraPro::stopTimer(internetPoolingTimer);
}

void PoolingManagerInternet::poolingInterval()
{
    if (isInternetConnected)
        MainQueue::async([] { PoolingManagerInternet::shared().dismissNoInternetAlert(); });
}

void PoolingManagerInternet::dismissNoInternetAlert()
{
    auto *alert = qobject_cast<AlertController *>(topViewController(ViewController::kitWindowRootViewController()));
    // An alert without a title is never the no-internet alert.
    if (!alert || alert->title().isEmpty())
        return;
    // Looked up on every check, so the comparison uses the phrases loaded at that moment.
    const std::vector<PhraseModel> phrases
        = filterPhrases(PhraseManager::shared().phrasesArray, QStringLiteral("1304"));
    const QString noInternetTitle = phrases.empty() ? QString() : htmlToString(phrases.front().translation);
    if (alert->title() == noInternetTitle)
        alert->dismiss(true);
}

ViewController *PoolingManagerInternet::topViewController(ViewController *controller)
{
    while (controller) {
        // Tested first: a navigation controller is followed through its visible controller, and
        // its own presented one is not asked for.
        if (auto *navigation = qobject_cast<NavigationController *>(controller)) {
            ViewController *visible = navigation->visibleViewController();
            if (!visible || visible == controller)
                return controller;
            controller = visible;
            continue;
        }
        ViewController *presented = controller->presentedViewController();
        // The end of the chain: nothing further is presented, or the controller names itself,
        // which would otherwise loop forever.
        if (!presented || presented == controller)
            return controller;
        controller = presented;
    }
    return nullptr;
}

} // namespace NimbraPro
