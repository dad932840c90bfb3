/*
 * Checks how a consent view model turns calls and scripted HTTP replies into outputs for the
 * screen, calls on a presenter and records in the request log. init() installs the fake client,
 * fake reachability and virtual clock and sets the global values that requests are built from;
 * cleanup() takes them away again. A case queues its reply first, calls the view model, then runs
 * the clock, so the state between sending and receiving can be looked at as well.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/scenes/flowstart/LanguageClickDelegate.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingRouter.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewModelImpl.h"
#include "NimbraPro/server/RequestLog.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace NimbraPro;
using Output = UserConsentTakingOutput;

namespace {

// Keeps the three callbacks in one list, so a test can compare their order as well as their
// number.
class LanguagePresenter : public QObject, public LanguageClickDelegate
{
public:
    QStringList calls;
    void languageButtonClicked() override { calls << "language"; }
    void consentCancelled() override { calls << "cancelled"; }
    void consentAccepted() override { calls << "accepted"; }
};

HttpResponse consentReply(const char *body, int status = 200)
{
    return HttpResponse::reply(status, QByteArray(body), { { "Content-Type", "application/json" } });
}

} // namespace

// The consent view model on its own, against a scripted HTTP client.
class ConsentViewModelTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Testing::VirtualClock> clock;
    FakeHttpClient http;
    FakeReachability reachability { true };
    // Optional, because emplace() and reset() then decide when the fake is in force; a plain
    // member would hold it for the test object's whole life.
    std::optional<ScopedInstall<HttpClient>> installHttp; // from init to cleanup
    std::optional<ScopedInstall<Reachability>> installReachability;
    LanguagePresenter presenter;
    QList<Output> outputs;
    QList<QJsonObject> records;

    // The delegate is passed as a plain pointer and may be null; the caller keeps it alive, or
    // destroys it early on purpose as aPresenterThatIsGoneIsNotCalled() does. The view model is
    // local to each case, so its output callback, which writes into this object's lists, is gone
    // before cleanup() runs.
    std::unique_ptr<UserConsentTakingViewModelImpl> makeViewModel(LanguageClickDelegate *delegate)
    {
        auto viewModel
            = std::make_unique<UserConsentTakingViewModelImpl>(std::make_unique<UserConsentTakingRouter>(), delegate);
        viewModel->output = [this](const Output &output) { outputs << output; };
        return viewModel;
    }

private slots:
    // Runs before every case and every data row, on one shared test object, so the lists and the
    // client have to be emptied here. resetKit() comes first so that the globals set further down
    // are the ones the case reads.
    void init()
    {
        resetKit();
        clock = std::make_unique<Testing::VirtualClock>();
        http.clear();
        installHttp.emplace(&http);
        installReachability.emplace(&reachability);
        records.clear();
        RequestLog::shared().setTransport([this](const QJsonObject &record) { records << record; });
        // The expected request URL is this text followed directly by user_consent, so the closing
        // slash matters.
        appApiV2BaseURL = QStringLiteral("https://app.example.test/api/v2/");
        // These values come back in the checks: encryptedId as "request_id", accessToken in the
        // bearer header, requestReference as "reference" in the cancelled payload.
        encryptedId = QStringLiteral("enc-42");
        accessToken = QStringLiteral("token-42");
        requestReference = QStringLiteral("ref-42");
        auto service = std::make_shared<ServiceModel>();
        service->key = QStringLiteral("face");
        ServicesConfiguration::shared().currentService = service;
        presenter.calls.clear();
        outputs.clear();
    }

    // QTest also calls this after a failed case, so the fakes don't stay installed for the next
    // one.
    void cleanup()
    {
        RequestLog::shared().reset();
        installHttp.reset();
        installReachability.reset();
        clock.reset();
        resetKit();
    }

    void startStoresTheCancelledPayloadAndAsksForTexts()
    {
        auto viewModel = makeViewModel(&presenter);
        // Whatever state this leaves, start() has to end with exactly the three entries compared
        // below.
        CompletionConfiguration::shared().setRequestReceived();
        viewModel->start();
        QCOMPARE(outputs, QList<Output> { Output::updateUI });
        // The extra parentheses keep the preprocessor from taking the commas inside the braces as
        // macro argument separators.
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData,
            (QVariantMap { { "event", "verification.cancelled" }, { "message", "User has canceled verification." },
                { "reference", "ref-42" } }));
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().value("data").toObject().value("status_code").toString(), QString("KQMOB22"));
    }

    void anAcceptedConsentReachesThePresenterThenCloses()
    {
        auto viewModel = makeViewModel(&presenter);
        http.enqueue(consentReply(R"({"error": false, "message": "Consent saved"})"));
        viewModel->acceptConsent();
        QVERIFY(viewModel->isWaitingForReply());
        viewModel->acceptConsent(); // a second tap while waiting sends nothing more
        clock->runDue();
        clock->runDue();

        QCOMPARE(http.requestCount(), 1);
        const HttpRequest request = http.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.url, QUrl("https://app.example.test/api/v2/user_consent"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer token-42"));
        // Comparing parsed objects ignores key order and spacing but not types: "consent_status"
        // has to be the text 1, not a number.
        QCOMPARE(QJsonDocument::fromJson(request.body).object(),
            (QJsonObject { { "request_id", "enc-42" }, { "consent_status", "1" }, { "source", "user" } }));
        QVERIFY(isConsentGiven);
        QCOMPARE(presenter.calls, QStringList { "accepted" });
        QCOMPARE(outputs, QList<Output> { Output::dismissSelf });
        QVERIFY(!viewModel->isWaitingForReply());
    }

    void withoutAPresenterAcceptanceStillCloses()
    {
        auto viewModel = makeViewModel(nullptr);
        http.enqueue(consentReply(R"({"error": false})"));
        viewModel->acceptConsent();
        clock->runDue();
        clock->runDue();
        QVERIFY(isConsentGiven);
        QCOMPARE(outputs, QList<Output> { Output::dismissSelf });
    }

    // The HTTP status has no say: 400 with a false "error" is accepted, 200 with a true one is
    // refused. Type matters, since the text 0 accepts and the number 0 does not, and a reply
    // without the field counts as a refusal.
    void onlyABooleanFalseErrorIsAcceptance_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("false") << QByteArray(R"({"error": false})") << 200 << true;
        QTest::newRow("false with another status") << QByteArray(R"({"error": false})") << 400 << true;
        QTest::newRow("true") << QByteArray(R"({"error": true, "message": "no"})") << 200 << false;
        // The texts "false" and "0" say false too, as for every reply judged by its "error".
        QTest::newRow("text false") << QByteArray(R"({"error": "false"})") << 200 << true;
        QTest::newRow("text 0") << QByteArray(R"({"error": "0"})") << 200 << true;
        QTest::newRow("text true") << QByteArray(R"({"error": "true"})") << 200 << false;
        QTest::newRow("zero") << QByteArray(R"({"error": 0})") << 200 << false;
        QTest::newRow("missing") << QByteArray(R"({"message": "ok"})") << 200 << false;
        QTest::newRow("a list") << QByteArray(R"([{"error": false}])") << 400 << false;
    }

    void onlyABooleanFalseErrorIsAcceptance()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, accepted);
        auto viewModel = makeViewModel(&presenter);
        http.enqueue(HttpResponse::reply(status, body, { { "Content-Type", "application/json" } }));
        viewModel->acceptConsent();
        clock->runDue();
        clock->runDue();
        QCOMPARE(isConsentGiven, accepted);
        QCOMPARE(presenter.calls, accepted ? QStringList { "accepted" } : QStringList {});
        QCOMPARE(outputs, QList<Output> { accepted ? Output::dismissSelf : Output::consentFailed });
        QVERIFY(!viewModel->isWaitingForReply());
    }

    void aReplyThatNeverArrivesEndsTheWait()
    {
        auto viewModel = makeViewModel(&presenter);
        viewModel->acceptConsent(); // nothing scripted: the request waits
        // With a limit of N seconds, the clock stands at N - 1 here and at N + 9 after the second
        // advance. The failure is already out at the first stop, and passing the view model's own
        // limit must not report it again.
        clock->advance(UserConsentTakingViewModelImpl::ReplyWaitSeconds - 1);
        QCOMPARE(outputs, QList<Output> { Output::consentFailed }); // the request's own time-out
        QVERIFY(!viewModel->isWaitingForReply());
        clock->advance(10);
        QCOMPARE(outputs.size(), 1); // reported once
    }

    void offlineNothingIsSentAndBothAreLogged()
    {
        reachability.setReachable(false);
        auto viewModel = makeViewModel(&presenter);
        viewModel->acceptConsent();
        clock->runDue();
        QCOMPARE(http.requestCount(), 0);
        QCOMPARE(outputs, QList<Output> { Output::consentFailed });
        // Collects the logged data in order for one status code, so records with other codes don't
        // disturb the count. The first entry is the consent request that was held back, the second
        // the reason.
        QList<QJsonValue> logged;
        for (const QJsonObject &record : records) {
            const QJsonObject data = record.value("data").toObject();
            if (data.value("status_code").toString() == "KQMOB69")
                logged << data.value("info").toObject().value("data");
        }
        QCOMPARE(logged.size(), 2);
        QCOMPARE(logged.at(0).toObject().value("consent_status").toString(), QString("1"));
        QCOMPARE(logged.at(1).toObject().value("Failed").toString(), QString("Internet not connected"));
    }

    void languageAndCancelReachThePresenter()
    {
        auto viewModel = makeViewModel(&presenter);
        viewModel->languageTapped();
        QCOMPARE(presenter.calls, QStringList { "language" });
        QCOMPARE(outputs, QList<Output> { Output::dismissSelf });
        viewModel->cancelConsent();
        QCOMPARE(presenter.calls, (QStringList { "language", "cancelled" }));
        QCOMPARE(outputs.size(), 1); // the screen dismisses itself after a cancel
    }

    void aPresenterThatIsGoneIsNotCalled()
    {
        auto gone = std::make_unique<LanguagePresenter>();
        auto viewModel = makeViewModel(gone.get());
        // The presenter dies before the view model, which must then report a null delegate instead
        // of a dangling pointer. languageTapped() still closes the screen; cancelConsent() adds no
        // output.
        gone.reset();
        QVERIFY(!viewModel->delegate());
        viewModel->languageTapped();
        viewModel->cancelConsent();
        QCOMPARE(outputs, QList<Output> { Output::dismissSelf });
    }
};

QTEST_MAIN(ConsentViewModelTest)
#include "tst_consentviewmodel.moc"
