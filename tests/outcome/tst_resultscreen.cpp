/*
 * Drives the result screen from its presentation to the payload the host receives, with the clock,
 * the network and the reachability all controlled by the fixture. A test creates an EntryFixture,
 * then a Kit that starts a verification and sets the shared flow state to a finished face step;
 * the screen is presented and the clock advanced by hand. Checks read the recorded requests, the
 * payloads collected from the host callback, the log records and the widgets' visibility. Much of
 * the state is global (secretKey, showResults, hostEncryptedId, the shared singletons), so tests
 * change it after the Kit exists and before the step that reads it. Slots ending in _data feed the
 * slot of the same name, and every row gets a new fixture and kit.
 */
#include "entry/EntryFixture.h"

#include "NimbraPro/Nimbra.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/UrlOpener.h"
#include "NimbraPro/scenes/outcome/OutcomeArtView.h"
#include "NimbraPro/scenes/outcome/ResultBuilder.h"
#include "NimbraPro/scenes/outcome/ResultViewController.h"
#include "NimbraPro/server/EncryptionHelper.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"
#include "support/RequestLogCapture.h"

#include <QAccessible>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace NimbraPro;

namespace {

// Carries a data URL prefix and a CR LF inside the base64 text. uploadRequestAndLoggedCopy
// compares the parsed request body with the whole value, so an upload that trimmed the prefix or
// joined the two lines would fail there.
const QByteArray FrontProof = "data:image/png;base64,/9j/4AAQ\r\nSkZJRg==";

// A reply with a JSON content type, 200 unless told otherwise. uploadEndings does not use it: its
// replies carry no content type, so there the body alone shows whether it is JSON.
HttpResponse resultReply(const QByteArray &body, int status = 200)
{
    return HttpResponse::reply(status, body, { { "Content-Type", "application/json" } });
}

// Tells the proof upload from the kit's other traffic. All three conditions must hold: a POST, the
// root path, and the quoted key "request_id" somewhere in the raw body. The responders and the
// upload count both rely on it, so a change to the upload's address or key must be made here too.
bool isUpload(const HttpRequest &request)
{
    return request.method == "POST" && request.url.path() == "/" && request.body.contains("\"request_id\"");
}

// A running kit (its creation request left unanswered) with a face service whose proof is taken.
struct Kit
{
    // Starts a real verification, then sets by hand the state that the earlier screens would have
    // left behind: consent given, an encrypted id, and one face service with its proof.
    explicit Kit(EntryFixture &fixture)
        : fixture(fixture)
    {
        // Every call of the host callback appends one entry, so the size of payloads is the number
        // of times the host was told something. Tests compare it with 1 to catch a second report.
        nimbra.nimbraProVerification(validRequest(), basicAuthKeys(), &host, std::nullopt,
            [this](const QVariantMap &payload) { payloads.append(payload); });
        // The kit needs a little clock time to put up its first scene; the navigation controller
        // is looked up only after that.
        fixture.advance(0.1);
        navigation = Testing::kitNavigation();
        isConsentGiven = true;
        encryptedId = QStringLiteral("enc-9");
        auto face = std::make_shared<ServiceModel>();
        face->key = QStringLiteral("face");
        face->service = ServiceType::face;
        // This map is what the upload sends under the service's key: "face" becomes an object
        // holding "proof" and "proof_upload_method".
        face->rawDataObject = QVariantMap { { "proof", FrontProof }, { "proof_upload_method", "auto" } };
        // The list and currentService share one ServiceModel, so there is a single service and the
        // flow has no next step after it.
        ServicesConfiguration::shared().allServices = { face };
        ServicesConfiguration::shared().currentService = face;
        UrlOpener::install(&opener);
    }
    // UrlOpener holds a plain pointer to the opener member. The destructor body runs before
    // members are destroyed, so the pointer is withdrawn while the opener still exists.
    ~Kit() { UrlOpener::install(nullptr); }

    // Presents the result scene as the proof preview does, and lets it start.
    void presentResult(const VerificationStatusModelPtr &status = nullptr, bool wait = false)
    {
        // The arguments choose how the screen opens. With no status and wait false it uploads the
        // proof at once; with a status it shows that outcome and uploads nothing; with wait true
        // it expects a status to arrive later. Tests that need an upload reply passed in call
        // ResultBuilder themselves.
        ViewController *built
            = ResultBuilder::build(navigation, QString(), status, wait, std::nullopt, nullptr, nullptr);
        // Gives null if the builder returned another kind of controller, which is why tests check
        // screen before using it.
        screen = qobject_cast<ResultViewController *>(built);
        presentAfterDismissingAlert(navigation, built, false);
        // These 0.3 s count towards the screen's own timers. A test that follows the fades has to
        // add them to its later steps.
        fixture.advance(0.3);
    }

    // Filters all the requests the fixture has recorded, answered or not, so a stalled upload
    // counts as well.
    QList<HttpRequest> uploads() const
    {
        QList<HttpRequest> found;
        for (const HttpRequest &request : fixture.http.requests()) {
            if (isUpload(request))
                found << request;
        }
        return found;
    }
    // Matches part of the path, not the whole. "service/status", "verification/status" and
    // "sdk/request/status" do not contain one another, so their counts stay separate.
    int requestsTo(const QString &pathPart) const
    {
        int total = 0;
        for (const HttpRequest &request : fixture.http.requests())
            total += request.url.path().contains(pathPart) ? 1 : 0;
        return total;
    }
    // Runs the clock until the kit has ended (or `seconds` have passed).
    void settle(double seconds = 3)
    {
        // Goes in quarter-second steps, so settle(3) makes 12 advances and work started by one
        // step can finish in a later one. The loop always runs its full count, and tests use that
        // to show that nothing more happens after an ending.
        for (double passed = 0; passed < seconds; passed += 0.25)
            fixture.advance(0.25);
    }

    // Only a reference: the fixture must be created before the kit, so that it is destroyed after
    // it.
    EntryFixture &fixture;
    // Declared before nimbra, and so destroyed after it, because the verification was started with
    // this widget as its host.
    QWidget host;
    Nimbra nimbra;
    QList<QVariantMap> payloads;
    // Guarded pointers, here and below: they turn null when the object is deleted, so a test can
    // check that a screen is really gone and not merely hidden.
    QPointer<NavigationController> navigation;
    QPointer<ResultViewController> screen;
    FakeUrlOpener opener;
};

// Answers the cancel question on show with Confirm: false when none shows.
bool confirmTheCancelQuestion(EntryFixture &fixture)
{
    // The question appears only once the clock moves; asking for the topmost alert straight away
    // could find nothing.
    fixture.advance(0.1);
    QPointer<AlertController> alert = AlertController::topmost();
    return alert && alert->triggerAction(QStringLiteral("Confirm"));
}

} // namespace

// The result screen: the upload and each of its endings, the outcomes, proceed, the links.
class ResultScreenTest : public QObject
{
    Q_OBJECT

private slots:
    // Checks the same upload twice: as the request that was sent, and as the copy written to the
    // request log. The sent body holds the proof, while the logged copy must leave it out and keep
    // the other fields.
    void uploadRequestAndLoggedCopy()
    {
        EntryFixture fixture;
        Kit kit(fixture);
        QList<QJsonObject> records;
        // Installed after the kit has started, so only records from here on are collected. The
        // lambda refers to a local list, and the reset at the end detaches it.
        RequestLog::shared().setTransport([&records](const QJsonObject &record) { records << record; });
        kit.presentResult();
        QVERIFY(kit.screen);
        QCOMPARE(kit.uploads().size(), 1);
        const HttpRequest upload = kit.uploads().first();
        QCOMPARE(
            upload.header("Authorization"), QByteArray("Basic ") + QByteArray("client-1:secret-1234567").toBase64());
        QCOMPARE(upload.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = QJsonDocument::fromJson(upload.body).object();
        QCOMPARE(body.value("face").toObject().value("proof").toString(), QString::fromLatin1(FrontProof));
        QCOMPARE(body.value("request_id").toString(), QString("enc-9"));
        QCOMPARE(body.value("source").toString(), QString("user"));

        // The logged body sits at data.info.data of the record whose data.status_code matches. If
        // no record matches, the object stays empty and the check for "face" below fails, so a
        // missing record cannot pass unnoticed.
        QJsonObject logged;
        for (const QJsonObject &record : records) {
            const QJsonObject data = record.value("data").toObject();
            if (data.value("status_code").toString() == "KQMOB46")
                logged = data.value("info").toObject().value("data").toObject();
        }
        QVERIFY(logged.contains("face"));
        QVERIFY(!logged.value("face").toObject().contains("proof"));
        QCOMPARE(logged.value("face").toObject().value("proof_upload_method").toString(), QString("auto"));
        RequestLog::shared().reset();
    }

    // The secret key decides the kind of authorization. With it the upload uses Basic with
    // "client:secret"; with it empty the access token goes out as Bearer. Both globals are set
    // before the screen is presented, because the upload starts at once.
    void bearerWithoutSecret()
    {
        EntryFixture fixture;
        Kit kit(fixture);
        secretKey.clear();
        accessToken = QStringLiteral("tok");
        kit.presentResult();
        QCOMPARE(kit.uploads().size(), 1);
        QCOMPARE(kit.uploads().first().header("Authorization"), QByteArray("Bearer tok"));
    }

    // Rows pair an upload reply with the way the screen must end. With status 200 and a JSON body,
    // only "error": false moves on to asking the service status; a true value, a missing key or a
    // list shows the error outcome. A refusal or a body that is not JSON ends the kit and tells
    // the host.
    void uploadEndings_data()
    {
        // clang-format off
        QTest::addColumn<int>("status"); // 0: a transport failure
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("ending"); // "status": the service status is asked; "error": the error outcome; "host": the kit ends
        QTest::addColumn<QString>("event"); // the host's event, when the kit ends with one
        QTest::newRow("accepted") << 200 << QByteArray(R"({"error": false})") << "status" << "";
        QTest::newRow("200 refused") << 200 << QByteArray(R"({"error": true, "message": "no"})") << "error" << "";
        QTest::newRow("200 empty") << 200 << QByteArray("{}") << "error" << "";
        QTest::newRow("200 list") << 200 << QByteArray("[1]") << "error" << "";
        QTest::newRow("transport failure") << 0 << QByteArray() << "error" << "";
        QTest::newRow("400 event") << 400 << QByteArray(R"({"event": "request.invalid", "error": "Bad"})") << "host" << "request.invalid";
        // The word "sealed" is a marker, not a real body: uploadEndings replaces it with an
        // encrypted verdict, since the key is known only once the kit is running.
        QTest::newRow("400 sealed") << 400 << QByteArray("sealed") << "host" << "verification.declined";
        // Refused without a verdict: the service failed, which the user's cancel in force
        // until now would misreport.
        QTest::newRow("400 sealed, no event") << 400 << QByteArray("sealed without event") << "host" << "verification.error";
        // The body has the encrypted form but was not produced with this run's key, so no verdict
        // can be read from it and the host gets the general error event.
        QTest::newRow("400 sealed, wrong key") << 400 << QByteArray(R"({"e_data": "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})") << "host" << "verification.error";
        QTest::newRow("400 list") << 400 << QByteArray("[1]") << "host" << "verification.error";
        QTest::newRow("500 message") << 500 << QByteArray(R"({"message": "boom"})") << "host" << "verification.error";
        // Being JSON matters even with status 200: this page ends the kit, whereas the "200 empty"
        // row, which is valid JSON, only shows the error outcome.
        QTest::newRow("non-JSON") << 200 << QByteArray("<html>oops</html>") << "host" << "verification.error";
        QTest::newRow("502 non-JSON") << 502 << QByteArray("Bad gateway") << "host" << "verification.error";
        // clang-format on
    }

    void uploadEndings()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, ending);
        QFETCH(QString, event);
        EntryFixture fixture;
        Kit kit(fixture);
        // Covers both marker rows. The exact comparison below adds the event to one of them only;
        // the other verdict carries just a reference.
        if (body.startsWith("sealed")) {
            QVariantMap verdict { { "reference", "ref-1" } };
            if (body == "sealed")
                verdict.insert("event", "verification.declined");
            // Uses the global secretKey, so it has to come after the kit has been created.
            const std::optional<QVariantMap> sealed = EncryptionHelper::encrypt(verdict, secretKey);
            QVERIFY(sealed);
            body = QJsonDocument(QJsonObject::fromVariantMap(*sealed)).toJson(QJsonDocument::Compact);
        }
        // Status 0 is the table's sign for no HTTP answer at all and becomes a failed connection
        // instead of a reply.
        const HttpResponse reply = status == 0 ? HttpResponse::failure(HttpResponse::Error::ConnectionFailed)
                                               : HttpResponse::reply(status, body);
        // Other requests get no answer. In the "accepted" row the service status request is
        // therefore counted but stays open, and the screen remains on its loader.
        fixture.http.setResponder([reply](const HttpRequest &request) -> std::optional<HttpResponse> {
            if (isUpload(request))
                return reply;
            return std::nullopt;
        });
        kit.presentResult();
        kit.settle(4);
        QCOMPARE(kit.uploads().size(), 1);
        QCOMPARE(kit.requestsTo("service/status"), ending == "status" ? 1 : 0);
        if (ending == "host") {
            QCOMPARE(kit.payloads.size(), 1);
            QCOMPARE(kit.payloads.first().value("event").toString(), event);
            // A refusal with a verdict hands the host the service's reply as it came.
            if (event == "request.invalid")
                QCOMPARE(kit.payloads.first().value("error").toString(), QString("Bad"));
            QVERIFY(isVerificationFinished);
            // Two more seconds after the end, to show that a late timer or reply does not tell the
            // host a second time.
            kit.settle(2);
            QCOMPARE(kit.payloads.size(), 1);
            return;
        }
        // From here on the kit is still running: the host hears nothing while the screen loads or
        // offers retry, and only proceed hands the error over.
        QVERIFY(kit.payloads.isEmpty());
        QVERIFY(kit.screen);
        QCOMPARE(kit.screen->errorShowed(), ending == "error");
        QCOMPARE(kit.screen->showResultView()->isVisible(), ending == "error");
        if (ending != "error")
            return;
        // The error outcome offers retry, and proceed hands the error over once.
        QCOMPARE(kit.screen->resultArtView()->art(), QString("FailureVerified"));
        QTest::mouseClick(kit.screen->proceedButton(), Qt::LeftButton);
        kit.settle(3);
        QCOMPARE(kit.payloads.size(), 1);
        QCOMPARE(kit.payloads.first(),
            (QVariantMap { { "event", "verification.error" }, { "message", "Something went wrong, Please try again" },
                { "reference", "ref-1" } }));
    }

    // No responder is set, so the upload never gets an answer and only the screen's own time limit
    // can end it.
    void stalledUploadEndsInTheErrorAndRetries()
    {
        EntryFixture fixture;
        Kit kit(fixture);
        kit.presentResult();
        QCOMPARE(kit.uploads().size(), 1);
        QVERIFY(kit.screen->isUploading());
        // A minute of loader frames is not what this is about.
        kit.screen->uploadLoaderView()->hide();
        // Together with the 0.3 s from presentResult this makes 30.3 s without an error. The next
        // step brings it to 61.3 s, by which time the error must be there, so the limit has to lie
        // between the two.
        fixture.advance(30);
        QVERIFY(!kit.screen->errorShowed());
        fixture.advance(31);
        QVERIFY(kit.screen->errorShowed());
        QVERIFY(!kit.screen->isUploading());
        // The error flag is set at once, but the result view only becomes visible after the fades,
        // which need clock time.
        kit.settle(3);
        QVERIFY(kit.screen->showResultView()->isVisible());
        QVERIFY(kit.screen->retryButton()->isVisible());
        QVERIFY(kit.screen->retryButton()->width() >= 44);

        // Retry fades back to the loader and uploads again, with one connection timer.
        fixture.http.setResponder([](const HttpRequest &request) -> std::optional<HttpResponse> {
            if (isUpload(request))
                return resultReply(R"({"error": false})");
            return std::nullopt;
        });
        QTest::mouseClick(kit.screen->retryButton(), Qt::LeftButton);
        QTest::mouseClick(kit.screen->retryButton(), Qt::LeftButton);
        kit.settle(3);
        // The second tap replaces the first upload while its body is still being written: one
        // more upload goes out, not two.
        QCOMPARE(kit.uploads().size(), 2);
        QVERIFY(kit.screen->loadingView()->isVisible());
        QVERIFY(!kit.screen->showResultView()->isVisible());
        QVERIFY(kit.screen->hasConnectionTimer());
        // One status request shows that only one of the two retries carried on to the next step.
        QCOMPARE(kit.requestsTo("service/status"), 1);
        QVERIFY(kit.payloads.isEmpty());
    }

    // Follows an accepted upload for half a second. The percentage label must be gone again once
    // the body is sent, and the records that mark the end must not be repeated.
    void progressIsShownAndTheEndLoggedOnce()
    {
        EntryFixture fixture;
        Kit kit(fixture);
        QList<QJsonObject> records;
        RequestLog::shared().setTransport([&records](const QJsonObject &record) { records << record; });
        fixture.http.setResponder([](const HttpRequest &request) -> std::optional<HttpResponse> {
            if (isUpload(request))
                return resultReply(R"({"error": false})");
            return std::nullopt;
        });
        kit.presentResult();
        kit.settle(0.5);
        QVERIFY(kit.screen->requestUploadedToServer());
        QVERIFY(!kit.screen->uploadPercentageLbl()->isVisible());
        int ends = 0;
        for (const QJsonObject &record : records) {
            const QString code = record.value("data").toObject().value("status_code").toString();
            // Adds up both codes in one counter: one record of each gives 2, and a repeat of
            // either gives 3 and fails the check.
            ends += code == "KQMOB21" || code == "KQMOB67" ? 1 : 0;
        }
        QCOMPARE(ends, 2);
        RequestLog::shared().reset();
    }

    // With isAsync set, the kit does not wait for a verdict: the host gets its single payload and
    // the service status is never asked. The flag must be set before presenting, since the upload
    // begins then.
    void asyncEndsAsSoonAsTheBodyIsSent()
    {
        EntryFixture fixture;
        Kit kit(fixture);
        isAsync = true;
        Testing::RequestLogCapture log;
        fixture.http.setResponder([](const HttpRequest &request) -> std::optional<HttpResponse> {
            if (isUpload(request))
                return resultReply(R"({"error": false})");
            return std::nullopt;
        });
        kit.presentResult();
        kit.settle(3);
        QCOMPARE(kit.payloads.size(), 1);
        QCOMPARE(kit.requestsTo("service/status"), 0);
        // The service reads the early end from the log: the body sent, then the end.
        QStringList codes;
        // A captured line has the form "code | screen | status", so the part before the first
        // separator is the code. Comparing the whole list checks the order as well as the number
        // of records.
        for (const QString &line : log.lines({ "KQMOB21", "KQMOB67", "KQMOB8" }))
            codes << line.section(QLatin1String(" | "), 0, 0);
        QCOMPARE(codes, (QStringList { "KQMOB21", "KQMOB67", "KQMOB8" }));
    }

    // Reachability is switched off before presenting. The screen then sends no upload and goes to
    // an outcome with retry, while the event for the host is already stored.
    void offlineShowsTheNoInternetOutcome()
    {
        EntryFixture fixture;
        Kit kit(fixture);
        fixture.reachability.setReachable(false);
        kit.presentResult();
        kit.settle(3);
        QCOMPARE(kit.uploads().size(), 0);
        QVERIFY(kit.screen->showResultView()->isVisible());
        // isVisibleTo asks whether the widget would show inside the screen, whatever the state of
        // the window above it. It still gives false if a parent between the two is hidden.
        QVERIFY(kit.screen->pendingImageView()->isVisibleTo(kit.screen));
        QVERIFY(kit.screen->retryButton()->isVisibleTo(kit.screen));
        QCOMPARE(kit.screen->loaderBackgroundTint(), QString("#F9CF46"));
        // Stored, not yet delivered: this shared dictionary is what the host receives if the kit
        // ends now. cancellingKeepsTheStoredPayload follows that path.
        QCOMPARE(
            CompletionConfiguration::shared().completionDictionaryData.value("event"), QVariant("verification.error"));
    }

    void statusOutcomesAndTheirSwap_data()
    {
        // clang-format off
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("art");
        QTest::addColumn<bool>("noteVisible");
        QTest::addColumn<bool>("error");
        QTest::newRow("accepted") << "verification.accepted" << "SuccessVerified" << false << false;
        QTest::newRow("declined") << "verification.declined" << "FailureVerified" << false << false;
        QTest::newRow("pending") << "review.pending" << "" << true << false;
        // Statuses are compared with their exact case. "Verification.Accepted" is not recognised
        // and falls through to the error outcome, with its note and retry.
        QTest::newRow("other case") << "Verification.Accepted" << "FailureVerified" << true << true;
        // clang-format on
    }

    // Opens the screen with a known status and follows the change from loader to result in three
    // clock steps, one before the fade, one inside the fade in and one after it.
    void statusOutcomesAndTheirSwap()
    {
        QFETCH(QString, status);
        QFETCH(QString, art);
        QFETCH(bool, noteVisible);
        QFETCH(bool, error);
        EntryFixture fixture;
        Kit kit(fixture);
        auto model = std::make_shared<VerificationStatusModel>();
        model->status = status;
        model->reason = QStringLiteral("Blurred");
        kit.presentResult(model);
        QVERIFY(kit.screen);
        QCOMPARE(kit.uploads().size(), 0);
        // 1.0 s, a 0.5 s fade out, 0.3 s, a 0.7 s fade in (0.3 s have passed).
        fixture.advance(0.6);
        // 0.3 + 0.6 = 0.9 s have passed, just short of the first second, so the fade out has not
        // begun.
        QVERIFY(kit.screen->loadingView()->isVisible());
        QVERIFY(!kit.screen->showResultView()->isVisible());
        // Now at 1.9 s. The fade in starts at 1.0 + 0.5 + 0.3 = 1.8 s, so the two views have
        // already changed places.
        fixture.advance(1.0);
        QVERIFY(!kit.screen->loadingView()->isVisible());
        QVERIFY(kit.screen->showResultView()->isVisible());
        // Now at 2.9 s, past the end of the fade in at 2.5 s. Only from here are the final
        // contents checked.
        fixture.advance(1.0);
        QCOMPARE(kit.screen->resultArtView()->art(), art);
        QCOMPARE(kit.screen->resultNoteLabel()->isVisibleTo(kit.screen), noteVisible);
        QCOMPARE(kit.screen->errorShowed(), error);
        QCOMPARE(kit.screen->isVerificationAccepted(), status == "verification.accepted");
        // Sending again only makes sense after a failure; a verdict offers proceed alone.
        QCOMPARE(kit.screen->retryButton()->isVisibleTo(kit.screen), error);
        QCOMPARE(kit.screen->resultTitleLabel()->palette().color(QPalette::WindowText), QColor("#040E27"));
        // Revealed: the right swipe no longer cancels.
        QVERIFY(!kit.screen->swipeLeftToRight());
    }

    // Each status the screen shows goes to the service's request log as the screen's, with the
    // status it was told of (none when it opened with it).
    void shownStatusesAreLogged_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("polled");
        QTest::addColumn<QStringList>("logged");
        // clang-format off
        QTest::newRow("opened with it") << "verification.accepted" << false << QStringList { "KQMOB7 | Result Screen | " };
        QTest::newRow("polled, accepted") << "verification.accepted" << true << QStringList { "KQMOB7 | Result Screen | verification.accepted" };
        QTest::newRow("polled, pending") << "review.pending" << true << QStringList { "KQMOB7 | Result Screen | review.pending" };
        // clang-format on
    }

    // Takes two roads to the same outcome: a status given when the screen is built, or one
    // delivered afterwards to the view model.
    void shownStatusesAreLogged()
    {
        QFETCH(QString, status);
        QFETCH(bool, polled);
        QFETCH(QStringList, logged);
        EntryFixture fixture;
        Kit kit(fixture);
        showResults = true;
        requestReference = QStringLiteral("ref-7");
        Testing::RequestLogCapture log;
        auto model = std::make_shared<VerificationStatusModel>();
        model->status = status;
        kit.presentResult(polled ? nullptr : model, polled);
        QVERIFY(kit.screen);
        // Calls the delegate method directly, as the polling would, so the row depends on no
        // polling interval and no network reply.
        if (polled)
            kit.screen->viewModel().didReceiveVerificationStatus(model);
        fixture.advance(0.5);
        // Compares the complete list, so a status logged twice fails as surely as one not logged.
        QCOMPARE(log.lines({ "KQMOB7" }), logged);
        for (const QJsonObject &record : std::as_const(log.records)) {
            // The space after the code belongs to the match; without it a longer code that begins
            // with the same characters would be taken too.
            if (Testing::RequestLogCapture::line(record).startsWith(QLatin1String("KQMOB7 ")))
                QCOMPARE(record.value("request_id").toString(), QStringLiteral("ref-7"));
        }
    }

    // Columns say whether results are asked for, whether the secret key is missing, and whether
    // the host supplied an encrypted id. Without results the host hears only "request.received",
    // or just its reference when there is no secret key.
    void proceedPayloads_data()
    {
        // clang-format off
        QTest::addColumn<bool>("results");
        QTest::addColumn<bool>("customer");
        QTest::addColumn<bool>("encryptedIdGiven");
        QTest::addColumn<QVariantMap>("payload");
        QTest::newRow("no results") << false << false << false
            << QVariantMap { { "event", "request.received" }, { "message", "" }, { "reference", "ref-1" } };
        QTest::newRow("no results, customer") << false << true << false << QVariantMap { { "reference", "ref-1" } };
        // The host gets its own reference back on every payload.
        QTest::newRow("encrypted id, nothing polled") << true << false << true
            << QVariantMap { { "event", "request.pending" }, { "reference", "ref-1" } };
        QTest::newRow("request status") << true << false << false
            << QVariantMap { { "error", false }, { "event", "verification.accepted" }, { "reference", "ref-1" } };
        // clang-format on
    }

    // The outcome is shown first and the globals are changed afterwards, so the differences
    // between rows come from what proceed reads when it is clicked.
    void proceedPayloads()
    {
        QFETCH(bool, results);
        QFETCH(bool, customer);
        QFETCH(bool, encryptedIdGiven);
        QFETCH(QVariantMap, payload);
        EntryFixture fixture;
        Kit kit(fixture);
        auto model = std::make_shared<VerificationStatusModel>();
        model->status = QStringLiteral("verification.accepted");
        kit.presentResult(model);
        kit.settle(3);
        showResults = results;
        if (customer)
            secretKey.clear();
        if (encryptedIdGiven)
            hostEncryptedId = QStringLiteral("host-enc");
        fixture.http.setResponder([](const HttpRequest &request) -> std::optional<HttpResponse> {
            if (request.url.path().endsWith("sdk/request/status"))
                return resultReply(R"({"error": false, "event": "verification.accepted"})");
            return std::nullopt;
        });
        QTest::mouseClick(kit.screen->proceedButton(), Qt::LeftButton);
        // A second click straight after the first must have no effect: one payload, and at most
        // one status request.
        QTest::mouseClick(kit.screen->proceedButton(), Qt::LeftButton);
        kit.settle(3);
        // The request status is fetched in one case only: results are wanted and the host gave no
        // encrypted id. The other rows are answered from what the kit already knows.
        QCOMPARE(kit.requestsTo("sdk/request/status"), (results && !encryptedIdGiven) ? 1 : 0);
        QCOMPARE(kit.payloads.size(), 1);
        QCOMPARE(kit.payloads.first(), payload);
    }

    void cancellingKeepsTheStoredPayload_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("results"); // the set-up asks for the result
        QTest::addColumn<QVariantMap>("reply"); // the upload's reply the screen opens with
        QTest::addColumn<QVariantMap>("payload");
        const QVariantMap declined { { "event", "verification.declined" }, { "declined_reason", "Blurred" },
            { "reference", "ref-1" } };
        QTest::newRow("service verdict") << false << true << declined << declined;
        // No result asked for: the person sees "received", and so the host hears.
        QTest::newRow("service verdict, no result asked")
            << false << false << declined
            << QVariantMap { { "event", "request.received" }, { "message", "" }, { "reference", "ref-1" } };
        QTest::newRow("no internet") << true << false << QVariantMap()
                                     << QVariantMap { { "event", "verification.error" },
                                            { "message", "No Internet Connection" }, { "reference", "ref-1" } };
    }

    // Confirming the swipe's cancel question leaves the payload the screen stored for the host.
    void cancellingKeepsTheStoredPayload()
    {
        QFETCH(bool, offline);
        QFETCH(bool, results);
        QFETCH(QVariantMap, reply);
        QFETCH(QVariantMap, payload);
        EntryFixture fixture;
        Kit kit(fixture);
        showResults = results;
        fixture.reachability.setReachable(!offline);
        // Built here because presentResult has no parameter for an upload reply. An empty map in
        // the table means no reply at all and is turned into nullopt.
        ViewController *built = ResultBuilder::build(kit.navigation, QString(), nullptr, false,
            reply.isEmpty() ? std::nullopt : std::optional<QVariantMap>(reply), nullptr, nullptr);
        kit.screen = qobject_cast<ResultViewController *>(built);
        presentAfterDismissingAlert(kit.navigation, built, false);
        fixture.advance(0.3);
        QVERIFY(kit.screen);
        // The payload must already be in place before the swipe; otherwise the final comparison
        // could not show that cancelling left it alone.
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData, payload);
        // Only 0.3 s have passed, so the outcome is not revealed and the swipe may still ask to
        // cancel. statusOutcomesAndTheirSwap checks that this ends after the reveal.
        QVERIFY(kit.screen->swipeLeftToRight());
        kit.screen->swipeRightGesture();
        QVERIFY(confirmTheCancelQuestion(fixture));
        kit.settle(3);
        QCOMPARE(kit.payloads.size(), 1);
        QCOMPARE(kit.payloads.first(), payload);
        // A request to user_consent would report a cancellation to the service, which must not
        // happen here because the host receives the stored outcome.
        QCOMPARE(kit.requestsTo("user_consent"), 0);
    }

    void closingTheWindowOverAnOutcomeTellsTheHostWhatItShows_data()
    {
        // clang-format off
        QTest::addColumn<QString>("status"); // the status shown, or "pending" (no result asked for)
        QTest::addColumn<QVariantMap>("reply"); // the upload's reply the screen opened with
        QTest::addColumn<bool>("customer");
        QTest::addColumn<bool>("encrypted"); // the request came with its "encrypted_id"
        QTest::addColumn<bool>("quit"); // the host quits instead of the window closing
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<bool>("cancels"); // the service is told of a cancellation
        const QVariantMap none;
        const QVariantMap error { { "event", "verification.error" },
            { "message", "Something went wrong, Please try again" }, { "reference", "ref-1" } };
        const QVariantMap received { { "event", "request.received" }, { "message", "" }, { "reference", "ref-1" } };
        const QVariantMap declinedReply { { "event", "verification.declined" }, { "reference", "ref-1" } };
        QTest::newRow("accepted") << "verification.accepted" << none << false << false << false
            << QVariantMap { { "event", "verification.accepted" }, { "message", "" }, { "reference", "ref-1" } }
            << false;
        QTest::newRow("accepted, host quits") << "verification.accepted" << none << false << false << true
            << QVariantMap { { "event", "verification.accepted" }, { "message", "" }, { "reference", "ref-1" } }
            << false;
        QTest::newRow("declined") << "verification.declined" << none << false << false << false
            << QVariantMap { { "event", "verification.declined" }, { "message", "" }, { "reference", "ref-1" } }
            << false;
        QTest::newRow("in review") << "review.pending" << none << false << false << false
            << QVariantMap { { "event", "request.pending" }, { "message", "" }, { "reference", "ref-1" } } << false;
        // A shown error is not a verdict, so closing over it still reports a cancellation to the
        // service although the host hears the error event.
        QTest::newRow("error shown") << "no.such.status" << none << false << false << false << error << true;
        QTest::newRow("error shown, host quits") << "no.such.status" << none << false << false << true << error << true;
        QTest::newRow("accepted, customer road") << "verification.accepted" << none << true << false << false
            << QVariantMap { { "reference", "ref-1" } } << true;
        // With "encrypted_id" the verdict is the event alone, and the host's reference.
        QTest::newRow("accepted, encrypted id") << "verification.accepted" << none << false << true << false
            << QVariantMap { { "event", "verification.accepted" }, { "reference", "ref-1" } } << false;
        QTest::newRow("declined, encrypted id, host quits") << "verification.declined" << none << false << true << true
            << QVariantMap { { "event", "verification.declined" }, { "reference", "ref-1" } } << false;
        // The person finished every step and sees "received": that is what the host hears.
        QTest::newRow("pending") << "pending" << none << false << false << false << received << false;
        QTest::newRow("pending, host quits") << "pending" << none << false << false << true << received << false;
        QTest::newRow("pending over a reply's verdict") << "pending" << declinedReply << false << false << false
            << received << false;
        QTest::newRow("pending over a reply's verdict, host quits") << "pending" << declinedReply << false << false
            << true << received << false;
        // clang-format on
    }

    // However the kit closes over an outcome it shows (the window manager's close, confirmed;
    // the host quitting), the host hears that outcome, and the service no cancellation.
    void closingTheWindowOverAnOutcomeTellsTheHostWhatItShows()
    {
        QFETCH(QString, status);
        QFETCH(QVariantMap, reply);
        QFETCH(bool, customer);
        QFETCH(bool, encrypted);
        QFETCH(bool, quit);
        QFETCH(QVariantMap, payload);
        QFETCH(bool, cancels);
        EntryFixture fixture;
        Kit kit(fixture);
        if (customer)
            secretKey.clear();
        if (encrypted)
            hostEncryptedId = QStringLiteral("host-enc");
        // "pending" is the table's own marker and is not passed on as a status. It stands for a
        // run without results, reached either by waiting or through an upload reply that already
        // holds a verdict.
        if (status == QLatin1String("pending")) {
            showResults = false;
            if (reply.isEmpty()) {
                kit.presentResult(nullptr, true);
            } else {
                ViewController *built
                    = ResultBuilder::build(kit.navigation, QString(), nullptr, false, reply, nullptr, nullptr);
                kit.screen = qobject_cast<ResultViewController *>(built);
                presentAfterDismissingAlert(kit.navigation, built, false);
            }
        } else {
            auto model = std::make_shared<VerificationStatusModel>();
            model->status = status;
            kit.presentResult(model);
        }
        // Long enough for both fades: the test is about closing over an outcome that can be seen,
        // not over the loader.
        kit.settle(3);
        QVERIFY(kit.screen && kit.screen->showResultView()->isVisible());
        if (status == QLatin1String("pending"))
            QVERIFY(kit.screen->pendingImageView()->isVisibleTo(kit.screen));
        QVERIFY(kit.payloads.isEmpty());
        // Kept as a guarded pointer, taken while the navigation controller still exists.
        QPointer<QWidget> window = kit.navigation->window();
        QVERIFY(window);
        if (quit) {
            // The kit's clock moves while the quit waits for the cancellation's answer.
            Testing::TickingClock ticking(fixture.clock);
            // Queued so that it runs inside the event loop started on the next line; a quit
            // requested before the loop runs would have no effect on it.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
            QCOMPARE(Testing::execGuarded(), 0);
        } else {
            window->close();
            // Closing the window does not end the kit by itself. It brings up the cancel question,
            // which has to be confirmed; the quit branch has no such question.
            QVERIFY(confirmTheCancelQuestion(fixture));
        }
        kit.settle(3);
        QCOMPARE(kit.payloads.size(), 1);
        QCOMPARE(kit.payloads.first(), payload);
        // Expected once for the error rows and the row without a secret key, and not at all for
        // the others.
        QCOMPARE(kit.requestsTo("user_consent"), cancels ? 1 : 0);
    }

    // The flow moves on while an alert shows over the screen: the alert goes, then the screen.
    void nextStepDismissesTheAlertThenTheScreen()
    {
        EntryFixture fixture;
        Kit kit(fixture);
        kit.presentResult(nullptr, true);
        QVERIFY(kit.screen);
        QVERIFY(kit.screen->presentingViewController());
        // Both handlers are empty, so whatever disappears below is removed by the screen's output
        // and not by an answer to the alert.
        showCancelVerificationAlert(kit.screen, {}, [] {});
        fixture.advance(0.1);
        QPointer<AlertController> alert = AlertController::topmost();
        QVERIFY(alert);
        kit.screen->handleOutput({ ResultOutput::Case::dismissSelfView, {}, {}, false });
        fixture.advance(0.5);
        // Guarded pointers prove deletion: neither the alert nor the screen may remain alive and
        // hidden, and the navigation controller must be left with nothing presented.
        QVERIFY(!alert);
        QVERIFY(!kit.screen);
        QVERIFY(!kit.navigation->presentedViewController());
    }

    // The status polling that the end of the services restarts a moment later is the screen's:
    // a screen gone by then polls nothing.
    void noPollingAfterTheScreenIsGone()
    {
        EntryFixture fixture;
        Kit kit(fixture);
        showResults = true;
        kit.presentResult(nullptr, true);
        QVERIFY(kit.screen);
        // There is only one service, so continuing ends the services and schedules the polling to
        // start again shortly.
        kit.screen->viewModel().continueToNextService();
        // Lets work that is already due run without moving time on, so the delayed restart is
        // still ahead when the screen is deleted.
        fixture.advance(0);
        // Ends the polling already under way. Anything seen running afterwards can only come from
        // the delayed restart.
        PollingManager::shared().stopPolling();
        delete kit.screen.data();
        // Taken after the screen is gone. The 31 s that follow must leave this count unchanged.
        const int before = kit.requestsTo("verification/status");
        kit.settle(31);
        QVERIFY(!PollingManager::shared().isPollingStart);
        QCOMPARE(kit.requestsTo("verification/status"), before);
    }

    void leavingKeepsTheNextScenesStatusDelegate()
    {
        // Declared before the fixture, so it outlives everything that might still call it through
        // the shared polling manager.
        struct NextScene : VerificationStatusDelegate
        {
            void didReceiveVerificationStatus(const VerificationStatusModelPtr &) override { }
        } next;
        EntryFixture fixture;
        Kit kit(fixture);
        kit.presentResult(nullptr, true);
        // The cast makes both sides pointers to the delegate base, which need not have the same
        // address as the view model itself.
        QCOMPARE(PollingManager::shared().delegate.get(),
            static_cast<VerificationStatusDelegate *>(&kit.screen->viewModel()));
        // Acts as the following scene taking over before this one has left. When the screen goes
        // it may clear the delegate only if it is still its own, or the next scene would receive
        // no status.
        PollingManager::shared().delegate = &next;
        kit.screen->dismiss(false);
        kit.settle(0.5);
        QVERIFY(!kit.screen);
        QCOMPARE(PollingManager::shared().delegate.get(), static_cast<VerificationStatusDelegate *>(&next));
    }

    void dataRightsLinks()
    {
        EntryFixture fixture;
        Kit kit(fixture);
        // Set before the screen is presented, because its text and links are made from these
        // values.
        ServiceSettings::shared().setValue(QLatin1String(ServiceSettings::SupportEmail), "help@example.test");
        ServiceSettings::shared().setValue(
            QLatin1String(ServiceSettings::PrivacyPolicyUrl), "https://example.test/privacy");
        kit.presentResult(std::make_shared<VerificationStatusModel>());
        kit.settle(1);
        const QString html = kit.screen->termsAndConditionTextView()->text();
        QVERIFY(html.contains("href=\"support://nimbra\""));
        QVERIFY(html.contains("help@example.test"));

        // openLink returns false for links it handles as well as for those it ignores, so the
        // opener's list is what tells them apart. Of these four calls, the privacy link opens the
        // configured page, the support link becomes a mailto address, and the last two open
        // nothing.
        QVERIFY(!kit.screen->openLink("Privacy://PrivacyPolicy"));
        QVERIFY(!kit.screen->openLink("support://nimbra"));
        QVERIFY(!kit.screen->openLink("javascript:alert(1)"));
        QVERIFY(!kit.screen->openLink("file:///etc/passwd"));
        QCOMPARE(kit.opener.openedUrls,
            (QList<QUrl> { QUrl("https://example.test/privacy"), QUrl("mailto:help@example.test") }));

        // Offline, the privacy page is not opened; an OK alert says why.
        fixture.reachability.setReachable(false);
        kit.screen->openLink("Privacy://PrivacyPolicy");
        kit.settle(1);
        QVERIFY(AlertController::topmost());
        // Still the two from before: the third attempt was stopped before it reached the opener.
        QCOMPARE(kit.opener.openedUrls.size(), 2);
    }

    // Under the data-rights text the screen keeps room that shows nothing: nothing reports it
    // as shown either.
    void theRoomUnderTheDataRightsReadsAsNothing()
    {
        EntryFixture fixture;
        Kit kit(fixture);
        kit.presentResult(std::make_shared<VerificationStatusModel>());
        kit.settle(3);
        // Found by object name, since the screen has no accessor for it in use here. A renamed
        // label gives null and fails the next check.
        auto *room = kit.screen->findChild<QLabel *>(QStringLiteral("privacyPolicyTextLabel"));
        QVERIFY(room);
        QVERIFY(kit.screen->termsAndConditionTextView()->isVisible());
        QVERIFY(room->height() > 0);
        // Height above zero while not visible: the layout keeps the space of a hidden label.
        // Showing it with empty text would keep the space too, but would report it as shown.
        QVERIFY(!room->isVisible());
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(room);
        // Assistive technology reads this state, so the label has to be marked invisible there and
        // not just be undrawn.
        QVERIFY(node && node->state().invisible);
    }
};

// Supplies main with a QApplication, which the widgets need, and runs the private slots. The moc
// output is included after it because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(ResultScreenTest)
#include "tst_resultscreen.moc"
