// Start of a verification: from the host's public call (Nimbra::nimbraProVerification) to the
// consent screen shown over the first step, against the simulator over loopback HTTP.
//
// Reported apart: the first call of a process (each in a fresh process: the bench runs itself
// again with --first-call) and warm calls (later calls in one process). The time the kit
// waits on the service's replies (every HTTP exchange from send to reply, overlaps counted
// once; the simulator answers in this process, so its own work is inside those spans) is
// measured in the same run and subtracted: what is left is the kit's own time, printed.
// The first call's CPU time (the work the process does; it counts the simulator's answers too,
// which run in this process) is judged against a host's own work timed in the same process
// right after it: reading a JSON document and building, laying out and painting a form of
// widgets from it. A busy machine stretches CPU time as well (shared caches, a slower clock),
// and it stretches both alike. Goal: the first call at most 2x that work, the median of the
// processes' ratios. The CPU time itself is printed beside it. NIMBRA_BENCH_EACH=1 prints every
// warm call and every first call.
#include "NimbraPro/KitState.h"
#include "NimbraPro/Nimbra.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/HttpClient.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/QtHttpClient.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/scenes/flowstart/SetupParser.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "NimbraPro/server/RequestLog.h"
#include "simulator/FlowScenarios.h"
#include "simulator/ServiceEndpoints.h"
#include "simulator/Simulator.h"

#include "BenchGoals.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <ctime>
#include <sys/resource.h>

using namespace NimbraPro;

namespace {

using Bench::closeKitWindows;
using Bench::pumpUntil;

constexpr int firstCallProcesses = Bench::fewestRounds;
constexpr int warmCalls = 15;
constexpr double goalRatio = 2.0;

// Forwards to the Qt client and notes when each exchange was in flight.
class TimedHttpClient final : public HttpClient
{
public:
    HttpTaskHandle send(const HttpRequest &request, Completion completion, UploadProgress uploadProgress) override
    {
        const qint64 start = clock.nsecsElapsed();
        ++inFlight;
        return real.send(
            request,
            [this, start, completion](const HttpResponse &response) {
                --inFlight;
                spans.append({ start, clock.nsecsElapsed() });
                if (completion)
                    completion(response);
            },
            std::move(uploadProgress));
    }

    // Time with at least one exchange in flight, in milliseconds.
    double inFlightMs() const
    {
        QList<std::pair<qint64, qint64>> sorted = spans;
        std::sort(sorted.begin(), sorted.end());
        qint64 total = 0;
        qint64 coveredUntil = std::numeric_limits<qint64>::min();
        for (const auto &[from, to] : sorted) {
            const qint64 start = std::max(from, coveredUntil);
            if (to > start)
                total += to - start;
            coveredUntil = std::max(coveredUntil, to);
        }
        return total / 1e6;
    }

    QElapsedTimer clock;
    QList<std::pair<qint64, qint64>> spans;
    int inFlight = 0;

private:
    QtHttpClient real;
};

struct CallFigures
{
    double totalMs = 0;
    double serviceMs = 0;
    int exchanges = 0;
    double cpuMs = 0;
    long pageFaults = 0;
    double hostWorkCpuMs = 0;
    double kitMs() const { return totalMs - serviceMs; }
};

// The same document in every process, so the host's work is the same in each.
QByteArray hostDocument()
{
    QJsonArray fields;
    for (int i = 0; i < 6000; ++i)
        fields.append(QJsonObject { { "key", QStringLiteral("field_%1").arg(i) },
            { "label", QStringLiteral("Field number %1 of the host's form").arg(i) },
            { "value", QStringLiteral("value %1").arg(i * 7919) }, { "required", i % 3 == 0 } });
    return QJsonDocument(QJsonObject { { "fields", fields } }).toJson(QJsonDocument::Compact);
}

// What a host does itself: reads the document and builds, lays out and paints a form of its
// first fields. The main thread's CPU time.
double hostWorkCpuMs(const QByteArray &document)
{
    const double start = Bench::threadCpuMs();
    const QJsonArray fields = QJsonDocument::fromJson(document).object().value("fields").toArray();
    QWidget form;
    auto *layout = new QFormLayout(&form);
    int count = 0;
    for (const QJsonValue &field : fields) {
        const QJsonObject object = field.toObject();
        if (count++ < 150) {
            auto *edit = new QLineEdit(object.value("value").toString());
            edit->setObjectName(object.value("key").toString());
            layout->addRow(new QLabel(object.value("label").toString()), edit);
        }
    }
    form.resize(form.sizeHint());
    QImage canvas(form.size(), QImage::Format_ARGB32_Premultiplied);
    form.render(&canvas);
    return Bench::threadCpuMs() - start;
}

double cpuMsNow(long *minorFaults)
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    *minorFaults = usage.ru_minflt;
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3
        + usage.ru_stime.tv_usec / 1e3;
}

bool consentShown()
{
    auto *loading = dataLoadingViewController.data();
    NavigationController *navigation = loading ? loading->navigationController() : nullptr;
    auto *consent
        = navigation ? qobject_cast<UserConsentTakingViewController *>(navigation->presentedViewController()) : nullptr;
    return consent && consent->appearanceState() == ViewController::AppearanceState::Appeared;
}

// The simulator playing the realistic flow start, every host of the kit pointed at it.
class Service
{
public:
    bool start(QString *error)
    {
        if (!simulator.start(0, error))
            return false;
        endpoints = std::make_unique<Sim::ServiceEndpoints>(simulator);
        if (!Sim::FlowScenarios::useRealisticSetup(*endpoints, error))
            return false;
        endpoints->setCredentials(QStringLiteral("bench-client"), QStringLiteral("bench-secret"), QString());
        ServiceSettings &settings = ServiceSettings::shared();
        const QString host = simulator.baseUrl().toString(QUrl::StripTrailingSlash);
        for (const char *key : { ServiceSettings::ApiHost, ServiceSettings::AppHost, ServiceSettings::ApiHostUS,
                 ServiceSettings::AppHostUS, ServiceSettings::AppSdkHost, ServiceSettings::QuestionnaireHost,
                 ServiceSettings::ErrorReportHost })
            settings.setValue(QLatin1String(key), host);
        settings.setValue(QLatin1String(ServiceSettings::LogTokenText), QStringLiteral("sim-token-text16"));
        UserDefaults::standard().setFilePath(defaultsDir.filePath("defaults.ini"));
        Reachability::install(&reachability);
        HttpClient::install(&http);
        return true;
    }

    ~Service()
    {
        closeKitWindows();
        HttpClient::install(nullptr);
        Reachability::install(nullptr);
        UserDefaults::standard().setFilePath(QString());
    }

    // One host call, timed until the consent screen is shown.
    std::optional<CallFigures> call()
    {
        resetKit();
        RequestLog::shared().setTransport([](const QJsonObject &) {}); // no logs socket here
        http.spans.clear();
        http.clock.start();
        Nimbra nimbra;
        QWidget host;
        long faultsBefore = 0;
        const double cpuBefore = cpuMsNow(&faultsBefore);
        QElapsedTimer timer;
        timer.start();
        nimbra.nimbraProVerification({ { "reference", "bench-reference" }, { "country", "GB" }, { "language", "EN" },
                                         { "document", QVariantMap {} }, { "face", QVariantMap {} } },
            { { "auth_type", "basic_auth" }, { "client_id", "bench-client" }, { "secret_key", "bench-secret" } }, &host,
            std::nullopt, [](const QVariantMap &) {});
        if (!pumpUntil(consentShown))
            return std::nullopt;
        CallFigures figures;
        figures.totalMs = timer.nsecsElapsed() / 1e6;
        long faultsAfter = 0;
        figures.cpuMs = cpuMsNow(&faultsAfter) - cpuBefore;
        figures.pageFaults = faultsAfter - faultsBefore;
        figures.serviceMs = http.inFlightMs();
        figures.exchanges = int(http.spans.size());
        closeKitWindows();
        // What the closed kit still has in flight ends here, not inside the next call.
        pumpUntil([this] { return http.inFlight == 0; }, 5000);
        return figures;
    }

private:
    Sim::Simulator simulator;
    std::unique_ptr<Sim::ServiceEndpoints> endpoints;
    FakeReachability reachability { true };
    TimedHttpClient http;
    QTemporaryDir defaultsDir;
};

template<typename Value> double median(QList<CallFigures> calls, Value value)
{
    QList<double> values;
    for (const CallFigures &call : calls)
        values.append(value(call));
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void printCalls(const char *what, const QList<CallFigures> &calls)
{
    qInfo("%s (median of %lld): %.1f ms to consent, of which %.1f ms waiting on %d service replies; "
          "kit's own %.1f ms (CPU %.1f ms, %ld minor page faults)",
        what, qlonglong(calls.size()), median(calls, [](const CallFigures &c) { return c.totalMs; }),
        median(calls, [](const CallFigures &c) { return c.serviceMs; }), calls.first().exchanges,
        median(calls, [](const CallFigures &c) { return c.kitMs(); }),
        median(calls, [](const CallFigures &c) { return c.cpuMs; }),
        long(median(calls, [](const CallFigures &c) { return double(c.pageFaults); })));
}

int firstCallChild()
{
    Service service;
    QString error;
    if (!service.start(&error)) {
        qCritical("%s", qPrintable(error));
        return 1;
    }
    const QByteArray document = hostDocument();
    std::optional<CallFigures> figures = service.call();
    if (!figures)
        return 2;
    // After the call, not before: run first, it would warm what the first call pays for (the
    // style, the fonts).
    figures->hostWorkCpuMs = hostWorkCpuMs(document);
    const QJsonObject result { { "totalMs", figures->totalMs }, { "serviceMs", figures->serviceMs },
        { "exchanges", figures->exchanges }, { "cpuMs", figures->cpuMs }, { "pageFaults", double(figures->pageFaults) },
        { "hostWorkCpuMs", figures->hostWorkCpuMs } };
    QTextStream(stdout) << QJsonDocument(result).toJson(QJsonDocument::Compact) << '\n';
    return 0;
}

} // namespace

class FlowStartBenchmark : public QObject
{
    Q_OBJECT

private slots:
    // Each first call in a process of its own.
    void firstCallOfAProcess()
    {
        QList<CallFigures> calls;
        for (int process = 0; process < firstCallProcesses; ++process) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--first-call") });
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitCode(), 0);
            const QJsonObject result = QJsonDocument::fromJson(child.readAllStandardOutput().trimmed()).object();
            CallFigures figures;
            figures.totalMs = result.value("totalMs").toDouble();
            figures.serviceMs = result.value("serviceMs").toDouble();
            figures.exchanges = result.value("exchanges").toInt();
            figures.cpuMs = result.value("cpuMs").toDouble();
            figures.pageFaults = long(result.value("pageFaults").toDouble());
            figures.hostWorkCpuMs = result.value("hostWorkCpuMs").toDouble();
            QVERIFY(figures.hostWorkCpuMs > 0);
            if (qEnvironmentVariableIsSet("NIMBRA_BENCH_EACH"))
                qInfo("process %d: first call CPU %.1f ms, host's work CPU %.1f ms", process, figures.cpuMs,
                    figures.hostWorkCpuMs);
            calls.append(figures);
        }
        printCalls("first call of a process", calls);
        std::vector<double> cpu, hostWork;
        for (const CallFigures &call : std::as_const(calls)) {
            cpu.push_back(call.cpuMs);
            hostWork.push_back(call.hostWorkCpuMs);
        }
        const std::vector<double> ratios = Bench::perRound(cpu, hostWork);
        const Bench::MedianRange cpuRange = Bench::medianRange(cpu);
        const Bench::MedianRange hostRange = Bench::medianRange(hostWork);
        const Bench::MedianRange range = Bench::medianRange(ratios);
        const Bench::Verdict verdict = Bench::medianAtMost(ratios, goalRatio);
        qInfo("CPU time of the first call %.1f ms (%.1f to %.1f), of the host's JSON and form right after it %.1f ms "
              "(%.1f to %.1f), medians of %lld processes",
            cpuRange.median, cpuRange.low, cpuRange.high, hostRange.median, hostRange.low, hostRange.high,
            qlonglong(calls.size()));
        qInfo("first call against the host's work %.2fx, median of the processes' (%.2f to %.2f); goal at most %.1fx: "
              "%s",
            range.median, range.low, range.high, goalRatio, Bench::text(verdict));
        QVERIFY2(Bench::met(verdict), "the first call takes more CPU time than its goal against the host's own work");
    }

    // Later calls in one process, after one call that is not counted.
    void warmCalls()
    {
        Service service;
        QString error;
        QVERIFY2(service.start(&error), qPrintable(error));
        QList<CallFigures> calls;
        for (int call = 0; call <= ::warmCalls; ++call) {
            const std::optional<CallFigures> figures = service.call();
            QVERIFY(figures);
            if (qEnvironmentVariableIsSet("NIMBRA_BENCH_EACH"))
                qInfo("call %d: %.1f ms, service %.1f ms, CPU %.1f ms", call, figures->totalMs, figures->serviceMs,
                    figures->cpuMs);
            if (call > 0)
                calls.append(*figures);
        }
        printCalls("warm calls", calls);
    }

    // The set-up reply as the HTTP client hands it over, spread over the configuration.
    void parseLargeSetup()
    {
        const QVariantMap reply
            = Sim::FlowScenarios::setupReply(Sim::FlowScenarios::largeSetup(200, 2000)).toVariantMap();
        resetKit();
        QBENCHMARK
        {
            const std::optional<SetupParser::SetupParts> parts = SetupParser::applyServicesPart(reply);
            QVERIFY(parts);
            QVERIFY(SetupParser::applyListsPart(*parts));
        }
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--first-call")))
        return firstCallChild();
    FlowStartBenchmark bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_flowstart.moc"
