#pragma once

// The demo's whole verification, walked by its autopilot against the simulator, for benches
// that measure what a verification costs its host. A bench using it hands `--service <reference>`
// to serviceChild() in its main().

#include "NimbraPro/Nimbra.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewController.h"
#include "demo/Autopilot.h"
#include "demo/DemoDevice.h"
#include "demo/DemoService.h"
#include "demo/FastForwardClock.h"
#include "simulator/Simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace Bench {

inline double processCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3
        + usage.ru_stime.tv_usec / 1e3;
}

// What the service kept and spent over a walk.
struct ServiceRecord
{
    int requests = 0;
    double recordMiB = 0; // request lines, headers and bodies, and socket texts both ways
    double cpuMs = 0;
};

// The demo's service in a process of its own (this program, started with --service), so what
// it keeps of the walk and the CPU it spends are apart from the host's process and the kit.
class ServiceProcess
{
public:
    ~ServiceProcess() { stop(); }

    bool start(const QString &reference, QString *error)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--service"), reference });
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && waited.elapsed() < 30000 && m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(1000);
        const QList<QByteArray> ready = m_process.readLine().trimmed().split(' ');
        if (ready.size() != 2) {
            *error = QStringLiteral("the service did not start");
            return false;
        }
        baseUrl = QUrl(QString::fromLatin1(ready.at(0)));
        socketPort = quint16(ready.at(1).toUInt());
        return true;
    }

    // Ends the service; its record of the walk.
    ServiceRecord stop()
    {
        ServiceRecord record;
        if (m_process.state() == QProcess::NotRunning)
            return record;
        m_process.closeWriteChannel();
        m_process.waitForFinished(30000);
        const QJsonObject result = QJsonDocument::fromJson(m_process.readAllStandardOutput().trimmed()).object();
        record.requests = result.value(QStringLiteral("requests")).toInt();
        record.recordMiB = result.value(QStringLiteral("recordMiB")).toDouble();
        record.cpuMs = result.value(QStringLiteral("cpuMs")).toDouble();
        return record;
    }

    QUrl baseUrl;
    quint16 socketPort = 0;

private:
    QProcess m_process;
};

// The --service side: serves the demo's walk until its standard input closes, then prints its
// record as one line of JSON.
inline int serviceChild(const QString &reference)
{
    NimbraPro::Sim::Simulator simulator;
    QString error;
    if (!simulator.start(0, &error)) {
        qCritical("simulator: %s", qPrintable(error));
        return 1;
    }
    Demo::DemoService service(simulator, Demo::DemoService::Walk::Full,
        NimbraPro::ServiceSettings::shared().value(NimbraPro::ServiceSettings::IntegrityConstant));
    service.setReference(reference);
    const double cpuBefore = processCpuMs();
    std::printf("%s %u\n", qPrintable(simulator.baseUrl().toString()), unsigned(simulator.socketPort()));
    std::fflush(stdout);
    std::thread waitForEnd([] {
        char ignored[64];
        while (::read(0, ignored, sizeof ignored) > 0) { }
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    waitForEnd.join();

    qint64 bytes = 0;
    for (const NimbraPro::Sim::Request &request : simulator.requests()) {
        bytes += request.target.size() + request.body.size();
        for (const auto &header : request.headers)
            bytes += header.first.size() + header.second.size();
    }
    for (const NimbraPro::Sim::SocketServer::Connection &connection : simulator.socketServer().connections()) {
        for (const QString &text : connection.received)
            bytes += text.size() * qint64(sizeof(QChar));
        for (const QString &text : connection.sent)
            bytes += text.size() * qint64(sizeof(QChar));
    }
    const QJsonObject record { { "requests", simulator.requestCount() }, { "recordMiB", bytes / (1024.0 * 1024.0) },
        { "cpuMs", processCpuMs() - cpuBefore } };
    std::printf("%s\n", QJsonDocument(record).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return 0;
}

// One walk: the service, the demo's device and autopilot and a host widget, made before the
// host's call so they are part of the level the call is measured against.
class DemoWalk
{
public:
    static constexpr const char *reference = "bench-walk";

    explicit DemoWalk(double clockSpeed)
        : m_fastForward(clockSpeed)
    {
        NimbraPro::UserDefaults::standard().setFilePath(m_folder.filePath(QStringLiteral("defaults.ini")));
        if (!service.start(QLatin1String(reference), &error))
            return;
        Demo::DemoDevice::pointSettingsAt(service.baseUrl, service.socketPort);
        m_device = std::make_unique<Demo::DemoDevice>(
            Demo::DemoDevice::Camera::Synthetic, Demo::DemoDevice::Picker::Scripted, clockSpeed, m_folder.path());
        pilot = std::make_unique<Demo::Autopilot>(m_folder.path());
        pilot->setSavingPictures(false);
        started = true;
    }

    ~DemoWalk()
    {
        closeWindows();
        pilot.reset();
        m_device.reset();
        service.stop();
        NimbraPro::UserDefaults::standard().setFilePath(QString());
    }

    // The host's call, up to its completion or the timeout; true when exactly one completion
    // came and it was an accepted verification.
    bool run(int timeoutMs)
    {
        QEventLoop walking;
        QTimer::singleShot(timeoutMs, &walking, &QEventLoop::quit);
        pilot->start();
        m_nimbra.nimbraProVerification(
            { { "reference", reference }, { "country", "GB" }, { "language", "EN" }, { "document", QVariantMap {} },
                { "face", QVariantMap {} }, { "address", QVariantMap {} }, { "email_verify", QVariantMap {} },
                { "phone", QVariantMap {} } },
            { { "auth_type", "basic_auth" }, { "client_id", "bench-client" }, { "secret_key", "bench-secret" } },
            &m_host, QVariantMap { { "show_requirement_page", true } }, [&](const QVariantMap &payload) {
                if (++completions == 1)
                    outcome = payload;
                walking.quit();
            });
        walking.exec();
        visited = pilot->visited();
        met = pilot->met();
        pilot->stop();
        return completions == 1 && outcome.value(QStringLiteral("event")).toString() == "verification.accepted";
    }

    // The kit closes its windows on its own after the completion and lets go of what it held
    // a moment later.
    static void settle(int ms)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    static void closeWindows()
    {
        while (NimbraPro::ViewController *root = NimbraPro::ViewController::kitWindowRootViewController())
            delete root;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool started = false;
    QString error;
    ServiceProcess service;
    std::unique_ptr<Demo::Autopilot> pilot;
    int completions = 0;
    QVariantMap outcome;
    QStringList visited;
    QStringList met; // the screens met, each once

private:
    Demo::FastForwardClock m_fastForward;
    QTemporaryDir m_folder;
    std::unique_ptr<Demo::DemoDevice> m_device;
    QWidget m_host;
    NimbraPro::Nimbra m_nimbra;
};

} // namespace Bench
