// Start of a verification: from the host's call to the consent screen shown against the
// simulator, and the reading of a large set-up.
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/StoredRequestObject.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenBuilder.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewController.h"
#include "NimbraPro/scenes/flowstart/LanguageClickDelegate.h"
#include "NimbraPro/scenes/flowstart/SetupParser.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingBuilder.h"
#include "NimbraPro/scenes/flowstart/VerificationTeardown.h"
#include "NimbraPro/server/RequestLog.h"

#include "NimbraPro/server/SocketHelper.h"
#include "simulator/FlowScenarios.h"
#include "simulator/ServiceEndpoints.h"
#include "simulator/Simulator.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace NimbraPro;

namespace {

// Stands in for the first step, which presents the consent screen over itself and hears its answer.
class ConsentPresenter : public LanguageClickDelegate
{
public:
    void languageButtonClicked() override { }
    void consentCancelled() override { }
    void consentAccepted() override { }
};

bool pumpUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void closeKitWindows()
{
    while (ViewController *root = ViewController::kitWindowRootViewController())
        delete root;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class FlowStartBenchmark : public QObject
{
    Q_OBJECT

private:
    Sim::Simulator simulator;
    std::unique_ptr<Sim::ServiceEndpoints> endpoints;
    FakeReachability reachability { true };
    QTemporaryDir defaultsDir;

    // The host's call as the public entry makes it: settings, request and credentials.
    void prepareStart()
    {
        resetKit();
        resetEntryGlobals();
        applyAppSettings({});
        clientId = QStringLiteral("bench-client");
        secretKey = QStringLiteral("bench-secret");
        requestReference = QStringLiteral("bench-reference");
        storedRequestObject
            = { { "reference", requestReference }, { "document", QVariantMap {} }, { "face", QVariantMap {} } };
        SocketHelper::shared();
        RequestLog::shared().setTransport([](const QJsonObject &) {});
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(simulator.start(0, &error), qPrintable(error));
        endpoints = std::make_unique<Sim::ServiceEndpoints>(simulator);
        QVERIFY2(Sim::FlowScenarios::useRealisticSetup(*endpoints, &error), qPrintable(error));
        ServiceSettings &settings = ServiceSettings::shared();
        const QString host = simulator.baseUrl().toString(QUrl::StripTrailingSlash);
        for (const char *key :
            { ServiceSettings::ApiHost, ServiceSettings::AppHost, ServiceSettings::QuestionnaireHost })
            settings.setValue(QLatin1String(key), host);
        Reachability::install(&reachability);
        UserDefaults::standard().setFilePath(defaultsDir.filePath("defaults.ini"));
    }

    void cleanupTestCase()
    {
        closeKitWindows();
        Reachability::install(nullptr);
        UserDefaults::standard().setFilePath(QString());
    }

    // Builder call → creation → set-up → first step pushed → consent screen on show. One
    // warm-up run, then the median of the measured runs.
    void startToConsentShown()
    {
        constexpr int runs = 15;
        ConsentPresenter presenter;
        QList<double> total;
        QList<double> toFirstStep;
        for (int run = 0; run <= runs; ++run) {
            prepareStart();
            QElapsedTimer timer;
            timer.start();
            QPointer<DataLoadingScreenViewController> screen
                = DataLoadingScreenBuilder::build(nullptr, [](const QVariantMap &) {});
            QVERIFY(screen);
            QPointer<NavigationController> navigation = screen->navigationController();
            QVERIFY(pumpUntil([&] { return navigation && navigation->viewControllers().size() == 2; }));
            const double routed = timer.nsecsElapsed() / 1e6;
            QPointer<ViewController> consent = UserConsentTakingBuilder::presentIfDue(navigation, &presenter);
            QVERIFY(consent);
            QVERIFY(pumpUntil(
                [&] { return consent && consent->appearanceState() == ViewController::AppearanceState::Appeared; }));
            const double shown = timer.nsecsElapsed() / 1e6;
            closeKitWindows();
            if (run == 0)
                continue;
            total.append(shown);
            toFirstStep.append(routed);
        }
        std::sort(total.begin(), total.end());
        std::sort(toFirstStep.begin(), toFirstStep.end());
        qInfo("start to consent shown: median %.2f ms (fastest %.2f, slowest %.2f) over %d runs; "
              "of which start to first step routed: median %.2f ms",
            total.at(runs / 2), total.first(), total.last(), runs, toFirstStep.at(runs / 2));
        QTest::setBenchmarkResult(total.at(runs / 2), QTest::WalltimeMilliseconds);
    }

    // The set-up reply as the HTTP client hands it over, spread over the configuration.
    void parseLargeSetup()
    {
        const QVariantMap reply
            = Sim::FlowScenarios::setupReply(Sim::FlowScenarios::largeSetup(200, 2000)).toVariantMap();
        prepareStart();
        QBENCHMARK
        {
            const std::optional<SetupParser::SetupParts> parts = SetupParser::applyServicesPart(reply);
            QVERIFY(parts);
            QVERIFY(SetupParser::applyListsPart(*parts));
        }
    }

    // The same from the reply's bytes.
    void decodeAndParseLargeSetup()
    {
        const QByteArray body
            = QJsonDocument(Sim::FlowScenarios::setupReply(Sim::FlowScenarios::largeSetup(200, 2000))).toJson();
        prepareStart();
        QBENCHMARK
        {
            const QVariantMap reply = QJsonDocument::fromJson(body).object().toVariantMap();
            const std::optional<SetupParser::SetupParts> parts = SetupParser::applyServicesPart(reply);
            QVERIFY(parts);
            QVERIFY(SetupParser::applyListsPart(*parts));
        }
    }
};

QTEST_MAIN(FlowStartBenchmark)
#include "bench_flowstart.moc"
