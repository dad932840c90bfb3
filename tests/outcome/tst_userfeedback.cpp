/*
 * Drives the feedback card through its own controls and checks both what goes out in the request
 * and what stays on screen. Each test queues canned replies, opens the card in a fresh window,
 * picks a reason, submits, then lets events and time pass before looking at the button, the alert
 * and the presented controller. Replies, reachability and animation time are all under the test's
 * control, so the order matters: a reply is queued before the submit that consumes it. The test
 * object is shared by all test functions, so per-test state is reset before each one.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/scenes/outcome/UserFeedBackBuilder.h"
#include "NimbraPro/scenes/outcome/UserFeedBackViewController.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/ActivityIndicatorView.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "support/KitScreenTest.h"
#include "support/KitWindow.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// The status is 200 for every reply built here, so the cases differ only in body and content type:
// a refusal is told by the JSON, not by the HTTP status.
HttpResponse reply(const QByteArray &body, const QByteArray &type = "application/json")
{
    return HttpResponse::reply(200, body, { { "Content-Type", type } });
}

// The button shows its spinner.
bool isLoading(const LoadingButton *button)
{
    for (const ActivityIndicatorView *indicator : button->findChildren<ActivityIndicatorView *>()) {
        // Both conditions count: a spinner that animates while hidden, or shows while stopped, is
        // not loading. isHidden() reports an explicit hide, so the answer does not depend on the
        // parents being visible.
        if (indicator->isAnimating() && !indicator->isHidden())
            return true;
    }
    return false;
}

} // namespace

// The feedback card: the reasons and their keys, the free text and its counter, the replies
// and what each leaves on screen.
class UserFeedBackTest : public KitScreenTest
{
    Q_OBJECT

private:
    // Turns null by itself when the card is destroyed, so a closed card leaves no dangling
    // pointer.
    QPointer<UserFeedBackViewController> screen;
    QList<QJsonObject> records;

    void open()
    {
        window = std::make_unique<KitWindow>();
        presentUserFeedBack(window->navigation());
        settle();
        screen = qobject_cast<UserFeedBackViewController *>(window->navigation()->presentedViewController());
        QVERIFY(screen);
    }

    // Inserts the text as one edit, not key by key, so a long string meets the length limit in a
    // single step. The focus-in event is also sent by hand because setFocus() alone delivers none
    // while the window is inactive. The first call makes the prompt give way to the typed text;
    // later calls add to what is there.
    void typeOther(const QString &text)
    {
        screen->otherTextView()->setFocus();
        QFocusEvent focusIn(QEvent::FocusIn);
        QApplication::sendEvent(screen->otherTextView(), &focusIn);
        screen->otherTextView()->insertPlainText(text);
    }

    int feedbackRequests() const
    {
        int count = 0;
        // Matching the end of the path ignores other requests and does not depend on the host or
        // path prefix. Each match adds true, that is 1.
        for (const HttpRequest &request : http.requests())
            count += request.url.path().endsWith(QStringLiteral("save/timeout/reasons"));
        return count;
    }

    // A body that is not a JSON object gives an empty map, not an error, so it shows up as missing
    // values in the comparisons.
    QVariantMap lastBody() const { return QJsonDocument::fromJson(http.lastRequest().body).object().toVariantMap(); }

private slots:
    // Runs before every test function and, for the data-driven ones, before every row.
    void init()
    {
        setUpKit();
        records.clear();
        RequestLog::shared().setTransport([this](const QJsonObject &record) { records << record; });
        encryptedId = QStringLiteral("enc-7");
        isConsentGiven = true; // what is sent here goes after the person's consent
        // The markup in 1369 is deliberate input: the alert is expected to read plain "Thank you".
        // No phrases are loaded for the missing-document and not-shown reasons, which is why their
        // rows expect an empty reason text while their keys are still sent.
        PhraseManager::shared().loadPhrases({
            QVariantMap { { "phrase_id", "1043" }, { "translation", "Please wait" } },
            QVariantMap { { "phrase_id", "1369" }, { "translation", "<b>Thank you</b>" } },
            QVariantMap { { "phrase_id", "3063" }, { "translation", "Camera does not work" } },
            QVariantMap { { "phrase_id", "2187" }, { "translation", "Other" } },
            QVariantMap { { "phrase_id", "3353" }, { "translation", "Tell us more" } },
        });
    }

    // Qt Test calls this after a failed test too, so a failure does not leave its kit set up for
    // the next one.
    void cleanup() { tearDownKit(); }

    void reasonsSendTheirKeys_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("reasonText");
        // clang-format off
        QTest::newRow("camera")            << 1 << "camera"            << "Camera does not work";
        QTest::newRow("missing document")  << 2 << "missing_document"  << "";
        QTest::newRow("not shown")         << 3 << "not_show_document" << "";
        // clang-format on
    }

    void reasonsSendTheirKeys()
    {
        QFETCH(int, reason);
        QFETCH(QString, key);
        QFETCH(QString, reasonText);
        open();
        QVERIFY(!screen->submitButton()->isEnabled());
        screen->reasonPressed(reason);
        QVERIFY(screen->submitButton()->isEnabled());
        http.enqueue(reply(R"({"error": false, "message": "Saved"})"));
        screen->submitPressed();
        settle();
        const QVariantMap body = lastBody();
        // toString() gives an empty string for an absent field as well, so the empty reason and
        // detail checks could not notice a dropped field; the exact count does.
        QCOMPARE(body.size(), 4);
        QCOMPARE(body.value("request_id").toString(), QStringLiteral("enc-7"));
        QCOMPARE(body.value("key").toString(), key);
        QCOMPARE(body.value("reason").toString(), reasonText);
        QCOMPARE(body.value("detail").toString(), QString());
        QVERIFY(http.lastRequest().url.path().endsWith(QStringLiteral("save/timeout/reasons")));
    }

    // The text box opens and closes in steps a person can follow, not at once.
    void otherTextBoxOpensGradually()
    {
        open();
        screen->reasonPressed(4);
        QVERIFY(screen->otherTextView()->height() < 130);
        // The animation follows this clock: 0.3 s is partway through the 0.6 s opening, and the
        // further 0.4 s makes 0.7 s, past its end.
        clock->advance(0.3);
        const int halfway = screen->otherTextView()->height();
        QVERIFY2(halfway > 0 && halfway < 130, qPrintable(QString::number(halfway)));
        clock->advance(0.4);
        QCOMPARE(screen->otherTextView()->height(), 130);
        screen->reasonPressed(1);
        clock->advance(0.3);
        // While closing, the box must stay shown; it is hidden only once the animation has run
        // out.
        QVERIFY(!screen->otherTextView()->isHidden());
        clock->advance(0.4);
        QVERIFY(screen->otherTextView()->isHidden());
    }

    // "other" needs two typed characters; text over the limit is refused whole; what was
    // typed is sent as the detail even after another reason was chosen.
    void otherText()
    {
        open();
        screen->reasonPressed(4);
        QVERIFY(!screen->otherTextView()->isHidden());
        // The prompt is real text in the box. Its 12 characters must not count towards the two
        // needed, so submit stays disabled here.
        QCOMPARE(screen->otherTextView()->toPlainText(), QStringLiteral("Tell us more"));
        QVERIFY(!screen->submitButton()->isEnabled());
        typeOther(QStringLiteral("a"));
        QVERIFY(!screen->submitButton()->isEnabled());
        typeOther(QStringLiteral("b"));
        QVERIFY(screen->submitButton()->isEnabled());
        QCOMPARE(screen->countingLabel()->text(), QStringLiteral("2/300"));
        // 2 + 299 = 301 is one over the limit, so nothing is inserted and "ab" remains. The next
        // insert makes 2 + 298 = 300, which just fits.
        typeOther(QString(299, QLatin1Char('x')));
        QCOMPARE(screen->otherTextView()->toPlainText(), QStringLiteral("ab"));
        typeOther(QString(298, QLatin1Char('x')));
        QCOMPARE(screen->otherTextView()->toPlainText().size(), 300);
        QCOMPARE(screen->countingLabel()->text(), QStringLiteral("300/300"));

        screen->otherTextView()->setPlainText(QStringLiteral("abc"));
        screen->reasonPressed(1);
        clock->advance(0.7); // the box closes over 0.6 s
        QVERIFY(screen->otherTextView()->isHidden());
        // The camera reason needs no text, so the button is enabled whatever the hidden box holds.
        QVERIFY(screen->submitButton()->isEnabled());
        http.enqueue(reply(R"({"error": false, "message": "Saved"})"));
        screen->submitPressed();
        settle();
        QCOMPARE(lastBody().value("key").toString(), QStringLiteral("camera"));
        QCOMPARE(lastBody().value("detail").toString(), QStringLiteral("abc"));
    }

    void offlineSendsNothing()
    {
        open();
        screen->reasonPressed(1);
        // Reachability is cut only after the card is open and a reason chosen, so the submit
        // itself is what meets the missing connection. It must end quietly: no request, no
        // spinner, no alert.
        reachability.setReachable(false);
        screen->submitPressed();
        settle();
        QCOMPARE(feedbackRequests(), 0);
        QVERIFY(!isLoading(screen->submitButton()));
        QVERIFY(!AlertController::topmost());
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("closes");
        // clang-format off
        QTest::newRow("error false")         << QByteArray(R"({"error": false, "message": "Saved"})")  << "Thank you"  << true;
        QTest::newRow("no error")            << QByteArray(R"({"message": "Saved"})")                  << "Thank you"  << true;
        QTest::newRow("error true")          << QByteArray(R"({"error": true, "message": "Too long"})") << "Too long"   << false;
        // The number 1 and the text "true" count as errors just like the boolean, and the server's
        // own message is then shown.
        QTest::newRow("error 1")             << QByteArray(R"({"error": 1, "message": "Too long"})")    << "Too long"   << false;
        QTest::newRow("error text true")     << QByteArray(R"({"error": "true", "message": "No"})")     << "No"         << false;
        // An error whose message is not a string falls back to phrase 1043.
        QTest::newRow("message not text")    << QByteArray(R"({"error": true, "message": 5})")          << "Please wait" << false;
        // Without a message even "error": false is no success: the general text appears and the
        // card stays open, the same as for a body that is not JSON.
        QTest::newRow("no message")          << QByteArray(R"({"error": false})")
                                             << "Something went wrong, please try again." << false;
        QTest::newRow("not JSON")            << QByteArray("<html>busy</html>")
                                             << "Something went wrong, please try again." << false;
        // clang-format on
    }

    // Every reply ends the loading state and shows its alert; OK closes the card only after
    // a success.
    void replies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(bool, closes);
        open();
        screen->reasonPressed(1);
        http.enqueue(reply(body, body.startsWith('<') ? "text/html" : "application/json"));
        screen->submitPressed();
        // Must be checked before any settling: the reply is handled only once events run, and that
        // ends the loading state.
        QVERIFY(isLoading(screen->submitButton()));
        settle(0.3);
        QVERIFY(!isLoading(screen->submitButton()));
        AlertController *alert = AlertController::topmost();
        QVERIFY(alert);
        QCOMPARE(alert->message(), message);
        QVERIFY(alert->triggerAction(QStringLiteral("OK")));
        settle(0.8);
        // Checks both directions: the card must be gone after a success and still presented after
        // anything else.
        QCOMPARE(window->navigation()->presentedViewController() == nullptr, closes);
        // Each submission is expected to leave exactly two records with this status code, whatever
        // the reply said. The count covers everything logged since init().
        int logged = 0;
        for (const QJsonObject &record : std::as_const(records))
            logged += record.value("data").toObject().value("status_code").toString() == QLatin1String("KQMOB76");
        QCOMPARE(logged, 2);
    }

    // A reply that said nothing keeps the card open once; the next reply is judged alone.
    void silentReplyLeavesNoFlag()
    {
        open();
        screen->reasonPressed(1);
        http.enqueue(reply(R"({"error": false})"));
        screen->submitPressed();
        settle(0.3);
        AlertController *alert = AlertController::topmost();
        QVERIFY(alert);
        QVERIFY(alert->triggerAction(QStringLiteral("OK")));
        settle(0.8);
        QVERIFY(window->navigation()->presentedViewController());
        // The same card is submitted again without choosing a reason anew, so the selection has to
        // survive the first alert. If the first reply's outcome were kept, OK would leave the card
        // open here and the last check would fail.
        http.enqueue(reply(R"({"message": "Saved"})"));
        screen->submitPressed();
        settle(0.3);
        alert = AlertController::topmost();
        QVERIFY(alert);
        QCOMPARE(alert->message(), QStringLiteral("Thank you"));
        QVERIFY(alert->triggerAction(QStringLiteral("OK")));
        settle(0.8);
        QVERIFY(!window->navigation()->presentedViewController());
    }

    void crossCloses()
    {
        open();
        // A real mouse click on the button, found by its object name, so its connection to closing
        // is tested as well.
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("crossButton")), Qt::LeftButton);
        settle();
        QVERIFY(!window->navigation()->presentedViewController());
        QCOMPARE(feedbackRequests(), 0);
    }
};

// Supplies main() with the application object the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(UserFeedBackTest)
#include "tst_userfeedback.moc"
