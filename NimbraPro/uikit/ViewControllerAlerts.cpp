/*
 * Builds the kit's dialogs on one shared styled base, presents them on a given screen, and takes a
 * screen away together with an alert it still shows. A builder resolves its texts, adds its
 * actions and ends in presentAlert, so its caller gets null when the alert could not be shown.
 * Everything is set on the alert before that last step, because a refused alert is already due for
 * deletion when it returns. Alerts that report to telemetry wrap their handlers in recordedTap
 * with the time read at the start of the call. The deferred variants hold the receiver weakly and
 * then take the direct path.
 */
#include "ViewControllerAlerts.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/server/BehaviouralManager.h"

#include <QPointer>

namespace NimbraPro {

namespace {

// Stands in for a heading colour the configuration leaves unset, for titles and messages alike.
const QColor systemBlue(0, 122, 255);

// The texts as drawn, each with its font. They are kept apart from the plain texts because an OK
// alert's plain title stays untranslated while its drawn title is translated.
struct AlertTexts
{
    QString title;
    QString message;
    QFont titleFont;
    QFont messageFont;
};

// The texts and styles shared by every dialog of the kit; the actions are added by the caller.
AlertController *makeStyledAlert(const QString &plainTitle, const QString &plainMessage, const AlertTexts &shown)
{
    auto *alert = new AlertController(plainTitle, plainMessage);
    alert->setAttributedTitle({ shown.title, shown.titleFont, primaryHeadingColor.value_or(systemBlue) });
    alert->setAttributedMessage({ shown.message, shown.messageFont, secondaryHeadingColor.value_or(systemBlue) });
    // Tint and background have no fallback here: when unset, the setter is not called and the
    // alert keeps its own defaults.
    if (themeColor)
        alert->setTintColor(*themeColor);
    if (baseBackgroundColor)
        alert->setContentBackgroundColor(*baseBackgroundColor);
    return alert;
}

// Presents the alert; an alert the receiver cannot present (it already presents something)
// is dropped rather than left behind.
AlertController *presentAlert(ViewController *receiver, AlertController *alert)
{
    // A null receiver skips the presentation, so the alert has no presenter below and takes the
    // same path as a refused one: it is deleted and null is returned.
    if (receiver)
        receiver->present(alert, true);
    if (!alert->presentingViewController()) { // refused, with the platform's warning
        // The deletion waits for the event loop, so the alert is not destroyed while calls that
        // involve it are still on the stack.
        alert->deleteLater();
        return nullptr;
    }
    return alert;
}

// Wraps a button's handler so that the tap is recorded after it has run. The clock is read only
// then, so the dismissal time includes however long the handler took. An empty handler is skipped,
// but the tap is still recorded.
AlertAction::Handler recordedTap(
    AlertHandler handler, const QString &popupName, qint64 presentedAtMs, const QString &actionType)
{
    return [handler = std::move(handler), popupName, presentedAtMs, actionType](const AlertAction &) {
        if (handler)
            handler();
        BehaviouralManager::shared().recordAlertAction(
            popupName, popupActionRecord(presentedAtMs, actionType, Clock::nowMs()));
    };
}

// Translates the caller's texts but adds no button; each caller adds its own OK. The message is
// translated once and used as both plain and drawn text, while the plain title is passed as the
// caller gave it.
AlertController *buildOKAlert(const QString &title, const QString &message)
{
    const QString localizedMessage = hostLocalizedString(message);
    return makeStyledAlert(title, localizedMessage,
        { hostLocalizedString(title), localizedMessage, bundleFont(QStringLiteral("Exo-Medium"), 16),
            bundleFont(QStringLiteral("Exo-Regular"), 14) });
}

} // namespace

// Pure packing with no clock of its own, so the caller decides both times. An alert shown at 1000
// and confirmed at 3500 gives 1000, "confirm" and 3500; the time on screen is not stored but
// follows as the difference, 2500 ms.
QVariantMap popupActionRecord(qint64 presentedAtMs, const QString &actionType, qint64 dismissedAtMs)
{
    return {
        { QStringLiteral("presnetationTime"), presentedAtMs },
        { QStringLiteral("actionType"), actionType },
        { QStringLiteral("dismisstime"), dismissedAtMs },
    };
}

AlertController *showCancelVerificationAlert(ViewController *receiver, AlertHandler onCancel, AlertHandler onConfirm)
{
    // Read once, before the texts are looked up, and shared by both buttons, so either tap reports
    // the same presentation time.
    const qint64 presentedAt = Clock::nowMs();
    const QString title
        = phraseText(QStringLiteral("3160"), QCoreApplication::translate("Nimbra", "Cancel Verification"));
    const QString message = phraseText(QStringLiteral("3352"),
        QCoreApplication::translate("Nimbra", "Do you want to cancel the verification process?"));
    const QString cancelTitle = phraseText(QStringLiteral("289"), QCoreApplication::translate("Nimbra", "Cancel"));
    const QString confirmTitle = phraseText(QStringLiteral("712"), QCoreApplication::translate("Nimbra", "Confirm"));

    AlertController *alert = makeStyledAlert(title, message,
        { title, message, bundleFont(QStringLiteral("Exo-SemiBold"), 16),
            bundleFont(QStringLiteral("Exo-Regular"), 14) });
    const QString popup = QLatin1String(CancelationPopupName);
    alert->addAction(AlertAction(cancelTitle, AlertAction::Style::Default,
        recordedTap(std::move(onCancel), popup, presentedAt, QStringLiteral("cancel"))));
    alert->addAction(AlertAction(confirmTitle, AlertAction::Style::Default,
        recordedTap(std::move(onConfirm), popup, presentedAt, QStringLiteral("confirm"))));
    // The escape action is named by its title, so this must be the very string the Cancel action
    // was added with; a second phrase lookup or a literal might not match it.
    alert->setEscapeAction(cancelTitle);
    return presentAlert(receiver, alert);
}

AlertController *showInternetIssueAlert(ViewController *receiver, AlertHandler onRetry, AlertHandler onExit)
{
    // The flag is cleared before anything is built or presented, so it is false even when the
    // receiver then refuses the alert.
    UserDefaults::standard().set(QLatin1String(RetryClickedKey), false);
    const qint64 presentedAt = Clock::nowMs();
    const QString title = phraseText(
        QStringLiteral("1304"), QCoreApplication::translate("Nimbra", "Slow or no internet connection found"));
    const QString message = phraseText(QStringLiteral("2805"),
        QCoreApplication::translate("Nimbra", "Make sure your device is connected to the internet"));
    const QString retryTitle = phraseText(QStringLiteral("278"), QCoreApplication::translate("Nimbra", "Retry"));
    const QString exitTitle = phraseText(QStringLiteral("2794"), QCoreApplication::translate("Nimbra", "Exit"));

    AlertController *alert = makeStyledAlert(title, message,
        { title, message, bundleFont(QStringLiteral("Exo-SemiBold"), 14),
            bundleFont(QStringLiteral("Exo-Regular"), 14) });
    const QString popup = QLatin1String(InternetIssuePopupName);
    alert->addAction(AlertAction(retryTitle, AlertAction::Style::Default,
        recordedTap(std::move(onRetry), popup, presentedAt, QStringLiteral("retry"))));
    // With the setting on, Retry is the only button, and onExit is dropped without ever running.
    if (!isDravenkGlobal) {
        // The service reads an exit from this alert as a confirmation.
        AlertHandler exit = [onExit = std::move(onExit)] {
            // The payload has to be stored before onExit, which may end the flow and let the host
            // read the result. Recording comes last, as recordedTap wraps this whole handler.
            CompletionConfiguration::shared().setNoInternet();
            if (onExit)
                onExit();
        };
        alert->addAction(AlertAction(exitTitle, AlertAction::Style::Default,
            recordedTap(std::move(exit), popup, presentedAt, QStringLiteral("confirm"))));
    }
    // Return retries; Escape leaves Exit to a deliberate click, as the alert has no cancel.
    alert->setPreferredAction(retryTitle);
    return presentAlert(receiver, alert);
}

AlertController *showOKAlert(ViewController *receiver, const QString &title, const QString &message)
{
    AlertController *alert = buildOKAlert(title, message);
    alert->addAction(AlertAction(QCoreApplication::translate("Nimbra", "OK"), AlertAction::Style::Cancel));
    return presentAlert(receiver, alert);
}

AlertController *showSomethingWentWrongAlert(ViewController *receiver)
{
    // The constants are passed on in English; buildOKAlert translates them at each call, so they
    // follow the language in force when the alert is shown.
    return showOKAlert(receiver, QLatin1String(SomethingWentWrongTitle), QLatin1String(SomethingWentWrongMessage));
}

AlertController *showSomethingWentWrongAlert(ViewController *receiver, AlertAction::Handler handler)
{
    return showOKAlert(
        receiver, QLatin1String(SomethingWentWrongTitle), QLatin1String(SomethingWentWrongMessage), std::move(handler));
}

AlertController *showOKAlert(
    ViewController *receiver, const QString &title, const QString &message, AlertAction::Handler handler)
{
    AlertController *alert = buildOKAlert(title, message);
    // The caller's handler is wrapped instead of passed on directly, so an empty one still leaves
    // a working OK button.
    alert->addAction(AlertAction(QCoreApplication::translate("Nimbra", "OK"), AlertAction::Style::Default,
        [handler = std::move(handler)](const AlertAction &action) {
            if (handler)
                handler(action);
        }));
    return presentAlert(receiver, alert);
}

void showOKAlertOnMain(ViewController *receiver, const QString &title, const QString &message)
{
    // The texts are copied into the block, as the caller's references may be gone when it runs.
    // The receiver is held through a QPointer, which turns null if the screen is destroyed first.
    MainQueue::async([receiver = QPointer<ViewController>(receiver), title, message] {
        if (receiver)
            showOKAlert(receiver, title, message);
    });
}

void showOKAlertOnMain(
    ViewController *receiver, const QString &title, const QString &message, AlertAction::Handler handler)
{
    MainQueue::async([receiver = QPointer<ViewController>(receiver), title, message, handler = std::move(handler)] {
        // The block is not mutable, so the handler is copied into the alert here, not moved.
        if (receiver)
            showOKAlert(receiver, title, message, handler);
    });
}

void dismissPastAlert(ViewController *screen, bool animated)
{
    // A screen that nobody presents is left alone, along with any alert it shows.
    if (!screen || !screen->presentingViewController())
        return;
    ViewController *presented = screen->presentedViewController();
    // With nothing on top, dismissing the screen removes the screen itself, so one step is enough.
    if (!presented) {
        screen->dismiss(animated);
        return;
    }
    // Only an alert may be swept aside. Another presented screen is a step of its own, and closing
    // it here would cut that step short.
    if (!qobject_cast<AlertController *>(presented))
        return;
    QPointer<ViewController> self = screen;
    // The alert goes without animation, and the screen follows only in its completion. By then
    // things may have changed, so all is checked again: the screen may be destroyed, may present
    // something new (which a dismiss would close in its place), or may already have been
    // dismissed.
    presented->dismiss(false, [self, animated] {
        if (self && !self->presentedViewController() && self->presentingViewController())
            self->dismiss(animated);
    });
}

void popPastAlert(ViewController *screen, bool animated)
{
    NavigationController *navigation = screen ? screen->navigationController() : nullptr;
    // Without a navigation controller nothing can be popped, so the alert is left up as well.
    if (!navigation)
        return;
    // The alert is closed before the pop, while its presenter is still in place. Anything else the
    // screen presents is not touched, and the pop goes ahead regardless, unlike in
    // dismissPastAlert.
    if (auto *alert = qobject_cast<AlertController *>(screen->presentedViewController()))
        alert->dismiss(false);
    navigation->popViewController(animated);
}

} // namespace NimbraPro
