// The demo host application: a host window that runs a verification with the kit against
// the simulator started in-process (or against the hosts in the service settings with
// --real-service). With no display it runs offscreen, drives itself, saves a PNG of each
// screen into the output folder and prints the outcome as JSON.
//
// The host talks to the kit only through its public entry, NimbraPro::Nimbra. The autopilot
// stands in for a user: it looks at the kit's window and taps what a user would tap.

#include "Autopilot.h"
#include "DemoDevice.h"
#include "DemoService.h"
#include "FastForwardClock.h"
#include "HostWindow.h"

#include "NimbraPro/Nimbra.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "simulator/Simulator.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

using namespace NimbraPro;

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// No one can see or click an offscreen window: the platform chosen, or no display to show on.
bool runsOffscreen()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.isEmpty())
        return !hasDisplay();
    return platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal"));
}

QJsonArray stepNames(const QList<Demo::Autopilot::Step> &steps)
{
    QJsonArray names;
    for (const Demo::Autopilot::Step &step : steps)
        names.append(step.name);
    return names;
}

} // namespace

int main(int argc, char **argv)
{
    const bool offscreen = runsOffscreen();
    if (offscreen && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web verification step runs Qt WebEngine, which wants this before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName("nimbra-demo");

    QCommandLineParser parser;
    parser.setApplicationDescription("NimbraPro demo host application");
    parser.addHelpOption();
    QCommandLineOption outputOption("output", "Folder for the screen PNGs (autopilot).", "dir", "demo-output");
    QCommandLineOption realOption("real-service", "Use the hosts of the service settings instead of the simulator.");
    QCommandLineOption autopilotOption("autopilot", "Drive the verification without user input (default offscreen).");
    QCommandLineOption scenarioOption("scenario", "Extra simulator scenario file.", "file");
    QCommandLineOption timeoutOption("timeout",
        "Seconds to wait for the outcome before giving up with exit code 1 (default 180 under the autopilot; "
        "none in manual mode unless given).",
        "seconds", "180");
    QCommandLineOption languageOption("language", "The language the host asks for (en, ar, ...).", "code", "en");
    QCommandLineOption selectionOption("selection",
        "Simulated set-up whose document service offers several types and whose request names no country.");
    QCommandLineOption captureOption(
        "capture", "Simulator: only a document (front and back) and a face, captured with the synthetic camera.");
    QCommandLineOption webcamOption("webcam", "Film with this machine's camera instead of the synthetic one.");
    QCommandLineOption speedOption("speed",
        "Run the kit's clock up to this many times faster than real time (default 1; 4 under the autopilot).",
        "factor");
    parser.addOptions({ outputOption, realOption, autopilotOption, scenarioOption, timeoutOption, selectionOption,
        captureOption, webcamOption, speedOption, languageOption });
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);

    // The kit's fixed texts in the language the host asks for: the kit's translation, on the
    // host's own application, as any host loads it (English needs none).
    const QLocale language(parser.value(languageOption));
    QTranslator kitTexts;
    if (kitTexts.load(language, QStringLiteral("nimbra"), QStringLiteral("_"), QStringLiteral(NIMBRA_TRANSLATIONS_DIR)))
        QCoreApplication::installTranslator(&kitTexts);

    const bool autopilot = offscreen || parser.isSet(autopilotOption);
    const double speed = parser.isSet(speedOption) ? parser.value(speedOption).toDouble() : (autopilot ? 4.0 : 1.0);
    if (!(speed >= 1.0 && speed <= 50.0)) {
        err << "nimbra-demo: --speed takes a factor from 1 to 50" << Qt::endl;
        return 2;
    }
    std::unique_ptr<Demo::FastForwardClock> fastForward;
    if (speed > 1.0)
        fastForward = std::make_unique<Demo::FastForwardClock>(speed);

    QString settingsError;
    if (!ServiceSettings::shared().loadEnvironment(&settingsError))
        err << "nimbra-demo: settings: " << settingsError << Qt::endl;

    const Demo::DemoService::Walk walk = parser.isSet(captureOption) ? Demo::DemoService::Walk::Capture
        : parser.isSet(selectionOption)                              ? Demo::DemoService::Walk::Selection
                                                                     : Demo::DemoService::Walk::Full;
    Sim::Simulator simulator;
    std::unique_ptr<Demo::DemoService> service;
    if (!parser.isSet(realOption)) {
        QString error;
        if (!simulator.start(0, &error)) {
            err << "nimbra-demo: simulator: " << error << Qt::endl;
            return 1;
        }
        // Scenario files come first, so their routes take precedence.
        for (const QString &file : parser.values(scenarioOption)) {
            if (!simulator.loadScenario(file, &error)) {
                err << "nimbra-demo: " << error << Qt::endl;
                return 1;
            }
        }
        service = std::make_unique<Demo::DemoService>(
            simulator, walk, ServiceSettings::shared().value(ServiceSettings::IntegrityConstant));
        Demo::DemoDevice::pointSettingsAt(simulator.baseUrl(), simulator.socketPort());
        err << "nimbra-demo: simulator at " << simulator.baseUrl().toString() << Qt::endl;
    }

    Demo::DemoDevice::ensureRegion();
    const QString outputDir = parser.value(outputOption);
    QDir().mkpath(outputDir);
    // The sample bill is what the autopilot uploads; a person picks it (or any file) in the
    // file dialog.
    Demo::DemoDevice device(
        parser.isSet(webcamOption) ? Demo::DemoDevice::Camera::Webcam : Demo::DemoDevice::Camera::Synthetic,
        autopilot ? Demo::DemoDevice::Picker::Scripted : Demo::DemoDevice::Picker::System, speed, outputDir);

    Demo::HostWindow host;
    host.setServices(Demo::DemoService::services(walk));
    host.setLanguage(parser.value(languageOption).toUpper());
    if (service && !autopilot)
        host.setHint(QString("The simulated service accepts the code %1 for the e-mail address and the phone number, "
                             "and any document, face or address proof.")
                         .arg(QLatin1String(Demo::DemoService::Code)));
    host.show();

    Demo::Autopilot pilot(outputDir);
    pilot.setCheckingEnglishTexts(language.script() != QLocale::LatinScript);
    // The camera at work is worth watching, and its frames take real time.
    pilot.setCameraHandler([&fastForward, speed](bool shown) {
        if (fastForward)
            fastForward->setSpeed(shown ? qMin(speed, 2.0) : speed);
    });
    // A screen is pictured before the simulated service moves the walk on.
    if (service)
        pilot.setHoldHandler([&service](bool held) { service->setHeld(held); });
    QList<QVariantMap> completions;

    Nimbra nimbra;
    QObject::connect(&host, &Demo::HostWindow::verifyRequested, &host, [&] {
        QVariantMap configs = host.configs();
        // The service the settings name is the one to use.
        configs.insert("base_url", ServiceSettings::shared().value(ServiceSettings::ApiHost));
        if (service)
            service->setReference(host.reference());
        host.setStatus("Verification running…");
        nimbra.nimbraProVerification(
            host.requestObject(), host.authKeys(), &host, configs, [&](const QVariantMap &payload) {
                completions.append(payload);
                const QJsonObject outcome = QJsonObject::fromVariantMap(payload);
                host.setStatus(QString::fromUtf8(QJsonDocument(outcome).toJson(QJsonDocument::Compact)));
                if (!autopilot) {
                    out << QJsonDocument(outcome).toJson(QJsonDocument::Indented);
                    out.flush();
                    return;
                }
                if (completions.size() > 1)
                    return; // counted in the summary
                pilot.stop();
                // Let the kit's window go, and time show whether the host hears more.
                QTimer::singleShot(1000, &host, [&] {
                    pilot.saveScreen(&host, "host-after-verify");
                    QJsonArray all;
                    for (const QVariantMap &completion : completions)
                        all.append(QJsonObject::fromVariantMap(completion));
                    const QJsonObject summary { { "completion", QJsonObject::fromVariantMap(completions.first()) },
                        { "completionCalls", int(completions.size()) }, { "reference", host.reference() },
                        { "steps", stepNames(pilot.steps()) },
                        { "visited", QJsonArray::fromStringList(pilot.visited()) },
                        { "rightToLeft", QJsonArray::fromStringList(pilot.rightToLeft()) },
                        { "screens", QJsonArray::fromStringList(pilot.screens()) },
                        { "lookProblems", QJsonArray::fromStringList(pilot.lookProblems()) },
                        { "englishTexts", QJsonArray::fromStringList(pilot.englishTexts()) } };
                    out << QJsonDocument(summary).toJson(QJsonDocument::Indented);
                    out.flush();
                    QApplication::quit();
                });
            });
    });

    if (autopilot) {
        QTimer::singleShot(200, &host, [&] {
            pilot.saveScreen(&host, "host");
            pilot.start();
            host.verifyButton()->click();
        });
    }
    if (autopilot || parser.isSet(timeoutOption)) {
        const int timeoutSeconds = qMax(1, parser.value(timeoutOption).toInt());
        QTimer::singleShot(timeoutSeconds * 1000, &host, [&, timeoutSeconds] {
            err << "nimbra-demo: no outcome after " << timeoutSeconds << " s" << Qt::endl;
            // What the service heard, to tell where the walk stopped.
            QJsonArray requests;
            for (const Sim::Request &request : simulator.requests())
                requests.append(QString::fromLatin1(request.method + ' ' + request.target));
            const QJsonObject summary { { "completion", QJsonValue() }, { "completionCalls", 0 },
                { "steps", stepNames(pilot.steps()) }, { "visited", QJsonArray::fromStringList(pilot.visited()) },
                { "screens", QJsonArray::fromStringList(pilot.screens()) }, { "requests", requests } };
            out << QJsonDocument(summary).toJson(QJsonDocument::Indented);
            out.flush();
            QApplication::exit(1);
        });
    }
    return app.exec();
}
