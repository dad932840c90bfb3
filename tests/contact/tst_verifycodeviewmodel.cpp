/*
 * Tests the view model behind the code screen without any widgets, and the countdown for the
 * resend link on its own. init() puts a scripted HTTP client, a reachability switch, scene
 * builders and a log transport in place of the real ones, and cleanup() takes the installed ones
 * out again. A test queues replies, calls the view model, runs the clock through settle(), then
 * compares the recorded outputs, request paths, log records and built scenes. Most comparisons are
 * of whole lists, so an extra or misplaced step fails as much as a lacking one.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/scenes/contact/CodeCountdown.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputViewModelImpl.h"
#include "NimbraPro/scenes/contact/VerifyCodeViewModelImpl.h"
#include "NimbraPro/server/RequestLog.h"
#include "support/RequestLogCapture.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace NimbraPro;
using CodeOutput = VerifyCodeOutput;

namespace {

HttpResponse codeJson(const QByteArray &body, int status = 200)
{
    return HttpResponse::reply(status, body, { { "Content-Type", "application/json" } });
}

// The default length of 6 suits tests that do not look at it; the length tests pass their own.
ServiceModelPtr makeCodeService(ServiceType type, const QString &dataToShow = QString(), int length = 6)
{
    auto service = std::make_shared<ServiceModel>();
    service->service = type;
    service->key = serviceKey(type);
    service->dataToShow = dataToShow;
    service->length = length;
    return service;
}

// Gives an empty map for a body that is not a JSON object, so a lookup then yields an empty string
// and the comparison fails instead of crashing.
QVariantMap bodyOf(const HttpRequest &request)
{
    return QJsonDocument::fromJson(request.body).object().toVariantMap();
}

// Records which scene the routing builds.
class RecordingCodeBuilders : public RoutingSceneBuilders
{
public:
    QStringList built;
    // The builders note the name and return null: the tests need to know which scene was asked
    // for, not to have one.
    ViewController *phoneEmailInput(NavigationController *, LanguageSelectionDelegate *) override
    {
        built << QStringLiteral("phoneEmailInput");
        return nullptr;
    }
    ViewController *verifyCode(NavigationController *, const QString &, LanguageSelectionDelegate *) override
    {
        built << QStringLiteral("verifyCode");
        return nullptr;
    }
    ViewController *result(NavigationController *, const QString &, const VerificationStatusModelPtr &, bool wait,
        const std::optional<QVariantMap> &, LanguageSelectionDelegate *,
        const std::shared_ptr<PersistentProfileModel> &) override
    {
        // The wait flag is kept in the recorded name, so a test can tell the two ways of opening
        // the result scene apart.
        built << (wait ? QStringLiteral("result waiting") : QStringLiteral("result"));
        return nullptr;
    }
};

} // namespace

// The code scene's view model against a scripted HTTP client, and the resend countdown.
class VerifyCodeViewModelTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Testing::VirtualClock> clock;
    // Qt Test runs all the functions on one object, so the fakes outlive each test and carry their
    // state over unless it is cleared.
    FakeHttpClient http;
    FakeReachability reachability { true };
    // Optional so that each test can install its fake in init() and take it out in cleanup(),
    // while the fake itself stays a plain member.
    std::optional<ScopedInstall<HttpClient>> installHttp;
    std::optional<ScopedInstall<Reachability>> installReachability;
    RecordingCodeBuilders builders;
    std::optional<ScopedInstall<RoutingSceneBuilders>> installBuilders;
    QList<CodeOutput> outputs;
    QList<QJsonObject> records;

    // Does not call start(), so a test of a resend or a check sees only the outputs of that step.
    // Empty input data means that no contact was typed. The output callback holds this object,
    // which outlives the view model.
    std::unique_ptr<VerifyCodeViewModelImpl> makeViewModel(const QString &inputData = QString())
    {
        auto viewModel = std::make_unique<VerifyCodeViewModelImpl>(std::make_unique<VerifyCodeRouter>(), inputData);
        viewModel->output = [this](const CodeOutput &output) { outputs << output; };
        return viewModel;
    }

    // Lets the scripted replies and the main-queue work run.
    void settle()
    {
        // Several short steps, because handling one reply can queue more work, such as the next
        // send after an accepted code. Together they take 0.05 seconds, too little for the
        // countdown to reach its first value.
        for (int i = 0; i < 5; ++i)
            clock->advance(0.01);
    }

    // Keeps the order in which the requests were made, so a comparison checks the sequence as well
    // as the addresses.
    QStringList requestPaths() const
    {
        QStringList paths;
        for (const HttpRequest &request : http.requests())
            paths << request.url.path();
        return paths;
    }

private slots:
    // Runs before every data row too, so no row sees the outputs, requests or records of the one
    // before.
    void init()
    {
        resetKit();
        isConsentGiven = true; // what is sent here goes after the person's consent
        clock = std::make_unique<Testing::VirtualClock>();
        http.clear();
        installHttp.emplace(&http);
        installReachability.emplace(&reachability);
        builders.built.clear();
        installBuilders.emplace(&builders);
        outputs.clear();
        records.clear();
        // Records collect in a list of their own, so they do not mix with the requests that the
        // tests compare.
        RequestLog::shared().setTransport([this](const QJsonObject &record) { records << record; });
        // The slash and the space would give away an id that was escaped for a web address before
        // being put into the JSON body.
        encryptedId = QStringLiteral("enc/42 x");
        accessToken = QStringLiteral("token-42");
        requestReference = QStringLiteral("ref-42");
    }

    // Takes things down in the reverse order of init(), the clock last.
    void cleanup()
    {
        installBuilders.reset();
        installReachability.reset();
        installHttp.reset();
        clock.reset();
    }

    // A typed phone number brings the offer to change it, and the accepted send starts the timer.
    // The order matters: the screen is set up before the timer starts.
    void startPhoneTypedNumber()
    {
        ServicesConfiguration::shared().currentService = makeCodeService(ServiceType::phone);
        http.enqueue(codeJson(R"({"error": false})"));
        auto viewModel = makeViewModel(QStringLiteral("+923001234567"));
        viewModel->start();
        settle();
        QCOMPARE(outputs,
            (QList<CodeOutput> {
                CodeOutput::phoneServiceUI, CodeOutput::showChangePhone, CodeOutput::startTimerCode }));
        QCOMPARE(requestPaths(), QStringList { QStringLiteral("/api/v2/sms/") });
        // The request names the person's case by encryptedId; the log records carry
        // requestReference instead, as startLog() checks.
        const QVariantMap body = bodyOf(http.lastRequest());
        QCOMPARE(body.value("request_id").toString(), encryptedId);
        QCOMPARE(body.value("source").toString(), QStringLiteral("user"));
        // The first three and the last two characters stay readable, with stars between:
        // "+923001234567" keeps "+92" and "67".
        QCOMPARE(viewModel->maskedContact(), QStringLiteral("+92*******67"));
        QStringList codes;
        for (const QJsonObject &record : records)
            codes << record.value("data").toObject().value("status_code").toString();
        // Asks for the two codes and leaves room for others, but KQMOB46 must come exactly twice.
        // On failure all the codes found are printed.
        QVERIFY2(codes.contains("KQMOB85") && codes.count("KQMOB46") == 2, qPrintable(codes.join(',')));
    }

    // What the two contact scenes tell the service's request log as they start.
    void startLog_data()
    {
        // An expected line has three parts divided by bars: code, text and data. The input scenes
        // give a text and no data, the code scene data and no text, so one part is empty in each
        // row.
        QTest::addColumn<bool>("codeScene");
        QTest::addColumn<ServiceType>("kind");
        QTest::addColumn<QString>("logged");
        // clang-format off
        QTest::newRow("phone input")  << false << ServiceType::phone       << "KQMOB83 | Phone Service Screen | ";
        QTest::newRow("e-mail input") << false << ServiceType::emailVerify << "KQMOB84 | Email Service Screen | ";
        QTest::newRow("phone code")   << true  << ServiceType::phone
                                      << R"(KQMOB85 |  | {"screen Name":"OTP Verify Screen","service":"Phone"})";
        QTest::newRow("e-mail code")  << true  << ServiceType::emailVerify
                                      << R"(KQMOB85 |  | {"screen Name":"OTP Verify Screen","service":"Email Verify"})";
        // clang-format on
    }

    void startLog()
    {
        QFETCH(bool, codeScene);
        QFETCH(ServiceType, kind);
        QFETCH(QString, logged);
        ServicesConfiguration::shared().currentService = makeCodeService(kind, QStringLiteral("j***@x.io"));
        http.enqueue(codeJson(R"({"error": false})"));
        // Made before the scene starts, so that what start() writes is caught.
        Testing::RequestLogCapture log;
        if (codeScene) {
            // The view model is destroyed at the end of this statement, before settle() lets the
            // reply in, just as the input model ends with its block. The line wanted here is
            // written by start() itself and does not need the reply.
            makeViewModel()->start();
        } else {
            PhoneEmailInputViewModelImpl input(std::make_unique<PhoneEmailInputRouter>(nullptr));
            input.start();
        }
        settle();
        // Only the three start codes are looked at, and exactly one line may remain, so a scene
        // that logs its start twice fails.
        QCOMPARE(log.lines({ "KQMOB83", "KQMOB84", "KQMOB85" }), QStringList { logged });
        QCOMPARE(log.records.first().value("request_id").toString(), QStringLiteral("ref-42"));
    }

    // A contact from the set-up cannot be changed here, so there is no showChangePhone among the
    // outputs, and the refused send gives unableSendCode where an accepted one would start the
    // timer.
    void startEmailWithContactFromSetUp()
    {
        ServicesConfiguration::shared().currentService = makeCodeService(ServiceType::emailVerify, "j***@x.io", 8);
        http.enqueue(codeJson(R"({"error": true})"));
        auto viewModel = makeViewModel();
        viewModel->start();
        settle();
        QCOMPARE(outputs, (QList<CodeOutput> { CodeOutput::emailServiceUI, CodeOutput::unableSendCode }));
        QCOMPARE(requestPaths(), QStringList { QStringLiteral("/api/v2/email") });
        // The service asks for 8, but an e-mail code has 6 characters.
        QCOMPARE(viewModel->codeLength(), 6);
        // The contact comes from the set-up already masked and is passed on unchanged.
        QCOMPARE(viewModel->maskedContact(), QStringLiteral("j***@x.io"));
    }

    // Three ways for a send to fail without a plain refusal. The last is the least obvious: a
    // valid reply without an "error" field does not count as sent.
    void sendFailureOffersResend_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("offline") << false << QByteArray() << 200;
        QTest::newRow("not JSON") << true << QByteArray("<html>busy</html>") << 502;
        QTest::newRow("no error") << true << QByteArray(R"({"message": "ok"})") << 200;
    }

    void sendFailureOffersResend()
    {
        QFETCH(bool, online);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // The fake keeps its setting between rows and init() does not put it back, so each row
        // sets it. The offline row has to stay before an online one, or the tests that follow
        // would run offline.
        reachability.setReachable(online);
        ServicesConfiguration::shared().currentService = makeCodeService(ServiceType::emailVerify);
        if (online)
            http.enqueue(HttpResponse::reply(status, body, { { "Content-Type", "text/html" } }));
        auto viewModel = makeViewModel();
        viewModel->start();
        settle();
        // All three failures look the same to the screen, which then offers a resend.
        QCOMPARE(outputs, (QList<CodeOutput> { CodeOutput::emailServiceUI, CodeOutput::unableSendCode }));
    }

    // In each row the loader comes first and goes last, with the outcome between. Only a refusal
    // whose attempts value is the text "3" ends the resending; other failures leave the link to
    // try again.
    void resend_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<CodeOutput>>("expected");
        QTest::addColumn<bool>("declined");
        QTest::newRow("sent") << QByteArray(R"({"error": false})")
                              << QList<CodeOutput> { CodeOutput::showLoader, CodeOutput::startTimerCode,
                                     CodeOutput::hideLoader }
                              << false;
        QTest::newRow("third attempt") << QByteArray(R"({"error": true, "attempts": "3"})")
                                       << QList<CodeOutput> { CodeOutput::showLoader, CodeOutput::disableViews,
                                              CodeOutput::hideLoader }
                                       << true;
        // A JSON number 3 is not taken for the text "3", so this is an ordinary failure and no
        // decline is sent.
        QTest::newRow("attempts as a number")
            << QByteArray(R"({"error": true, "attempts": 3})")
            << QList<CodeOutput> { CodeOutput::showLoader, CodeOutput::unableSendCode, CodeOutput::hideLoader }
            << false;
        QTest::newRow("second attempt") << QByteArray(R"({"error": true, "attempts": "2"})")
                                        << QList<CodeOutput> { CodeOutput::showLoader, CodeOutput::unableSendCode,
                                               CodeOutput::hideLoader }
                                        << false;
        QTest::newRow("not JSON") << QByteArray(
            "oops") << QList<CodeOutput> { CodeOutput::showLoader, CodeOutput::unableSendCode, CodeOutput::hideLoader }
                                  << false;
    }

    // resendCode() is called without start(), so the list holds the outputs of the resend alone
    // and the only send is its own.
    void resend()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QList<CodeOutput>, expected);
        QFETCH(bool, declined);
        ServicesConfiguration::shared().currentService = makeCodeService(ServiceType::phone);
        auto viewModel = makeViewModel(QStringLiteral("+15550001111"));
        http.enqueue(codeJson(reply));
        // Taken before the call, so the comparison below measures what the resend adds.
        const qsizetype logged = records.size();
        viewModel->resendCode();
        settle();
        QCOMPARE(outputs, expected);
        QCOMPARE(records.size(), logged); // the resend writes no log
        QStringList expectedPaths { QStringLiteral("/api/v2/sms/") };
        if (declined)
            expectedPaths << QStringLiteral("/api/v2/phone_decline/");
        // The decline follows the refused send as a second request. No reply is queued for it, so
        // the outputs compared above do not wait for its answer.
        QCOMPARE(requestPaths(), expectedPaths);
        if (declined) {
            const QVariantMap body = bodyOf(http.lastRequest());
            // Compares the whole body: the decline carries these two fields and nothing else.
            QCOMPARE(body, (QVariantMap { { "request_id", encryptedId }, { "source", "user" } }));
        }
    }

    // An error wins over an event in the same reply, and the text "true" counts like the JSON
    // value. A reply with neither field, or one that is not JSON, is a rejection too, so an
    // unclear answer never passes a code.
    void checkRejected_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("error true") << QByteArray(R"({"error": true, "event": "x"})");
        QTest::newRow("error text true") << QByteArray(R"({"error": "true"})");
        QTest::newRow("neither error nor event") << QByteArray(R"({"status": 1})");
        QTest::newRow("not JSON") << QByteArray("Internal Server Error");
    }

    void checkRejected()
    {
        QFETCH(QByteArray, reply);
        ServicesConfiguration::shared().currentService = makeCodeService(ServiceType::emailVerify);
        auto viewModel = makeViewModel(QStringLiteral("jane@example.org"));
        http.enqueue(codeJson(reply));
        viewModel->verifyCode(QStringLiteral("482913"));
        settle();
        QCOMPARE(outputs, QList<CodeOutput> { CodeOutput::wrongOTP });
        // An e-mail code has a check address of its own; a phone code goes to
        // /verify/verify_code/.
        QCOMPARE(requestPaths(), QStringList { QStringLiteral("/verify/verify_email_code/") });
        QCOMPARE(bodyOf(http.lastRequest()).value("verification_code").toString(), QStringLiteral("482913"));
        // The service stays open, so the person can try another code.
        QVERIFY(!ServicesConfiguration::shared().currentService->isVerificationComplete);
    }

    // The typed code goes to the service but never into a log record.
    void typedCodeNeverLogged()
    {
        ServicesConfiguration::shared().currentService = makeCodeService(ServiceType::phone);
        auto viewModel = makeViewModel();
        // The reply repeats the code, so logging the answer as it came would give it away just as
        // logging the request would.
        http.enqueue(codeJson(R"({"error": true, "verification_code": "482913"})"));
        viewModel->verifyCode(QStringLiteral("482913"));
        settle();
        // Without this the loop below would pass on an empty list and prove nothing.
        QVERIFY(records.size() >= 2);
        for (const QJsonObject &record : records) {
            // The whole record is searched as text, so the code is found in a nested field as
            // well.
            const QByteArray text = QJsonDocument(record).toJson(QJsonDocument::Compact);
            QVERIFY2(!text.contains("482913"), text.constData());
        }
    }

    // Accepted are an explicit false, the text "0", which is read as false, and a reply that names
    // an event and has no error field.
    void checkAcceptedMovesOn_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("error false") << QByteArray(R"({"error": false})");
        QTest::newRow("error text 0") << QByteArray(R"({"error": "0"})");
        QTest::newRow("event only") << QByteArray(R"({"event": "verification.accepted"})");
    }

    // Accepting the phone code marks its service complete and makes the next one current, which
    // then gets its own code sent without a further call from the test.
    void checkAcceptedMovesOn()
    {
        QFETCH(QByteArray, reply);
        auto phone = makeCodeService(ServiceType::phone);
        auto email = makeCodeService(ServiceType::emailVerify, QStringLiteral("j***@x.io"));
        ServicesConfiguration::shared().allServices = { phone, email };
        ServicesConfiguration::shared().currentService = phone;
        auto viewModel = makeViewModel(QStringLiteral("+15550001111"));
        http.enqueue(codeJson(reply));
        // Answers the e-mail send that follows the check; without it that request would stay open
        // and startTimerCode would not come.
        http.enqueue(codeJson(R"({"error": false})"));
        viewModel->verifyCode(QStringLiteral("1234"));
        settle();
        QVERIFY(phone->isVerificationComplete);
        QCOMPARE(ServicesConfiguration::shared().currentService, email);
        // The same screen serves the e-mail service: a send to its address and a refresh.
        QCOMPARE(requestPaths(), (QStringList { "/verify/verify_code/", "/api/v2/email" }));
        QCOMPARE(outputs,
            (QList<CodeOutput> {
                CodeOutput::phoneServiceUI, CodeOutput::updateViewForPhone, CodeOutput::startTimerCode }));
        QCOMPARE(viewModel->codeLength(), 6);
        // No scene is built, because the next service is shown on the screen that is already
        // there.
        QVERIFY(builders.built.isEmpty());
    }

    // With no service left to verify, the routing asks for the result scene with its wait flag
    // set.
    void lastServiceShowsResult()
    {
        auto phone = makeCodeService(ServiceType::phone);
        ServicesConfiguration::shared().allServices = { phone };
        ServicesConfiguration::shared().currentService = phone;
        auto viewModel = makeViewModel();
        http.enqueue(codeJson(R"({"error": false})"));
        viewModel->verifyCode(QStringLiteral("1234"));
        settle();
        QVERIFY(phone->isVerificationComplete);
        QCOMPARE(builders.built, QStringList { QStringLiteral("result waiting") });
    }

    // The length is worked out anew at each call, so one view model follows a change of service.
    // It is 4 before the test sets a service, and a phone's 12 is cut to 10.
    void codeLengthFollowsService()
    {
        auto viewModel = makeViewModel();
        QCOMPARE(viewModel->codeLength(), 4);
        ServicesConfiguration::shared().currentService = makeCodeService(ServiceType::phone, QString(), 12);
        QCOMPARE(viewModel->codeLength(), 10);
        ServicesConfiguration::shared().currentService = makeCodeService(ServiceType::phone, QString(), 4);
        QCOMPARE(viewModel->codeLength(), 4);
    }

    // Follows one full run: the first value, 60, comes after one second and 0 after 61.
    void countdownRunsOnce()
    {
        CodeCountdown countdown;
        QList<int> shown;
        int finished = 0;
        countdown.onTick = [&shown](int seconds) { shown << seconds; };
        countdown.onFinished = [&finished] { ++finished; };
        countdown.start();
        // Nothing is shown at the start itself or before a full second has passed.
        clock->advance(0.5);
        QVERIFY(shown.isEmpty());
        clock->advance(0.5);
        QCOMPARE(shown, QList<int> { 60 });
        clock->advance(4.0);
        QCOMPARE(shown.last(), 56);
        // A second start keeps one timer: one value a second, from where it was.
        countdown.start();
        clock->advance(1.0);
        // Five values came before the second start, 60 to 56, and one after it. A second timer
        // would have added two, a fresh start would have shown 60 again.
        QCOMPARE(shown.size(), 6);
        QCOMPARE(shown.last(), 55);
        clock->advance(55.0);
        QCOMPARE(shown.last(), 0);
        QCOMPARE(finished, 1);
        QVERIFY(!countdown.isRunning());
        // The value is set back at the end, so the next start() counts from 60 again.
        QCOMPARE(countdown.nextValue(), 60);
        clock->advance(5.0);
        QCOMPARE(shown.last(), 0);
        // 60 down to 0 makes 61 values; the five seconds after the end have added none.
        QCOMPARE(shown.size(), 61);
    }

    // The countdown ends with the inner block while the list lives on. The three seconds after it
    // would add values if the timer went on, and its callback would then run for an object that is
    // gone.
    void countdownStopsWithOwner()
    {
        QList<int> shown;
        {
            CodeCountdown countdown;
            countdown.onTick = [&shown](int seconds) { shown << seconds; };
            countdown.start();
            clock->advance(1.0);
        }
        clock->advance(3.0);
        QCOMPARE(shown, QList<int> { 60 });
    }
};

// The moc output is included after the class because the class is declared in this .cpp and not in
// a header.
QTEST_MAIN(VerifyCodeViewModelTest)
#include "tst_verifycodeviewmodel.moc"
