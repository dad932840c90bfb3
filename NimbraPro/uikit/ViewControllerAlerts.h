#pragma once

#include "NimbraPro/platform/AlertAction.h"

#include <QString>
#include <QVariantMap>
#include <functional>

namespace NimbraPro {

class AlertController;
class ViewController;

// The kit's standard dialogs, presented by `receiver` in the kit's own fonts and colours.
//
// The cancel-verification and internet-issue alerts take their texts from the phrase store
// (with English fallbacks) and record every tap as a pop-up action for the behaviour
// telemetry. They are built and presented at once, on the main thread. The OK alerts take
// the caller's texts through the host's translations and record nothing.

using AlertHandler = std::function<void()>;

// Pop-up names of the recorded alerts.
inline constexpr const char *CancelationPopupName = "cancelationPop";
inline constexpr const char *InternetIssuePopupName = "internetIssue";
// User default written false each time the internet-issue alert is shown.
inline constexpr const char *RetryClickedKey = "RetryClicked";

// "Cancel Verification": Cancel, then Confirm. Each runs its handler (if any), then records.
// Escape answers Cancel, Return Confirm.
AlertController *showCancelVerificationAlert(
    ViewController *receiver, AlertHandler onCancel = {}, AlertHandler onConfirm = {});
// "Slow or no internet connection found": Retry, and Exit unless the dravenk_global setting
// is on. Exit stores the no-internet payload for the host before its handler runs. Return
// answers Retry; Escape only when Retry is the sole button.
AlertController *showInternetIssueAlert(ViewController *receiver, AlertHandler onRetry = {}, AlertHandler onExit = {});

// One "OK" button with the cancel style that only closes the alert.
AlertController *showOKAlert(ViewController *receiver, const QString &title, const QString &message);
// One "OK" button with the default style that runs `handler` (when given) with the action.
AlertController *showOKAlert(
    ViewController *receiver, const QString &title, const QString &message, AlertAction::Handler handler);
// The same, always on a later turn of the main queue; callable from any thread. Nothing is
// shown when the receiver is gone by then.
void showOKAlertOnMain(ViewController *receiver, const QString &title, const QString &message);
void showOKAlertOnMain(
    ViewController *receiver, const QString &title, const QString &message, AlertAction::Handler handler);

// The standard alert of a step that cannot go on after a failed or missing reply: an OK alert
// titled "Error" with "Something went wrong, please try again.".
// Both are fixed texts (HostLocalization.h), looked up when shown.
inline constexpr const char *SomethingWentWrongTitle = QT_TRANSLATE_NOOP("Nimbra", "Error");
inline constexpr const char *SomethingWentWrongMessage
    = QT_TRANSLATE_NOOP("Nimbra", "Something went wrong, please try again.");
AlertController *showSomethingWentWrongAlert(ViewController *receiver);
// The same, whose OK runs `handler`: for a step that ends once the person has read it.
AlertController *showSomethingWentWrongAlert(ViewController *receiver, AlertAction::Handler handler);

// A presented screen that the flow moves past closes itself: an alert it shows goes first,
// then the screen (a plain dismiss would close the alert alone and leave the screen over the
// next step). Anything else it presents keeps it; a screen not presented stays.
void dismissPastAlert(ViewController *screen, bool animated = false);
// The same for a pushed screen that leaves by being popped: an alert it shows would stay over
// the next screen with handlers of a screen that is gone.
void popPastAlert(ViewController *screen, bool animated = false);

// The event data of a tap on a recorded alert (times in milliseconds since 1970; the key
// spelling is what the service reads). Taps hand it to the behaviour telemetry's queue.
QVariantMap popupActionRecord(qint64 presentedAtMs, const QString &actionType, qint64 dismissedAtMs);

} // namespace NimbraPro
