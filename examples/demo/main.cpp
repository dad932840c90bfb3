// The demo host application: a host window that runs a verification with the kit against
// the simulator started in-process (or against the hosts in the service settings with
// --real-service). With no display it runs offscreen, drives itself, saves a PNG of each
// screen into the output folder and prints the outcome as JSON.

#include "HostWindow.h"

#include "NimbraPro/platform/HttpClient.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "simulator/Simulator.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTextStream>

using namespace NimbraPro;

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Points every host of the kit at the in-process simulator.
void pointSettingsAt(const Sim::Simulator &simulator)
{
    ServiceSettings &settings = ServiceSettings::shared();
    QString http = simulator.baseUrl().toString();
    http.chop(1); // no trailing slash: hosts are origins
    const QString ws = QStringLiteral("ws://127.0.0.1:%1").arg(simulator.socketPort());
    for (const QString &key : settings.keys()) {
        if (ServiceSettings::kind(key) != ServiceSettings::Kind::Address)
            continue;
        const QString current = settings.value(key);
        const bool socket = current.startsWith("wss:") || current.startsWith("ws:");
        const QUrl old(current);
        QString value = (socket ? ws : http) + old.path();
        settings.setValue(key, value);
    }
}

class Autopilot
{
public:
    explicit Autopilot(const QString &outputDir)
        : m_outputDir(outputDir)
    {
    }

    void saveScreen(QWidget *widget, const QString &name)
    {
        const QString path = QDir(m_outputDir).filePath(QStringLiteral("%1-%2.png").arg(++m_count, 2, 10, QChar('0')).arg(name));
        widget->grab().save(path);
        m_screens << path;
    }
    QStringList screens() const { return m_screens; }

private:
    QString m_outputDir;
    int m_count = 0;
    QStringList m_screens;
};

} // namespace

int main(int argc, char **argv)
{
    const bool offscreen = !hasDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (offscreen)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("nimbra-demo");

    QCommandLineParser parser;
    parser.setApplicationDescription("NimbraPro demo host application");
    parser.addHelpOption();
    QCommandLineOption outputOption("output", "Folder for the screen PNGs (autopilot).", "dir", "demo-output");
    QCommandLineOption realOption("real-service", "Use the hosts of the service settings instead of the simulator.");
    QCommandLineOption autopilotOption("autopilot", "Drive the verification without user input (default offscreen).");
    QCommandLineOption scenarioOption("scenario", "Extra simulator scenario file.", "file");
    parser.addOptions({outputOption, realOption, autopilotOption, scenarioOption});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);

    QString settingsError;
    if (!ServiceSettings::shared().loadEnvironment(&settingsError))
        err << "nimbra-demo: settings: " << settingsError << Qt::endl;

    Sim::Simulator simulator;
    if (!parser.isSet(realOption)) {
        QString error;
        if (!simulator.start(0, &error)) {
            err << "nimbra-demo: simulator: " << error << Qt::endl;
            return 1;
        }
        for (const QString &file : parser.values(scenarioOption)) {
            if (!simulator.loadScenario(file, &error)) {
                err << "nimbra-demo: " << error << Qt::endl;
                return 1;
            }
        }
        pointSettingsAt(simulator);
        err << "nimbra-demo: simulator at " << simulator.baseUrl().toString() << Qt::endl;
    }

    Demo::HostWindow host;
    host.show();

    const bool autopilot = offscreen || parser.isSet(autopilotOption);
    const QString outputDir = parser.value(outputOption);
    QDir().mkpath(outputDir);
    Autopilot pilot(outputDir);

    QObject::connect(&host, &Demo::HostWindow::verifyRequested, &host, [&] {
        // The kit's public entry point is wired in here once it exists; until then the
        // demo checks that the configured service answers.
        HttpRequest request;
        request.url = QUrl(ServiceSettings::shared().value(ServiceSettings::ApiHost) + "/");
        request.timeoutSeconds = 5;
        HttpClient::shared().send(request, [&](const HttpResponse &response) {
            const QString status = response.hasResponse()
                ? QStringLiteral("service answered with HTTP %1").arg(response.statusCode)
                : QStringLiteral("service unreachable: %1").arg(response.errorString);
            host.setStatus(status);
            if (autopilot) {
                pilot.saveScreen(&host, "host-after-verify");
                QJsonObject summary{{"service", status}, {"screens", QJsonValue::fromVariant(pilot.screens())}};
                out << QJsonDocument(summary).toJson(QJsonDocument::Indented);
                out.flush();
                QApplication::quit();
            }
        });
    });

    if (autopilot) {
        MainQueue::asyncAfter(0.2, [&] {
            pilot.saveScreen(&host, "host");
            host.verifyButton()->click();
        });
    }
    return app.exec();
}
