// The demo host application: a host window that runs a verification with the kit against
// the simulator started in-process (or against the hosts in the service settings with
// --real-service). With no display it runs offscreen, drives itself, saves a PNG of each
// screen into the output folder and prints the outcome as JSON.
//
// The host talks to the kit only through its public entry, NimbraPro::Nimbra. The autopilot
// stands in for a user: it looks at the kit's window and taps what a user would tap.

#include "HostWindow.h"

#include "NimbraPro/Nimbra.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/scenes/PlaceholderSceneViewController.h"
#include "simulator/FlowScenarios.h"
#include "simulator/ServiceEndpoints.h"
#include "simulator/Simulator.h"
#include "simulator/SocketEndpoints.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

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

// Plays the user: saves a picture of every kit screen it meets, ticks the consent and goes
// on, and cancels the verification on the first step it cannot fill in.
class Autopilot : public QObject
{
public:
    explicit Autopilot(const QString &outputDir, QObject *parent = nullptr)
        : QObject(parent)
        , m_outputDir(outputDir)
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, &Autopilot::tick);
    }

    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }

    void saveScreen(QWidget *widget, const QString &name)
    {
        const QString path
            = QDir(m_outputDir).filePath(QStringLiteral("%1-%2.png").arg(++m_count, 2, 10, QChar('0')).arg(name));
        widget->grab().save(path);
        m_screens << path;
    }
    QStringList screens() const { return m_screens; }

private:
    void tick()
    {
        ViewController *window = ViewController::kitWindowRootViewController();
        ViewController *top = topMostViewController(window);
        if (!window || !top || top == window)
            return;
        if (top != m_current) {
            m_current = top;
            m_handled = false;
            m_settledTicks = 0;
        }
        if (m_handled || top->appearanceState() != ViewController::AppearanceState::Appeared)
            return;
        // Let a screen that has just appeared finish what it does on its next turns.
        if (++m_settledTicks < 2)
            return;
        m_handled = true;
        saveScreen(window, screenName(top));
        act(top);
    }

    static QString screenName(ViewController *screen)
    {
        if (auto *alert = qobject_cast<AlertController *>(screen))
            return QStringLiteral("alert-") + alert->title().simplified().replace(' ', '-').toLower();
        if (auto *placeholder = qobject_cast<PlaceholderSceneViewController *>(screen))
            return QStringLiteral("placeholder-") + placeholder->sceneName();
        const QString name = screen->objectName();
        return name.isEmpty() ? QString::fromLatin1(screen->metaObject()->className()).section("::", -1) : name;
    }

    void act(ViewController *screen)
    {
        if (screen->objectName() == QLatin1String("UserConsentTakingViewController")) {
            tap(screen, "privacyPolicyClickButton");
            QPointer<ViewController> guard = screen;
            QTimer::singleShot(300, this, [this, guard] {
                if (guard)
                    tap(guard, "continueBtn");
            });
        } else if (auto *placeholder = qobject_cast<PlaceholderSceneViewController *>(screen)) {
            placeholder->cancelButton()->click();
        } else if (auto *alert = qobject_cast<AlertController *>(screen)) {
            if (alert->actionTitles().contains(QStringLiteral("Confirm")))
                alert->triggerAction(QStringLiteral("Confirm"));
        } else {
            // A service screen the autopilot cannot fill in: the step header's back asks
            // whether to cancel, which the alert branch confirms.
            tap(screen, "backButton");
        }
    }

    static void tap(QWidget *screen, const char *name)
    {
        auto *button = screen->findChild<QAbstractButton *>(QLatin1String(name));
        if (button && button->isEnabled())
            button->click();
    }

    QString m_outputDir;
    int m_count = 0;
    QStringList m_screens;
    QTimer m_timer;
    QPointer<ViewController> m_current;
    bool m_handled = false;
    int m_settledTicks = 0;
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
    QCommandLineOption timeoutOption("timeout", "Seconds the autopilot waits for the outcome.", "seconds", "60");
    parser.addOptions({ outputOption, realOption, autopilotOption, scenarioOption, timeoutOption });
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);

    QString settingsError;
    if (!ServiceSettings::shared().loadEnvironment(&settingsError))
        err << "nimbra-demo: settings: " << settingsError << Qt::endl;

    Sim::Simulator simulator;
    std::unique_ptr<Sim::ServiceEndpoints> serviceEndpoints;
    std::unique_ptr<Sim::SocketEndpoints> socketEndpoints;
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
        // A working service with a realistic set-up answers everything the scenarios leave.
        serviceEndpoints = std::make_unique<Sim::ServiceEndpoints>(simulator);
        socketEndpoints = std::make_unique<Sim::SocketEndpoints>(simulator);
        if (!Sim::FlowScenarios::useRealisticSetup(*serviceEndpoints, &error))
            err << "nimbra-demo: simulator set-up: " << error << Qt::endl;
        pointSettingsAt(simulator);
        err << "nimbra-demo: simulator at " << simulator.baseUrl().toString() << Qt::endl;
    }

    Demo::HostWindow host;
    host.show();

    const bool autopilot = offscreen || parser.isSet(autopilotOption);
    const QString outputDir = parser.value(outputOption);
    QDir().mkpath(outputDir);
    Autopilot pilot(outputDir);

    Nimbra nimbra;
    QObject::connect(&host, &Demo::HostWindow::verifyRequested, &host, [&] {
        QVariantMap configs = host.configs();
        // The service the settings name is the one to use.
        configs.insert("base_url", ServiceSettings::shared().value(ServiceSettings::ApiHost));
        host.setStatus("Verification running…");
        nimbra.nimbraProVerification(
            host.requestObject(), host.authKeys(), &host, configs, [&](const QVariantMap &payload) {
                const QJsonObject outcome = QJsonObject::fromVariantMap(payload);
                host.setStatus(QString::fromUtf8(QJsonDocument(outcome).toJson(QJsonDocument::Compact)));
                if (!autopilot) {
                    out << QJsonDocument(outcome).toJson(QJsonDocument::Indented);
                    out.flush();
                    return;
                }
                pilot.stop();
                // Let the kit's window go before the last picture.
                QTimer::singleShot(800, &host, [&, outcome] {
                    pilot.saveScreen(&host, "host-after-verify");
                    const QJsonObject summary { { "completion", outcome },
                        { "screens", QJsonArray::fromStringList(pilot.screens()) } };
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
        const int timeoutSeconds = qMax(1, parser.value(timeoutOption).toInt());
        QTimer::singleShot(timeoutSeconds * 1000, &host, [&] {
            err << "nimbra-demo: no outcome after " << timeoutSeconds << " s" << Qt::endl;
            const QJsonObject summary { { "completion", QJsonValue() },
                { "screens", QJsonArray::fromStringList(pilot.screens()) } };
            out << QJsonDocument(summary).toJson(QJsonDocument::Indented);
            out.flush();
            QApplication::exit(1);
        });
    }
    return app.exec();
}
