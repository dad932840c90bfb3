/*
 * Puts up alerts on the screens that raise them, presses Return or Escape through the X server and
 * checks which button ran. Each data row names a screen, an alert, a key, the expected button and
 * a reading direction; open() hands it to the opener for that screen. An opener gives back a
 * ShownAlert: the alert, and a predicate that looks for the expected button's effect in the
 * navigation stack, the recorded telemetry or the completion payloads. Much of the kit's state is
 * global, so init() sets it up before a row and cleanup() undoes it in turn. The language has to
 * be chosen before the screen is built.
 */
#include "windowed/ContactRequests.h"
#include "windowed/WindowedTest.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/core/VerificationStatusModel.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/CameraPermission.h"
#include "NimbraPro/platform/CameraSession.h"
#include "NimbraPro/platform/CameraSource.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/SyntheticCameraSource.h"
#include "NimbraPro/scenes/capture/ProofCapturingBuilder.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputBuilder.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputViewController.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenBuilder.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewController.h"
#include "NimbraPro/scenes/outcome/ResultBuilder.h"
#include "NimbraPro/scenes/outcome/ResultViewController.h"
#include "NimbraPro/scenes/outcome/UserFeedBackBuilder.h"
#include "NimbraPro/scenes/outcome/UserFeedBackViewController.h"
#include "NimbraPro/scenes/review/UploadProofViewController.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/LanguageDirection.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/NetworkMonitor.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"
#include "simulator/FlowScenarios.h"
#include "support/KitScreenTest.h"
#include "support/X11Session.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// The answer a recorded alert (cancel question, no internet) queued for the behaviour
// telemetry last: "cancel", "confirm", "retry"; empty when none.
QString lastRecordedAnswer()
{
    // Each match overwrites the one before, so the last queued answer wins: "retry" followed by
    // "confirm" gives "confirm". Events of other kinds leave the answer as it was.
    QString answer;
    for (const QJsonValue &value : BehaviouralManager::shared().eventObjectsArray) {
        const QJsonObject data = value.toObject().value("data").toObject();
        if (data.value("behavior_type").toString() == "alertActions")
            answer = data.value("event_data").toObject().value("actionType").toString();
    }
    return answer;
}

// An alert of the kit on show, and what tells which of its buttons ran.
struct ShownAlert
{
    // Held weakly, as the alert may be deleted once a key dismisses it. A ShownAlert returned as
    // {} has neither an alert nor a predicate; that is how an opener reports failure, and the test
    // checks both before pressing a key.
    QPointer<AlertController> alert;
    // Whether the consequence of the button `answer` (a row's answer) is there.
    std::function<bool(const QString &answer)> answered;
};

} // namespace

// Every alert of the kit answers the keys as a person expects from what it shows: a single
// button takes Return and Escape; of two, Return takes the preferred one and Escape the cancel
// one. Real keys, in both reading directions.
class AlertKeysTest : public KitScreenTest
{
    Q_OBJECT

    FakeCameraPermission cameraPermission { CameraAuthorization::Denied };
    // Payloads handed to the loader's completion callback. The callback keeps its own share of the
    // list, so the list outlives a change of this pointer.
    std::shared_ptr<QList<QVariantMap>> completions;

    bool showWindow(QWidget *widget) { return showActive(widget->window()); }

    // The kit's window, on show and active, with the screen `build` makes pushed.
    ViewController *openWindowWith(const std::function<ViewController *(NavigationController *)> &build)
    {
        // The window comes first because `build` needs its navigation controller. A null return
        // means that the window never became exposed and active, without which typed keys would
        // not reach it; callers then give up with {}.
        window = std::make_unique<KitWindow>();
        ViewController *screen = build(window->navigation());
        window->navigation()->pushViewController(screen, false);
        settle();
        return showWindow(window->navigation()) ? screen : nullptr;
    }

    // The alert presented last, once it shows.
    AlertController *alertOnShow()
    {
        AlertController *shown = nullptr;
        // Being topmost is not enough: the wait goes on until the alert is visible and its
        // appearance has finished, so no key is sent halfway through the presentation.
        settleUntil([&] {
            shown = AlertController::topmost();
            return shown && shown->isVisible() && shown->appearanceState() == ViewController::AppearanceState::Appeared;
        });
        return shown;
    }

    // The cancel question a right swipe over `screen` asks, as a person makes it: its Cancel
    // keeps the verification where it `stays`; its Confirm ends it, as `ended` tells.
    ShownAlert askToCancelBySwipe(
        ViewController *screen, const std::function<bool()> &stays, const std::function<bool()> &ended)
    {
        // The drag runs at three quarters of the height and stops 20 pixels short of each side: on
        // a 400 by 800 screen, from (20, 600) to (380, 600). It goes left to right in both reading
        // directions.
        const int across = screen->height() * 3 / 4;
        if (!X11Input::drag(screen, QPoint(20, across), QPoint(screen->width() - 20, across), 6, 15))
            return {};
        // The two conditions are captured by value because the predicate is called after this
        // function has returned, when references to its parameters would dangle.
        return { alertOnShow(), [stays, ended](const QString &answer) {
                    if (answer == QLatin1String("Cancel"))
                        return stays() && lastRecordedAnswer() == QLatin1String("cancel");
                    // Any answer but "Cancel" is judged as a confirmation. The finished flag and
                    // the recorded answer are checked before the screen's own `ended`.
                    return isVerificationFinished && lastRecordedAnswer() == QLatin1String("confirm") && ended();
                } };
    }

    ShownAlert openOnContactScreen(const QString &which)
    {
        auto service = makeService(ServiceType::emailVerify, 6);
        ServicesConfiguration::shared().allServices = { service };
        ServicesConfiguration::shared().currentService = service;
        QPointer<ViewController> screen = openWindowWith(
            [](NavigationController *navigation) { return PhoneEmailInputBuilder::build(navigation); });
        if (!screen)
            return {};
        NavigationController *navigation = window->navigation();
        // The weak pointer is tested first, so a screen that has been deleted gives false instead
        // of being dereferenced. While an alert is presented over the screen this is false too,
        // which lets it tell before from after.
        const auto stays = [screen, navigation] {
            return screen && navigation->topViewController() == screen && !screen->presentedViewController()
                && !isVerificationFinished;
        };
        if (which == QLatin1String("cancel question")) {
            return askToCancelBySwipe(screen, stays, [] {
                return CompletionConfiguration::shared().completionDictionaryData.value("event")
                    == QLatin1String("verification.cancelled");
            });
        }
        if (which.startsWith(QLatin1String("no internet"))) {
            // Set before the notification is posted, so that it is in place when the alert is
            // made. Both rows assign it, true for "no internet, retry only" and false for plain
            // "no internet", so neither depends on a value left by the other.
            isDravenkGlobal = which.endsWith(QLatin1String("retry only"));
            NotificationCenter::defaultCenter().post(QLatin1String(InternetNotConnectedNotification));
            return { alertOnShow(), [stays](const QString &answer) {
                        // Retry keeps the step; Exit would leave it, recorded as a confirmation.
                        return answer == QLatin1String("Retry") && stays()
                            && lastRecordedAnswer() == QLatin1String("retry");
                    } };
        }
        // A failed step's standard alert.
        showSomethingWentWrongAlert(screen);
        // The answer is ignored: this alert has a single OK, so both keys must lead to the same
        // state, the contact screen on top with nothing presented over it.
        return { alertOnShow(), [stays](const QString &) { return stays(); } };
    }

    ShownAlert openOnCapture()
    {
        // The denied cameraPermission that init() installs is what brings the alert up here; no
        // key or click is needed to provoke it.
        useIdCardPhotoService();
        QPointer<ViewController> screen = openWindowWith([](NavigationController *navigation) {
            return ProofCapturingBuilder::build(navigation, VerificationModeType::imageOnly, nullptr);
        });
        if (!screen)
            return {};
        NavigationController *navigation = window->navigation();
        // With no camera to use, the step offers the upload instead.
        return { alertOnShow(), [screen, navigation](const QString &answer) {
                    ViewController *top = navigation->topViewController();
                    // Upload puts another screen on top of the stack, so the type of the top
                    // screen is what counts. OK must leave the capture screen itself on top.
                    if (answer == QLatin1String("Upload"))
                        return qobject_cast<UploadProofViewController *>(top) && !top->presentedViewController();
                    return screen && top == screen && !screen->presentedViewController();
                } };
    }

    ShownAlert openOnHelpSheet()
    {
        window = std::make_unique<KitWindow>();
        NavigationController *navigation = window->navigation();
        presentUserFeedBack(navigation);
        QPointer<UserFeedBackViewController> help
            = qobject_cast<UserFeedBackViewController *>(navigation->presentedViewController());
        // The sheet is presented over a navigation controller with nothing pushed. Its submit
        // button is waited for before the window is activated, so the clicks below land on a sheet
        // that is laid out.
        if (!help || !settleUntil([&] { return help->submitButton()->isVisible(); }) || !showWindow(navigation))
            return {};
        // Queued before the clicks, since submitting sends the request that takes this reply. The
        // submit button is enabled only after a choice, hence the wait between the two clicks.
        http.enqueue(json(R"({"error": false, "message": "saved"})"));
        if (!X11Input::click(help->radioImage(1)) || !settleUntil([&] { return help->submitButton()->isEnabled(); })
            || !X11Input::click(help->submitButton()))
            return {};
        // "Thank you for your feedback."; its OK closes the sheet.
        return { alertOnShow(),
            [help, navigation](const QString &) { return !help && !navigation->presentedViewController(); } };
    }

    ShownAlert openOnLoader()
    {
        // A set-up reply that is no dictionary leaves nothing to go on.
        encryptedId = QStringLiteral("enc-1");
        // Queued before the loader is built, so the reply is ready whenever the loader asks. It is
        // valid JSON, but an array where a dictionary is wanted.
        http.enqueue(json("[]"));
        QPointer<DataLoadingScreenViewController> loader = DataLoadingScreenBuilder::build(
            nullptr, [completions = completions](const QVariantMap &payload) { completions->append(payload); });
        if (!loader || !showWindow(loader))
            return {};
        // Exactly one payload is accepted, so a completion called twice fails the row. The size is
        // checked before first(), which must not be called on an empty list. The kit's window has
        // to be gone as well.
        return { alertOnShow(), [this](const QString &) {
                    return completions->size() == 1
                        && completions->first().value("event") == QLatin1String("verification.error")
                        && !ViewController::kitWindowRootViewController();
                } };
    }

    ShownAlert openOnResult(const QString &which)
    {
        showResults = false;
        const bool question = which == QLatin1String("cancel question");
        // Waiting for the service's verdict the result has its right swipe; with the verdict
        // shown, its privacy link.
        VerificationStatusModelPtr status;
        // For the cancel question the status stays null, and `question` is passed to the builder
        // along with it.
        if (!question) {
            status = std::make_shared<VerificationStatusModel>();
            status->status = QStringLiteral("verification.accepted");
        }
        window = std::make_unique<KitWindow>();
        NavigationController *navigation = window->navigation();
        QPointer<ResultViewController> result = qobject_cast<ResultViewController *>(
            ResultBuilder::build(navigation, QString(), status, question, std::nullopt, nullptr, nullptr));
        presentAfterDismissingAlert(navigation, result, false);
        if (!result)
            return {};
        // Which part becomes visible tells which state the result is in: the loading view while it
        // waits, the proceed button once the verdict is shown. Acting earlier could miss the swipe
        // or the link.
        QWidget *shownPart = question ? result->loadingView() : result->proceedButton();
        if (!settleUntil([&] { return shownPart->isVisible(); }) || !showWindow(navigation))
            return {};
        const auto stays = [result] { return result && !result->presentedViewController() && !isVerificationFinished; };
        // With `ended` always true, Confirm is judged by the finished flag and the recorded
        // "confirm" alone.
        if (question) {
            // The stored payload is the host's to hear, whatever it is.
            return askToCancelBySwipe(result, stays, [] { return true; });
        }
        // The network has to be down before the link is opened, as that is what turns the tap into
        // the alert.
        reachability.setReachable(false);
        result->openLink(QStringLiteral("Privacy:policy"));
        return { alertOnShow(), [stays](const QString &) { return stays(); } };
    }

    ShownAlert open(const QString &where, const QString &which)
    {
        if (where == QLatin1String("contact"))
            return openOnContactScreen(which);
        if (where == QLatin1String("capture"))
            return openOnCapture();
        if (where == QLatin1String("help sheet"))
            return openOnHelpSheet();
        if (where == QLatin1String("loader"))
            return openOnLoader();
        // Any other name ends up here, so a new screen in the table needs its own branch above, or
        // its rows would open the result instead.
        return openOnResult(which);
    }

private slots:
    void init()
    {
        setUpKit();
        // Set after setUpKit(), because the callback runs what is due on the kit's clock. It
        // captures this object, and cleanup() removes it before the kit is torn down.
        X11Input::setIdle([this] { clock->runDue(); });
        useStillCardCamera(&cameraPermission);
        encryptedId = QStringLiteral("enc-1");
        appApiV2BaseURL = QStringLiteral("https://app.example.test/api/v2/");
        // A fresh list for each row, so payloads from an earlier row cannot count towards the
        // loader's single one.
        completions = std::make_shared<QList<QVariantMap>>();
    }

    void cleanup()
    {
        // The idle callback goes first, since it uses the clock that the tear-down may take away.
        // The camera is let go after the kit's own tear-down.
        X11Input::setIdle(nullptr);
        tearDownKit();
        dropCamera();
        selectedLanguage.reset();
    }

    void alertAnswersItsKeys_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("answer"); // the button the key taps; "none" when it taps none
        QTest::addColumn<QString>("direction");
        struct Row
        {
            const char *where;
            const char *alert;
            const char *onReturn;
            const char *onEscape;
        };
        // Columns are screen, alert, the button Return taps and the button Escape taps. The nine
        // entries, each in two directions with two keys, make 36 test rows.
        const Row rows[] = {
            { "contact", "cancel question", "Confirm", "Cancel" },
            { "contact", "no internet", "Retry", "none" },
            { "contact", "no internet, retry only", "Retry", "Retry" },
            { "contact", "something went wrong", "OK", "OK" },
            { "capture", "no camera", "Upload", "OK" },
            { "help sheet", "thank you", "OK", "OK" },
            { "loader", "something went wrong", "OK", "OK" },
            { "result", "cancel question", "Confirm", "Cancel" },
            { "result", "no internet", "OK", "OK" },
        };
        for (const Row &row : rows) {
            for (const char *direction : { "left", "right" }) {
                for (const char *key : { "Return", "Escape" }) {
                    // The values must be streamed in the order the columns were added. For
                    // example, the first entry with Escape and "right" gives contact, cancel
                    // question, Escape, Cancel, right.
                    QTest::addRow("%s, %s, %s, %s", row.where, row.alert, key, directionName(direction))
                        << row.where << row.alert << key << (qstrcmp(key, "Return") == 0 ? row.onReturn : row.onEscape)
                        << direction;
                }
            }
        }
    }

    // The row's key on the row's alert: the alert goes and its button's consequence follows;
    // a key an alert does not take leaves it on show, and Return still answers it after.
    void alertAnswersItsKeys()
    {
        QFETCH(QString, where);
        QFETCH(QString, alert);
        QFETCH(QString, key);
        QFETCH(QString, answer);
        QFETCH(QString, direction);
        // The order matters: the phrases are loaded for the isoCode of the language chosen here,
        // and both are in place before open() builds a screen.
        useLanguageOfDirection(direction);
        PhraseManager::shared().loadPhrases(
            Sim::FlowScenarios::translations(selectedLanguage->isoCode).toVariantList());
        applyLanguageDirectionAppearance();

        const ShownAlert shown = open(where, alert);
        QVERIFY(shown.alert);
        QVERIFY(shown.answered);
        QCOMPARE(shown.alert->isRightToLeft(), direction == QLatin1String("right"));
        // The consequence must not be there yet, or finding it after the key would prove nothing.
        // A "none" row is asked about Retry, the answer it is given in the end.
        QVERIFY(!shown.answered(answer == QLatin1String("none") ? QStringLiteral("Retry") : answer));
        // One picture per alert and direction is enough, so the Escape rows take none. Runs of
        // spaces and commas in the name become one dash: "no internet, retry only" turns into
        // "no-internet-retry-only".
        if (key == QLatin1String("Return"))
            X11Input::picture(shown.alert,
                QStringLiteral("alertkeys-%1-%2-%3")
                    .arg(where, alert, direction)
                    .replace(QRegularExpression(QStringLiteral("[ ,]+")), QStringLiteral("-")));

        QVERIFY(X11Input::key(key));
        // For the plain "no internet" alert Escape must change nothing. Return is then pressed to
        // show that the alert still listens, and `answer` becomes "Retry" so the final check below
        // fits this row too.
        if (answer == QLatin1String("none")) {
            // The key has been handled: the alert still shows, nothing of it ran.
            QCOMPARE(AlertController::topmost(), shown.alert.data());
            QVERIFY(lastRecordedAnswer().isEmpty());
            QVERIFY(X11Input::key(QStringLiteral("Return")));
            answer = QStringLiteral("Retry");
        }
        // Both have to hold at once, the alert gone and its button's effect visible, as the effect
        // may come some time after the dismissal. The title is read through the weak pointer
        // because the alert may already be deleted when the message is built.
        QVERIFY2(settleUntil([&] { return !AlertController::topmost() && shown.answered(answer); }, 10000),
            qPrintable(QStringLiteral("%1 on \"%2\" did not answer %3")
                           .arg(key, shown.alert ? shown.alert->title() : QString(), answer)));
    }
};

// The test class is declared with Q_OBJECT in a .cpp file, so its generated .moc has to be
// included after it, or the meta-object code would be missing when linking.
NIMBRA_WINDOWED_TEST_MAIN(AlertKeysTest)
#include "tst_alertkeys.moc"
