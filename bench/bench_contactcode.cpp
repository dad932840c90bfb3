// Phone input: from the Continue tap to the code screen shown, against the simulator over
// loopback HTTP with a reply delay of its own. The time the submission was in flight is
// measured in the same run and subtracted: what is left is the kit's own time. As a reference
// the same exchange is timed bare through the same HTTP client, in the same run.
#include "NimbraPro/KitState.h"
#include "NimbraPro/SceneBuilders.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/HttpClient.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/QtHttpClient.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputBuilder.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputViewController.h"
#include "NimbraPro/scenes/contact/VerifyCodeViewController.h"
#include "NimbraPro/scenes/flowstart/SetupParser.h"
#include "NimbraPro/server/RequestLog.h"
#include "simulator/ContactScenarios.h"
#include "simulator/FlowScenarios.h"
#include "simulator/ServiceEndpoints.h"
#include "simulator/Simulator.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>
#include <algorithm>

using namespace NimbraPro;

namespace {

using Bench::closeKitWindows;

// Short windows: the code screen's replies come over loopback.
bool pumpUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    return Bench::pumpUntil(condition, timeoutMs, 2);
}

constexpr int rounds = 25;
constexpr int replyDelayMs = 40;

// Forwards to the Qt client and notes how long each exchange was in flight.
class TimedHttpClient final : public HttpClient
{
public:
    HttpTaskHandle send(const HttpRequest &request, Completion completion, UploadProgress uploadProgress) override
    {
        QElapsedTimer started;
        started.start();
        const QString path = request.url.path();
        return real.send(
            request,
            [this, started, path, completion](const HttpResponse &response) {
                spans.append({ path, started.nsecsElapsed() / 1e6 });
                if (completion)
                    completion(response);
            },
            std::move(uploadProgress));
    }

    QList<std::pair<QString, double>> spans;

    double spanOf(const QString &path) const
    {
        for (const auto &[sent, ms] : spans) {
            if (sent == path)
                return ms;
        }
        return 0;
    }

private:
    QtHttpClient real;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

class ContactCodeBenchmark : public QObject
{
    Q_OBJECT

private:
    Sim::Simulator simulator;
    std::unique_ptr<Sim::ServiceEndpoints> endpoints;
    FakeReachability reachability { true };
    TimedHttpClient http;

    void useSimulator()
    {
        ServiceSettings &settings = ServiceSettings::shared();
        const QString host = simulator.baseUrl().toString(QUrl::StripTrailingSlash);
        for (const char *key : { ServiceSettings::ApiHost, ServiceSettings::AppHost, ServiceSettings::AppSdkHost })
            settings.setValue(QLatin1String(key), host);
        resetKit();
        RequestLog::shared().setTransport([](const QJsonObject &) {});
        const QVariantMap reply = Sim::FlowScenarios::setupReply(
            Sim::ContactScenarios::contactSetup(Sim::ContactScenarios::Kind::Phone, QString(), 6))
                                      .toVariantMap();
        const std::optional<SetupParser::SetupParts> parts = SetupParser::applyServicesPart(reply);
        QVERIFY(parts && SetupParser::applyListsPart(*parts));
        removeConsentScreenEnabled = true;
        encryptedId = QStringLiteral("enc-bench");
    }

    struct Tap
    {
        double pushedMs = 0; // the code screen loaded and on top
        double appearedMs = 0; // its push transition over
        double submissionMs = 0; // the submission in flight
    };

    // One Continue tap, timed until the code screen is on top and until it has appeared.
    std::optional<Tap> tapContinue()
    {
        auto *navigation = new NavigationController(new ViewController);
        ViewController::presentFromHost(nullptr, navigation, false);
        QPointer<PhoneEmailInputViewController> input
            = static_cast<PhoneEmailInputViewController *>(PhoneEmailInputBuilder::build(navigation, nullptr));
        navigation->pushViewController(input, false);
        pumpUntil([&] { return input && input->appearanceState() == ViewController::AppearanceState::Appeared; });
        input->inputField()->setText(QStringLiteral("7400123456"));
        http.spans.clear();
        QElapsedTimer timer;
        timer.start();
        input->sendCode();
        Tap tap;
        const bool pushed = pumpUntil(
            [navigation] { return qobject_cast<VerifyCodeViewController *>(navigation->topViewController()); });
        tap.pushedMs = timer.nsecsElapsed() / 1e6;
        const bool shown = pushed && pumpUntil([navigation] {
            auto *code = qobject_cast<VerifyCodeViewController *>(navigation->topViewController());
            return code && code->appearanceState() == ViewController::AppearanceState::Appeared;
        });
        tap.appearedMs = timer.nsecsElapsed() / 1e6;
        tap.submissionMs = http.spanOf(QStringLiteral("/"));
        closeKitWindows();
        if (!shown || tap.submissionMs <= 0)
            return std::nullopt;
        return tap;
    }

    // The same exchange bare: the reference.
    double bareExchange()
    {
        HttpRequest request;
        request.method = "POST";
        request.url = simulator.url(QStringLiteral("/"));
        request.headers = { { "Content-Type", "application/json" } };
        request.body = R"({"request_id": "enc-bench", "phone": {"phone_number": "+447400123456"}})";
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        http.send(request, [&done](const HttpResponse &) { done = true; }, {});
        pumpUntil([&done] { return done; });
        return timer.nsecsElapsed() / 1e6;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(simulator.start(0, &error), qPrintable(error));
        endpoints = std::make_unique<Sim::ServiceEndpoints>(simulator);
        endpoints->setHandler(Sim::ServiceEndpoints::Endpoint::ApiRoot, [](const Sim::Request &) {
            Sim::Reply reply = Sim::Reply::json(
                200, QJsonDocument(QJsonObject { { "error", false }, { "message", "Verification code sent" } }));
            reply.delayMs = replyDelayMs;
            return reply;
        });
        Reachability::install(&reachability);
        HttpClient::install(&http);
        SceneBuilders::installAsDefaults();
    }

    void cleanupTestCase()
    {
        closeKitWindows();
        HttpClient::install(nullptr);
        Reachability::install(nullptr);
    }

    void continueToCodeScreen()
    {
        useSimulator();
        QList<double> pushed;
        QList<double> appeared;
        QList<double> submissions;
        QList<double> own;
        QList<double> bare;
        tapContinue(); // warms the connection and the first layout
        for (int round = 0; round < rounds; ++round) {
            const std::optional<Tap> tap = tapContinue();
            QVERIFY(tap);
            pushed << tap->pushedMs;
            appeared << tap->appearedMs;
            submissions << tap->submissionMs;
            own << tap->pushedMs - tap->submissionMs;
            bare << bareExchange();
        }
        const double reference = median(bare);
        qInfo("Continue to code screen (median of %d, reply delay %d ms): on top after %.1f ms, of which "
              "%.1f ms the submission in flight, so the kit's own %.1f ms; appeared after %.1f ms (with the "
              "%.0f ms push transition). Bare exchange (reference) %.1f ms; on top / reference %.2f",
            rounds, replyDelayMs, median(pushed), median(submissions), median(own), median(appeared),
            ViewController::transitionDuration * 1000, reference, median(pushed) / reference);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ContactCodeBenchmark benchmark;
    return QTest::qExec(&benchmark, argc, argv);
}

#include "bench_contactcode.moc"
