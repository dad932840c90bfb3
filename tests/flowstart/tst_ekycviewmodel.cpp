/*
 * Checks the web flow's view model with a real router on a fixture's navigation stack, but without
 * a screen. A Flow fills the service list and globals, creates the view model and records what it
 * sends through its output closure. Tests then call start() for the page address or
 * goToNextService() for the end of the web part, and advance the virtual clock to let replies and
 * repeats happen. What is checked is the recorded outputs, the requests made, the shared
 * completion data and the scenes opened.
 */
#include "core/RoutingFixture.h"

#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/scenes/flowstart/EKYCViewModelImpl.h"
#include "NimbraPro/server/PollingManager.h"

#include <QJsonDocument>
#include <QTest>

using namespace NimbraPro;

// The web flow's logic without its screen: the page address, the end of the web flow and the
// final answer when it was the only service, with its re-asking on the virtual clock.
class EKYCViewModelTest : public QObject
{
    Q_OBJECT

private:
    // The output closure captures this object, so a Flow has to stay where it was constructed.
    struct Flow
    {
        RoutingFixture fixture;
        std::unique_ptr<EKYCViewModelImpl> viewModel;
        QList<EKYCOutput> outputs;

        // As the only service the web flow must find the final answer itself; with a face service
        // before it, the result scene takes over. The web flow is last and current in both cases.
        explicit Flow(int services = 1)
        {
            std::vector<ServiceModelPtr> list;
            if (services > 1)
                list.push_back(RoutingFixture::service(ServiceType::face));
            list.push_back(RoutingFixture::service(ServiceType::EKYC));
            RoutingFixture::setServices(list, int(list.size()) - 1);
            requestReference = QStringLiteral("host-ref");
            encryptedId = QStringLiteral("enc-7");
            // The view model owns its router, and the router works on the fixture's navigation
            // stack.
            viewModel = std::make_unique<EKYCViewModelImpl>(std::make_unique<EKYCRouter>(fixture.navigation));
            viewModel->output = [this](const EKYCOutput &output) { outputs.append(output); };
        }

        // Counts the recorded outputs that hold the given alternative, so a test can demand
        // exactly one or none.
        template<typename Case> int count() const
        {
            return int(std::count_if(outputs.begin(), outputs.end(),
                [](const EKYCOutput &output) { return std::holds_alternative<Case>(output); }));
        }
    };

    // The content type says JSON whatever the text is. Rows that pass HTML therefore test how the
    // body is parsed, not how the header is read.
    static HttpResponse json(const QByteArray &text, int status = 200)
    {
        return HttpResponse::reply(status, text, { { "Content-Type", "application/json" } });
    }

private slots:
    // Plain http passes for the loopback address only; the same scheme on web.example.com is
    // refused. The query of the https row must survive, since the whole address is compared.
    void pageAddress_data()
    {
        // clang-format off
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<bool>("shown");
        QTest::newRow("https") << "https://web.example.com/verify/enc-7?lang=en" << true;
        QTest::newRow("loopback http") << "http://127.0.0.1:4100/verify" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("plain http") << "http://web.example.com/verify" << false;
        QTest::newRow("local file") << "file:///tmp/page.html" << false;
        QTest::newRow("no address") << "not a url at all" << false;
        // clang-format on
    }

    void pageAddress()
    {
        QFETCH(QString, redirect);
        QFETCH(bool, shown);
        Flow flow;
        // start() reads this global, so it has to be set before the call.
        ekycRedirect = redirect;
        flow.viewModel->start();
        // One output either way: a refused address gives a failure and no content beside it.
        QCOMPARE(flow.outputs.size(), 1);
        if (shown) {
            QVERIFY(std::holds_alternative<EKYCShowContent>(flow.outputs.first()));
            QCOMPARE(std::get<EKYCShowContent>(flow.outputs.first()).url, QUrl(redirect));
        } else {
            // Refused: the screen is given back with the standard alert.
            QVERIFY(std::holds_alternative<EKYCShowFailure>(flow.outputs.first()));
        }
        // The record is written once per start, for refused addresses too.
        const QList<QJsonObject> records = RoutingFixture::logRecords("KQMOB81");
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first()["screen_name"].toString(), QString("EKYC Screen"));
    }

    void pollingStopsWhenOnlyService_data()
    {
        QTest::addColumn<int>("services");
        QTest::addColumn<bool>("polling");
        QTest::newRow("only service") << 1 << false;
        QTest::newRow("last of two") << 2 << true;
    }

    // Polling is started by hand, then start() decides: it stops when the web flow is the only
    // service and goes on when another came before it.
    void pollingStopsWhenOnlyService()
    {
        QFETCH(int, services);
        QFETCH(bool, polling);
        Flow flow(services);
        PollingManager::shared().startPolling(10);
        QVERIFY(PollingManager::shared().isPollingStart);
        flow.viewModel->start();
        QCOMPARE(PollingManager::shared().isPollingStart, polling);
        // The timer has to go together with the flag, so a stopped manager keeps no timer behind.
        QCOMPARE(PollingManager::shared().apiPollingTimer != nullptr, polling);
        // The manager is shared between tests, so polling is ended here for the row that left it
        // running.
        PollingManager::shared().stopPolling();
    }

    // An empty path means that no request is expected and the payload is put together locally.
    // Without results to show, or without a secret, nothing is asked; a path names the one request
    // that must be made.
    void onlyServiceCompletion_data()
    {
        // clang-format off
        QTest::addColumn<bool>("showResults");
        QTest::addColumn<QString>("hostId");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("client");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("payload");
        // A secret brings event, message and reference into the payload, while the token row below
        // gets the reference alone.
        QTest::newRow("no results, secret") << false << "" << "s-1" << "c-1" << false << QByteArray() << ""
            << QByteArray(R"({"event":"request.received","message":"Received","reference":"host-ref"})");
        QTest::newRow("no results, token") << false << "" << "" << "c-1" << false << QByteArray() << ""
            << QByteArray(R"({"reference":"host-ref"})");
        // The host id only selects this way of asking: the path ends in enc-7, the current
        // encryptedId, and not in enc-host. The status found inside data becomes the event of the
        // payload.
        QTest::newRow("results, host id") << true << "enc-host" << "s-1" << "c-1" << false
            << QByteArray(R"({"error":false,"data":{"status":"verification.accepted"}})")
            << "/api/v2/verification/status/enc-7" << QByteArray(R"({"event":"verification.accepted"})");
        // Without a host id the request status is asked for, and its reply is handed on unchanged.
        QTest::newRow("results, request status") << true << "" << "s-1" << "c-1" << false
            << QByteArray(R"({"event":"verification.declined","reference":"host-ref"})")
            << "/sdk/request/status" << QByteArray(R"({"event":"verification.declined","reference":"host-ref"})");
        // In the demo app the event is lifted out and the complete reply is placed under body, so
        // the event appears twice.
        QTest::newRow("results, demo app") << true << "" << "s-1" << "c-1" << true
            << QByteArray(R"({"event":"request.pending"})") << "/sdk/request/status"
            << QByteArray(R"({"event":"request.pending","body":{"event":"request.pending"}})");
        QTest::newRow("results, token") << true << "" << "" << "c-1" << false << QByteArray() << ""
            << QByteArray(R"({"reference":"host-ref"})");
        // clang-format on
    }

    void onlyServiceCompletion()
    {
        QFETCH(bool, showResults);
        QFETCH(QString, hostId);
        QFETCH(QString, secret);
        QFETCH(QString, client);
        QFETCH(bool, demo);
        QFETCH(QByteArray, reply);
        QFETCH(QString, path);
        QFETCH(QByteArray, payload);

        Flow flow;
        // Phrase 211 supplies the message text that the first row expects.
        PhraseManager::shared().loadPhrases({ QVariantMap { { "phrase_id", "211" }, { "translation", "Received" } } });
        NimbraPro::showResults = showResults;
        // The empty text in a row stands for a host id that was not given, which the code keeps
        // apart from an empty one.
        hostEncryptedId = hostId.isEmpty() ? std::nullopt : std::optional(hostId);
        secretKey = secret;
        clientId = client;
        isDemoApp = demo;
        if (!reply.isEmpty())
            flow.fixture.http.enqueue(json(reply));

        // The end of the web part is called directly; start() is not needed for it.
        flow.viewModel->goToNextService();
        flow.fixture.advance(0.1);
        if (!path.isEmpty()) {
            QCOMPARE(flow.fixture.http.requestCount(), 1);
            QCOMPARE(flow.fixture.http.lastRequest().url.path(), path);
            if (path == "/sdk/request/status") {
                // The reference is the whole body of the request, so any extra field would fail
                // here.
                QCOMPARE(QJsonDocument::fromJson(flow.fixture.http.lastRequest().body).object(),
                    QJsonObject({ { "reference", "host-ref" } }));
                // The request-status answer goes on 0.4 s after it came.
                QCOMPARE(flow.count<EKYCProceedAfterDataReceived>(), 0);
                // The reply came within the first 0.1 s, so another 0.4 s is enough to complete
                // the delay.
                flow.fixture.advance(0.4);
            }
        } else {
            QCOMPARE(flow.fixture.http.requestCount(), 0);
        }
        QCOMPARE(flow.count<EKYCProceedAfterDataReceived>(), 1);
        // Compared as JSON objects, so the order of the keys does not matter.
        QCOMPARE(QJsonObject::fromVariantMap(CompletionConfiguration::shared().completionDictionaryData),
            QJsonDocument::fromJson(payload).object());
        // The only service is complete; no scene was opened.
        QVERIFY(ServicesConfiguration::shared().allServices.front()->isVerificationComplete);
        QVERIFY(flow.fixture.builders.built.isEmpty());
    }

    // With a service before it, the web flow asks nothing itself. It opens the result scene, which
    // is told to wait for the status.
    void lastOfSeveralPresentsTheResult()
    {
        Flow flow(2);
        flow.viewModel->goToNextService();
        flow.fixture.advance(0.1);
        QCOMPARE(flow.fixture.builders.scenes(), QStringList { "Result" });
        QCOMPARE(flow.fixture.builders.built.first().arguments.value("isWaitForStatus").toBool(), true);
        QCOMPARE(flow.fixture.builders.built.first().arguments.value("status").toBool(), false);
        // The scene is presented over the stack, not pushed onto it.
        QCOMPARE(
            flow.fixture.navigation->presentedViewController(), flow.fixture.builders.built.first().controller.data());
        // The optional tells an explicit false from an argument that was never passed.
        QCOMPARE(flow.fixture.builders.built.first().animated(), std::optional<bool>(false));
        QCOMPARE(flow.fixture.http.requestCount(), 0);
    }

    // Status replies that carry no outcome are asked again 1 s later, for two minutes at most.
    void statusAskedAgain_data()
    {
        // clang-format off
        QTest::addColumn<QString>("hostId");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::newRow("error true with a status") << "enc-host" << QByteArray(R"({"error":true,"data":{"status":"verification.accepted"}})") << 200;
        QTest::newRow("no status") << "enc-host" << QByteArray(R"({"error":false,"data":{}})") << 200;
        QTest::newRow("a list") << "enc-host" << QByteArray(R"([1,2])") << 200;
        QTest::newRow("no JSON") << "enc-host" << QByteArray("<html>busy</html>") << 200;
        QTest::newRow("request status, a list") << "" << QByteArray(R"([{"event":"x"}])") << 200;
        QTest::newRow("request status, no JSON") << "" << QByteArray("<html>busy</html>") << 200;
        QTest::newRow("request status, server error") << "" << QByteArray("oops") << 500;
        // clang-format on
    }

    void statusAskedAgain()
    {
        QFETCH(QString, hostId);
        QFETCH(QByteArray, reply);
        QFETCH(int, status);

        Flow flow;
        NimbraPro::showResults = true;
        hostEncryptedId = hostId.isEmpty() ? std::nullopt : std::optional(hostId);
        secretKey = QStringLiteral("s-1");
        clientId = QStringLiteral("c-1");
        // Every request gets the same reply, so the asking can end only through the time limit.
        flow.fixture.http.setResponder([reply, status](const HttpRequest &) { return json(reply, status); });

        flow.viewModel->goToNextService();
        flow.fixture.advance(0.1);
        QCOMPARE(flow.fixture.http.requestCount(), 1);
        // Now at 0.9 s, still inside the one-second pause. The next step reaches 1.1 s and brings
        // the second request, and 2.1 s brings the third.
        flow.fixture.advance(0.8);
        QCOMPARE(flow.fixture.http.requestCount(), 1); // not at once
        flow.fixture.advance(0.2);
        QCOMPARE(flow.fixture.http.requestCount(), 2);
        flow.fixture.advance(1.0);
        QCOMPARE(flow.fixture.http.requestCount(), 3);
        QCOMPARE(flow.count<EKYCProceedAfterDataReceived>(), 0);
        QCOMPARE(flow.count<EKYCShowFailure>(), 0);

        // Two minutes after the first failure the asking stops and the failure is shown.
        for (int second = 0; second < 125; ++second)
            flow.fixture.advance(1.0);
        const int asked = flow.fixture.http.requestCount();
        // One request a second for two minutes makes about 120; the range leaves room for the time
        // that replies take.
        QVERIFY2(asked >= 110 && asked <= 125, qPrintable(QString::number(asked)));
        QCOMPARE(flow.count<EKYCShowFailure>(), 1);
        flow.fixture.advance(10);
        // Ten more seconds without a request show that the asking has ended for good, not just
        // paused.
        QCOMPARE(flow.fixture.http.requestCount(), asked);
        QCOMPARE(flow.count<EKYCProceedAfterDataReceived>(), 0);
    }

    // The error field arrives as text here: "1" counts as an error and "false" as none. The
    // accepted status in the first reply is therefore passed over, and the declined one from the
    // second reply, a second later, is stored.
    void answerAfterFailuresEndsTheFlow()
    {
        Flow flow;
        NimbraPro::showResults = true;
        hostEncryptedId = QStringLiteral("enc-host");
        flow.fixture.http.enqueue(json(R"({"error":"1","data":{"status":"verification.accepted"}})"));
        flow.fixture.http.enqueue(json(R"({"error":"false","data":{"status":"verification.declined"}})"));
        flow.viewModel->goToNextService();
        flow.fixture.advance(0.1);
        flow.fixture.advance(1.0);
        QCOMPARE(flow.fixture.http.requestCount(), 2);
        QCOMPARE(flow.count<EKYCProceedAfterDataReceived>(), 1);
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData,
            QVariantMap({ { "event", "verification.declined" } }));
    }

    void askingStopsWithTheScreen()
    {
        Flow flow;
        NimbraPro::showResults = true;
        hostEncryptedId = QStringLiteral("enc-host");
        flow.fixture.http.setResponder([](const HttpRequest &) { return json(R"({"error":false,"data":{}})"); });
        flow.viewModel->goToNextService();
        flow.fixture.advance(0.1);
        QCOMPARE(flow.fixture.http.requestCount(), 1);
        // Destroyed while the next request is still waiting for its second to pass. In the 5 s
        // that follow several more would have gone out, so the unchanged count shows that the
        // repeat ends with the view model.
        flow.viewModel.reset();
        flow.fixture.advance(5);
        QCOMPARE(flow.fixture.http.requestCount(), 1);
    }
};

QTEST_MAIN(EKYCViewModelTest)
#include "tst_ekycviewmodel.moc"
