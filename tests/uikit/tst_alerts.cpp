/*
 * Tests the kit's cancel, connection and OK alerts: their texts, look and button order, what a tap
 * runs and records, and when an alert is not shown. Each test gets fresh defaults, a virtual clock
 * and a shown window from init(), and cleanup() takes them down again. Tests present an alert on
 * the window's root screen, read it directly or tap it with triggerAction(), and then advance the
 * clock by the transition time so that the dismissal finishes. Records are read back from the
 * shared behaviour queue through queuedPopups().
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"
#include "support/KitWindow.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>

using namespace NimbraPro;

namespace {

using Phrases = QList<QPair<QString, QString>>;

// One alert record taken out of a queued event: `name` is the event's "type" and `data` its
// "event_data".
struct RecordedPopup
{
    QString name;
    QVariantMap data;
};

// The pop-up records queued for the behaviour telemetry.
QList<RecordedPopup> queuedPopups()
{
    QList<RecordedPopup> popups;
    // Other behaviour events may sit in the same queue, so only those marked "alertActions" are
    // counted. The order of the queue is kept.
    for (const QJsonValue &value : BehaviouralManager::shared().eventObjectsArray) {
        const QJsonObject data = value.toObject().value("data").toObject();
        if (data.value("behavior_type").toString() == "alertActions")
            popups.append({ data.value("type").toString(), data.value("event_data").toObject().toVariantMap() });
    }
    return popups;
}

// Turns the id and translation pairs into the list of maps that the phrase store loads. An empty
// list is passed on too, and the tests then expect the English defaults.
void loadPhrases(const Phrases &phrases)
{
    QVariantList translations;
    for (const auto &phrase : phrases)
        translations.append(QVariantMap { { "phrase_id", phrase.first }, { "translation", phrase.second } });
    PhraseManager::shared().loadPhrases(translations);
}

} // namespace

class AlertsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all the tests, so the fonts are registered before the first window lays out
    // text.
    void initTestCase() { registerBundleFonts(); }

    void init()
    {
        // The kit's state is global, so it is reset both before and after each test. The clock is
        // made before the window, so what the window schedules falls on virtual time.
        resetKit();
        m_defaults = std::make_unique<Testing::TemporaryDefaults>();
        m_clock = std::make_unique<Testing::VirtualClock>();
        m_kit = std::make_unique<Testing::KitWindow>();
        QVERIFY(m_kit->isShown());
        // A borrowed pointer: the screen belongs to the window and is valid only until cleanup()
        // drops m_kit.
        m_screen = m_kit->root();
    }

    void cleanup()
    {
        // Taken down in the reverse of the order in init(), so the window goes while the clock and
        // the defaults it was made under are still in place.
        m_kit.reset();
        m_clock.reset();
        m_defaults.reset();
        resetKit();
    }

    // Each row gives the phrases to load and the texts expected from them. `expected` holds the
    // title at 0, the message at 1 and the button titles from 2 on.
    void textsFromThePhraseStore_data()
    {
        QTest::addColumn<bool>("internet");
        QTest::addColumn<Phrases>("phrases");
        QTest::addColumn<QStringList>("expected"); // title, message, buttons...

        QTest::newRow("cancel, empty store")
            << false << Phrases {}
            << QStringList { "Cancel Verification", "Do you want to cancel the verification process?", "Cancel",
                   "Confirm" };
        // Covers three cases at once: tags are stripped and entities decoded in the title,
        // "<p></p>" holds no text and so gives way to the English default, and plain phrases are
        // used as they are.
        QTest::newRow("cancel, translated, HTML and an empty phrase")
            << false
            << Phrases { { "3160", "<b>Annuler la v&eacute;rification</b>" }, { "3352", "<p></p>" }, { "289", "Non" },
                   { "712", "Oui" } }
            << QStringList { "Annuler la vérification", "Do you want to cancel the verification process?", "Non",
                   "Oui" };
        QTest::newRow("internet, empty store")
            << true << Phrases {}
            << QStringList { "Slow or no internet connection found",
                   "Make sure your device is connected to the internet", "Retry", "Exit" };
        QTest::newRow("internet, translated")
            << true
            << Phrases { { "1304", "Connexion lente" }, { "2805", "V&eacute;rifiez le r&eacute;seau" },
                   { "278", "R&eacute;essayer" }, { "2794", "Quitter" } }
            << QStringList { "Connexion lente", "Vérifiez le réseau", "Réessayer", "Quitter" };
    }

    // One body serves both alerts, with `internet` choosing between them. The title and message
    // are checked on the controller and on its labels, so a text that is stored but not shown
    // fails as well.
    void textsFromThePhraseStore()
    {
        QFETCH(bool, internet);
        QFETCH(Phrases, phrases);
        QFETCH(QStringList, expected);
        loadPhrases(phrases);

        AlertController *alert = internet ? showInternetIssueAlert(m_screen) : showCancelVerificationAlert(m_screen);
        QVERIFY(alert);
        QCOMPARE(AlertController::topmost(), alert);
        // The plain title stays what the polling manager compares with the phrase text.
        QCOMPARE(alert->title(), expected.at(0));
        QCOMPARE(alert->titleLabel()->text(), expected.at(0));
        QCOMPARE(alert->message(), expected.at(1));
        QCOMPARE(alert->messageLabel()->text(), expected.at(1));
        // What follows the title and message is the list of buttons, compared in order, so swapped
        // buttons or an extra one fail the test.
        QCOMPARE(alert->actionTitles(), expected.mid(2));
        for (const AlertAction &action : alert->actions())
            QCOMPARE(action.style(), AlertAction::Style::Default);
    }

    // Only the title size differs between the two alerts, 16 against 14 pixels. The message is 14
    // pixels in both.
    void fontsAndColours_data()
    {
        QTest::addColumn<bool>("internet");
        QTest::addColumn<int>("titleSize");
        QTest::newRow("cancel") << false << 16;
        QTest::newRow("internet") << true << 14;
    }

    void fontsAndColours()
    {
        QFETCH(bool, internet);
        QFETCH(int, titleSize);
        // Four different colours, so an alert that takes the wrong one for a part is noticed.
        configuredPrimaryHeadingColor = QColor("#112233");
        configuredSecondaryHeadingColor = QColor("#445566");
        configuredThemeColor = QColor("#AA0011");
        configuredBackgroundColor = QColor("#FAF0E6");
        // Computes the palette from the colours set above. It has to run before the alert is made,
        // as the alert takes its colours from that palette.
        AppConfigAppearance::applyAppearance();

        AlertController *alert = internet ? showInternetIssueAlert(m_screen) : showCancelVerificationAlert(m_screen);
        QVERIFY(alert);
        const AttributedText title = *alert->attributedTitle();
        const AttributedText message = *alert->attributedMessage();
        QCOMPARE(title.font.pixelSize(), int(titleSize));
        QCOMPARE(title.font.weight(), QFont::DemiBold);
        QCOMPARE(title.color, QColor("#112233"));
        QCOMPARE(message.font.pixelSize(), 14);
        QCOMPARE(message.font.weight(), QFont::Normal);
        QCOMPARE(message.color, QColor("#445566"));
        QCOMPARE(alert->tintColor(), QColor("#AA0011"));
        QCOMPARE(alert->contentBackgroundColor(), QColor("#FAF0E6"));
    }

    // No colours are configured and applyAppearance() is not called here, so the title, the
    // message and the tint must all come out as the fallback blue.
    void unsetPaletteFallsBackToSystemBlue()
    {
        // Before the palette is computed every entry is unset.
        AlertController *alert = showCancelVerificationAlert(m_screen);
        QVERIFY(alert);
        QCOMPARE(alert->attributedTitle()->color, QColor(0, 122, 255));
        QCOMPARE(alert->attributedMessage()->color, QColor(0, 122, 255));
        QCOMPARE(alert->tintColor(), QColor(0, 122, 255)); // the alert's own default tint
    }

    // In a right-to-left language the two buttons read from the right: Cancel there.
    void cancelVerificationButtonsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::newRow("left to right") << "left";
        QTest::newRow("right to left") << "right";
    }

    void cancelVerificationButtonsFollowTheLanguage()
    {
        QFETCH(QString, direction);
        selectedLanguage = std::make_shared<LanguageModel>();
        selectedLanguage->float_ = direction;
        // Applies the direction just put into the selected language to the screen, before the
        // alert is presented on it.
        m_screen->applyLanguageDirection();
        AlertController *alert = showCancelVerificationAlert(m_screen);
        QVERIFY(alert);
        // Lets the presentation finish on the virtual clock, so the positions below are read from
        // an alert at rest.
        m_clock->advance(ViewController::transitionDuration);
        // Both positions are mapped into the alert's own coordinates, so they can be compared
        // whatever widgets the buttons sit in.
        const int cancelX = alert->button("Cancel")->mapTo(alert, QPoint(0, 0)).x();
        const int confirmX = alert->button("Confirm")->mapTo(alert, QPoint(0, 0)).x();
        // One comparison covers both rows: for "right" Cancel must have the larger x, and for
        // "left" the comparison must be false, which puts Cancel first from the left.
        QCOMPARE(cancelX > confirmX, direction == "right");
    }

    // The last row leaves the handlers out, to show that the tap is recorded without them too.
    void buttonTapsRunHandlerThenRecord_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("withHandlers");
        QTest::addColumn<QString>("actionType");
        QTest::newRow("cancel") << "Cancel" << true << "cancel";
        QTest::newRow("confirm") << "Confirm" << true << "confirm";
        QTest::newRow("cancel without handlers") << "Cancel" << false << "cancel";
    }

    // Checks the order of a tap's effects. Each handler notes how many records exist when it runs,
    // so "records: 0" shows that it ran before the record was made.
    void buttonTapsRunHandlerThenRecord()
    {
        QFETCH(QString, button);
        QFETCH(bool, withHandlers);
        QFETCH(QString, actionType);
        QStringList journal;
        // Virtual time stands still until advance() is called, so this is exactly the time of
        // presentation and can be compared without a tolerance.
        const qint64 presentedAt = Clock::nowMs();
        AlertController *alert = withHandlers
            ? showCancelVerificationAlert(
                m_screen, [&] { journal << QString("cancel handler, records: %1").arg(queuedPopups().size()); },
                [&] { journal << QString("confirm handler, records: %1").arg(queuedPopups().size()); })
            : showCancelVerificationAlert(m_screen);
        QVERIFY(alert);
        m_clock->advance(42.5); // the user reads for a while
        QVERIFY(alert->triggerAction(button));
        // The record appears only once the dismissal has run its course, so the queue is read
        // after this step.
        m_clock->advance(ViewController::transitionDuration);

        if (withHandlers)
            QCOMPARE(journal, QStringList { actionType + " handler, records: 0" });
        QCOMPARE(queuedPopups().size(), 1);
        QCOMPARE(queuedPopups().at(0).name, QString("cancelationPop"));
        const QVariantMap record = queuedPopups().at(0).data;
        // A QVariantMap returns its keys sorted, so the list is written in that order. The key
        // names must match the record letter for letter.
        QCOMPARE(record.keys(), (QStringList { "actionType", "dismisstime", "presnetationTime" }));
        QCOMPARE(record.value("actionType").toString(), actionType);
        QCOMPARE(record.value("presnetationTime").toLongLong(), presentedAt);
        // The tap's record is made once the alert has gone away.
        QCOMPARE(record.value("dismisstime").toLongLong(),
            presentedAt + 42500 + qint64(ViewController::transitionDuration * 1000));
    }

    void internetIssueResetsRetryClicked()
    {
        // Set to true first, so that a false value afterwards can only come from showing the
        // alert.
        UserDefaults::standard().set("RetryClicked", true);
        AlertController *alert = showInternetIssueAlert(m_screen);
        QVERIFY(alert);
        // Tells a stored false apart from a key that was removed: the flag must still be there.
        QVERIFY(UserDefaults::standard().contains("RetryClicked"));
        QVERIFY(!UserDefaults::standard().boolValue("RetryClicked"));
        QVERIFY(alert->triggerAction("Retry"));
        m_clock->advance(ViewController::transitionDuration);
        QCOMPARE(queuedPopups().size(), 1);
        QCOMPARE(queuedPopups().at(0).name, QString("internetIssue"));
        QCOMPARE(queuedPopups().at(0).data.value("actionType").toString(), QString("retry"));
        QVERIFY(!UserDefaults::standard().boolValue("RetryClicked")); // Retry itself does not touch it
    }

    // The Exit handler copies the completion data at the moment it runs, which shows that the
    // payload is in place before the handler and not just by the end of the tap.
    void exitStoresTheNoInternetPayloadFirst()
    {
        requestReference = "ref-77";
        // Emptied first, so that nothing from before can pass for the payload.
        CompletionConfiguration::shared().completionDictionaryData.clear();
        QVariantMap payloadSeenByHandler;
        AlertController *alert = showInternetIssueAlert(
            m_screen, {}, [&] { payloadSeenByHandler = CompletionConfiguration::shared().completionDictionaryData; });
        QVERIFY(alert);
        QVERIFY(alert->triggerAction("Exit"));
        m_clock->advance(ViewController::transitionDuration);
        const QVariantMap expected { { "event", "verification.error" }, { "message", "No internat connection" },
            { "reference", "ref-77" } };
        QCOMPARE(payloadSeenByHandler, expected);
        QCOMPARE(queuedPopups().size(), 1);
        QCOMPARE(queuedPopups().at(0).name, QString("internetIssue"));
        // An Exit tap is recorded under the action type "confirm", not under its button title.
        QCOMPARE(queuedPopups().at(0).data.value("actionType").toString(), QString("confirm"));
    }

    // With this flag set the connection alert has no Exit button, so the list must hold Retry
    // alone.
    void dravenkGlobalLeavesOnlyRetry()
    {
        isDravenkGlobal = true;
        AlertController *alert = showInternetIssueAlert(m_screen);
        QVERIFY(alert);
        QCOMPARE(alert->actionTitles(), QStringList { "Retry" });
    }

    // A screen that already presents an alert refuses a second one: the call returns null, a
    // warning is logged and the first alert stays on top.
    void alertThatCannotBePresentedIsDropped()
    {
        QVERIFY(showCancelVerificationAlert(m_screen));
        QPointer<AlertController> first = AlertController::topmost();
        // Must come before the call that warns. It also makes the test fail if the expected
        // warning never arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("already presents"));
        QVERIFY(!showInternetIssueAlert(m_screen));
        QCOMPARE(AlertController::topmost(), first.data());
        // The refused alert does not stay behind.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The deferred deletes were carried out just above, so a count of one means that only the
        // first alert is left in the window.
        QCOMPARE(m_screen->window()->findChildren<AlertController *>().size(), 1);
    }

    void okAlertIsAlwaysQueued_data()
    {
        QTest::addColumn<bool>("withHandler");
        QTest::newRow("without handler") << false;
        QTest::newRow("with handler") << true;
    }

    // Shows the alert from the main thread, with and without a handler. The handler also decides
    // the style of the OK button: Default when there is one, Cancel when there is none.
    void okAlertIsAlwaysQueued()
    {
        QFETCH(bool, withHandler);
        QStringList tapped;
        if (withHandler)
            showOKAlertOnMain(m_screen, "Error", "Something went wrong, please try again.",
                [&](const AlertAction &action) { tapped << action.title(); });
        else
            showOKAlertOnMain(m_screen, "Error", "Something went wrong, please try again.");
        QVERIFY(!AlertController::topmost()); // even on the main thread, only on a later turn
        // Runs what is due now without moving the time on, so the alert was queued with no delay.
        m_clock->runDue();
        AlertController *alert = AlertController::topmost();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QString("Error"));
        QCOMPARE(alert->message(), QString("Something went wrong, please try again."));
        QCOMPARE(alert->attributedTitle()->font.weight(), QFont::Medium);
        QCOMPARE(alert->attributedTitle()->font.pixelSize(), 16);
        QCOMPARE(alert->actionTitles(), QStringList { "OK" });
        QCOMPARE(
            alert->actions().at(0).style(), withHandler ? AlertAction::Style::Default : AlertAction::Style::Cancel);
        QVERIFY(alert->triggerAction("OK"));
        m_clock->advance(ViewController::transitionDuration);
        QCOMPARE(tapped, withHandler ? QStringList { "OK" } : QStringList {});
        QVERIFY(queuedPopups().isEmpty()); // OK alerts are not recorded
    }

    // Calls the helper from a worker thread and expects the alert to turn up on the main thread.
    void okAlertFromAnotherThread()
    {
        QThread *worker = QThread::create([this] { showOKAlertOnMain(m_screen, "Title", "From a worker"); });
        worker->start();
        // The worker has to be finished before it is deleted, since destroying a running QThread
        // aborts the program.
        QVERIFY(worker->wait(5000));
        delete worker;
        // Pumps Qt events as well as the due virtual work until the alert is up, instead of
        // counting on a single turn.
        QVERIFY(Testing::waitUntil([] { return AlertController::topmost() != nullptr; }));
        QCOMPARE(AlertController::topmost()->message(), QString("From a worker"));
    }

    // The screen is deleted between the call and the turn that would show the alert. The queued
    // work must notice this and present nothing.
    void okAlertForAScreenThatIsGone()
    {
        auto *gone = new ViewController;
        showOKAlertOnMain(gone, "Title", "Message");
        delete gone;
        m_clock->runDue();
        QVERIFY(!AlertController::topmost());
    }

private:
    // Declared in the order in which init() fills them, so their destruction would also run from
    // the window back to the defaults.
    std::unique_ptr<Testing::TemporaryDefaults> m_defaults;
    std::unique_ptr<Testing::VirtualClock> m_clock;
    std::unique_ptr<Testing::KitWindow> m_kit;
    ViewController *m_screen = nullptr;
};

// Supplies main() with an application object and runs the private slots as tests. The generated
// moc file is included below because the Q_OBJECT class is declared in this source file and not in
// a header.
QTEST_MAIN(AlertsTest)
#include "tst_alerts.moc"
