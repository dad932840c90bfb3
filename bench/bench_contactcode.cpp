// Phone input: from the Continue tap to the code screen shown, against the simulator over
// loopback HTTP with a reply delay of its own. The time the submission was in flight is
// measured in the same run and subtracted: what is left is the kit's own time. The reference,
// in turns with each tap: the same exchange timed bare through the same HTTP client, plus the
// code screen built and pushed straight over the same input screen (the floor of a tap: one
// exchange and one screen). Goal: the tap until the code screen is on top at most 1.3 x that
// reference, the median of the rounds' ratios; a second exchange before the push, or a wait
// on a timer, would add a reply delay or more and show.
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
#include "NimbraPro/scenes/contact/VerifyCodeBuilder.h"
#include "NimbraPro/scenes/contact/VerifyCodeViewController.h"
#include "NimbraPro/scenes/flowstart/SetupParser.h"
#include "NimbraPro/server/RequestLog.h"
#include "simulator/ContactScenarios.h"
#include "simulator/FlowScenarios.h"
#include "simulator/ServiceEndpoints.h"
#include "simulator/Simulator.h"

#include "BenchGoals.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>
#include <algorithm>
#include <vector>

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
constexpr double goalRatio = 1.3;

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

    // The phone input shown in the kit's window, a number typed.
    std::pair<NavigationController *, QPointer<PhoneEmailInputViewController>> openInput()
    {
        auto *navigation = new NavigationController(new ViewController);
        ViewController::presentFromHost(nullptr, navigation, false);
        QPointer<PhoneEmailInputViewController> input
            = static_cast<PhoneEmailInputViewController *>(PhoneEmailInputBuilder::build(navigation, nullptr));
        navigation->pushViewController(input, false);
        pumpUntil([&] { return input && input->appearanceState() == ViewController::AppearanceState::Appeared; });
        input->inputField()->setText(QStringLiteral("7400123456"));
        return { navigation, input };
    }

    static bool codeScreenOnTop(NavigationController *navigation)
    {
        return qobject_cast<VerifyCodeViewController *>(navigation->topViewController());
    }

    // One Continue tap, timed until the code screen is on top and until it has appeared.
    std::optional<Tap> tapContinue()
    {
        const auto [navigation, input] = openInput();
        http.spans.clear();
        QElapsedTimer timer;
        timer.start();
        input->sendCode();
        Tap tap;
        const bool pushed = pumpUntil([navigation] { return codeScreenOnTop(navigation); });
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

    // The code screen built and pushed straight over the same input screen, as the tap's
    // routing pushes it: the screen's share of the reference.
    double pushCodeScreen()
    {
        const auto [navigation, input] = openInput();
        QElapsedTimer timer;
        timer.start();
        navigation->pushViewController(VerifyCodeBuilder::build(navigation, QStringLiteral("+447400123456")), true);
        const bool pushed = pumpUntil([navigation] { return codeScreenOnTop(navigation); });
        const double ms = timer.nsecsElapsed() / 1e6;
        closeKitWindows();
        return pushed ? ms : -1;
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
        std::vector<double> pushed;
        std::vector<double> appeared;
        std::vector<double> submissions;
        std::vector<double> own;
        std::vector<double> bare;
        std::vector<double> screen;
        std::vector<double> reference;
        tapContinue(); // warms the connection and the first layout
        pushCodeScreen();
        for (int round = 0; round < rounds; ++round) {
            const std::optional<Tap> tap = tapContinue();
            QVERIFY(tap);
            pushed.push_back(tap->pushedMs);
            appeared.push_back(tap->appearedMs);
            submissions.push_back(tap->submissionMs);
            own.push_back(tap->pushedMs - tap->submissionMs);
            bare.push_back(bareExchange());
            screen.push_back(pushCodeScreen());
            QVERIFY(screen.back() > 0);
            reference.push_back(bare.back() + screen.back());
        }
        const auto [range, compared, verdict] = Bench::ratioAtMost(pushed, reference, goalRatio);
        qInfo("Continue to code screen (median of %d, reply delay %d ms): on top after %.1f ms, of which "
              "%.1f ms the submission in flight, so the kit's own %.1f ms; appeared after %.1f ms (with the "
              "%.0f ms push transition). Reference: bare exchange %.1f ms plus the code screen pushed straight "
              "%.1f ms; on top %.2f x (%.2f-%.2f) the reference, median of the rounds' ratios (goal at most "
              "%.1f x): %s",
            rounds, replyDelayMs, Bench::medianOf(pushed), Bench::medianOf(submissions), Bench::medianOf(own),
            Bench::medianOf(appeared), ViewController::transitionDuration * 1000, Bench::medianOf(bare),
            Bench::medianOf(screen), range.median, range.low, range.high, goalRatio, Bench::text(verdict));
        QVERIFY2(Bench::met(verdict), "the tap costs more than 1.3 x one exchange and one screen");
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
