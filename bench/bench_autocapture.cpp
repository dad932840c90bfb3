// Automatic capture on a phone at render scale 3.
//   - The frame path in the flow: the capture screen running against the simulator with the
//     service accepting every frame, on the kit's clock at ten times real speed and at real
//     speed. What is timed is the screen's own work from an accepting reply's arrival on the
//     frame-analysis socket to the next frame message written to it (the verdict, the best
//     frame kept, the frame region drawn from the camera pixels under it at the fitted size
//     into the picture the screen keeps for its frames, the quality choice's two encodes,
//     Base64 with line breaks, the token, the JSON message, the socket write). The reference
//     is the region cut from a picture already fitted to the screen (the fitting not timed,
//     the cut in the camera's 32-bit layout, as a plain cut of it is) and the same two
//     encodes, timed right after each frame on the same camera frame: the goal holds all the
//     kit adds to them (scaling, Base64, token, message, the screen's handling) to 30 % of the
//     reference. The median of each frame's ratio, the allocator held in one state; in wall
//     time, and where the load spreads it across the goal, in the main thread's CPU time (the
//     path waits on nothing). Goal: at most 1.3x; the bench fails when it is missed.
//   - The same path outside the flow: from the camera's frame to the frame message, against
//     the same reference, rounds alternating; with, for information, the two encodes alone of
//     a frame in the writer's own 24-bit layout.
//   - The main thread's work for one frame-server frame (region, encodes, Base64, record).
//   - Peak memory of automatic capture with the synthetic camera against the simulator, the
//     service declining every frame for 60 s or accepting them until the hand-over, on the
//     virtual clock and at real speed (goal: at most 200 MB over the level before the screen;
//     the bench fails when it is missed or when no frame was sent).
#include "BenchGoals.h"
#include "BenchSupport.h"
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/CameraPermission.h"
#include "NimbraPro/platform/CameraSession.h"
#include "NimbraPro/platform/CaptureGeometry.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/MappedImage.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/QtWebSocketClient.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/SyntheticCameraSource.h"
#include "NimbraPro/scenes/capture/AutoCaptureMessages.h"
#include "NimbraPro/scenes/capture/FittedCameraFrame.h"
#include "NimbraPro/scenes/capture/ProofCapturingBuilder.h"
#include "NimbraPro/scenes/capture/ProofCapturingViewController.h"
#include "NimbraPro/scenes/review/ProofPreviewViewController.h"
#include "NimbraPro/server/RequestLog.h"
#include "demo/FastForwardClock.h"
#include "simulator/AutoCaptureVerdicts.h"
#include "simulator/Simulator.h"
#include "simulator/SocketEndpoints.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>
#include <QtTest>

#include <algorithm>
#include <ctime>
#include <malloc.h>
#include <vector>

using namespace NimbraPro;
using Bench::resetPeak;
using Bench::statusKilobytes;

namespace {

double medianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// The synthetic camera's frame, as the camera hands it over.
QImage cameraFrame()
{
    return SyntheticCameraSource::drawScene(SyntheticCameraSource::Scene::StillCard, 3, QSize(720, 1558), 15);
}

QRectF documentRegion()
{
    const QRectF view(0, 0, 390, 844);
    const CaptureGeometry::WindowRects rects
        = CaptureGeometry::documentWindow(view, false, ScreenTraits { true, false });
    QRectF region = *rects.buffered;
    region.moveTop(region.top() - 70);
    return region;
}

// What automatic capture runs against in this process: the synthetic camera, the simulator
// giving its verdicts after 0.2 s of the kit's clock, and the document service; the screen
// itself is pushed by present().
class CaptureRig
{
public:
    explicit CaptureRig(bool accepting)
        : m_accepting(accepting)
    {
        resetKit();
        CameraPermission::install(&m_permission);
        CameraSource::installFactory(
            [] { return std::make_unique<SyntheticCameraSource>(SyntheticCameraSource::Scene::StillCard, 15); });
    }
    ~CaptureRig()
    {
        delete ViewController::kitWindowRootViewController();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CameraSession::shared().release();
        CameraSource::installFactory({});
        CameraPermission::install(nullptr);
        resetKit();
    }
    CaptureRig(const CaptureRig &) = delete;
    CaptureRig &operator=(const CaptureRig &) = delete;

    bool start()
    {
        if (!m_simulator.start(0))
            return false;
        m_sockets = std::make_unique<Sim::SocketEndpoints>(m_simulator);
        const QString host = m_sockets->hostUrl().toString();
        for (const char *key : { ServiceSettings::MainSocketHost, ServiceSettings::FrameServerHost,
                 ServiceSettings::AutoCaptureHost, ServiceSettings::LogsSocketHost })
            ServiceSettings::shared().setValue(QString::fromLatin1(key), host);
        m_verdicts = std::make_unique<Sim::AutoCaptureVerdicts>(*m_sockets);
        m_verdicts->setIntegrityConstant(ServiceSettings::shared().value(ServiceSettings::IntegrityConstant));
        m_verdicts->setContentVerdicts(false);
        QList<Sim::AutoCaptureVerdicts::Verdict> script;
        for (int index = 0; index < 2000; ++index) {
            script << (m_accepting ? Sim::AutoCaptureVerdicts::Verdict::accept(
                           QString::number(0.5 + (index % 7) * 0.05, 'f', 2), QStringLiteral("front"))
                                   : Sim::AutoCaptureVerdicts::Verdict::decline(QStringLiteral("document_too_far")));
        }
        m_verdicts->setScript(script);
        m_verdicts->setLatency(
            0.2, [](double delay, std::function<void()> task) { MainQueue::asyncAfter(delay, std::move(task)); });

        auto service = std::make_shared<ServiceModel>();
        service->key = QStringLiteral("document");
        service->service = ServiceType::document;
        service->rawDataObject = QVariantMap();
        ServicesConfiguration::shared().currentService = service;
        requestReference = QStringLiteral("bench-reference");
        isConsentGiven = true;
        return true;
    }

    // Presents the kit's window and pushes a capture screen; null when the window did not open.
    ProofCapturingViewController *present()
    {
        m_navigation = new NavigationController(new ViewController);
        if (!ViewController::presentFromHost(nullptr, m_navigation, false))
            return nullptr;
        auto *screen = qobject_cast<ProofCapturingViewController *>(
            ProofCapturingBuilder::build(m_navigation, VerificationModeType::imageOnly, nullptr));
        if (screen)
            m_navigation->pushViewController(screen, false);
        return screen;
    }

    bool handedOver() const
    {
        return m_navigation && qobject_cast<ProofPreviewViewController *>(m_navigation->topViewController());
    }

    const Sim::AutoCaptureVerdicts &verdicts() const { return *m_verdicts; }

private:
    bool m_accepting;
    FakeReachability m_reachability { true };
    ScopedInstall<Reachability> m_installedReachability { &m_reachability };
    FakeCameraPermission m_permission { CameraAuthorization::Authorized };
    Sim::Simulator m_simulator;
    std::unique_ptr<Sim::SocketEndpoints> m_sockets;
    std::unique_ptr<Sim::AutoCaptureVerdicts> m_verdicts;
    QPointer<NavigationController> m_navigation;
};

// One run of automatic capture in this process; its figures as one line of JSON.
int memoryChild(bool accepting, bool realTime, double seconds)
{
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    VirtualScheduler scheduler;
    if (!realTime)
        Scheduler::install(&scheduler);
    {
        CaptureRig rig(accepting);
        if (!rig.start())
            return 1;
        const double before = statusKilobytes("VmRSS:") / 1024.0;
        resetPeak();
        if (!rig.present())
            return 1;
        QElapsedTimer wall;
        wall.start();
        if (realTime) {
            while (wall.elapsed() < seconds * 1000 && !(accepting && rig.handedOver()))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } else {
            for (int step = 0; step < int(seconds / 0.05) && !(accepting && rig.handedOver()); ++step) {
                scheduler.advance(0.05);
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        }
        const QJsonObject result { { "sent", int(rig.verdicts().frames().size()) },
            { "serverFrames", int(rig.verdicts().frameServerEvents().size()) }, { "handedOver", rig.handedOver() },
            { "before", before }, { "peak", statusKilobytes("VmHWM:") / 1024.0 },
            { "wallMs", double(wall.elapsed()) } };
        QTextStream(stdout) << QJsonDocument(result).toJson(QJsonDocument::Compact) << '\n';
    }
    Scheduler::install(nullptr);
    return 0;
}

// The frame path as the running screen takes it, and the reference on the same frames.
struct FlowTimes
{
    QPointer<ProofCapturingViewController> screen;
    std::vector<double> pathWall, pathCpu, referenceWall, referenceCpu;
    QSize frameSize, referenceSize, cameraSize;
    qint64 messageBytes = 0;
    // Set while an accepting reply is being handled on the frame-analysis socket.
    std::optional<std::pair<qint64, double>> replyStart;
    QElapsedTimer clock;

    // The region of a picture already fitted to the screen and the quality choice's two
    // encodes, on the camera frame the screen has just sent.
    void timeReference()
    {
        if (!screen || screen->cameraImage.isNull() || !screen->frameRegion())
            return;
        const QRectF region = *screen->frameRegion();
        const QImage fitted = ImageTools::resizedToFit(screen->cameraImage, screen->size());
        const qint64 wallStart = clock.nsecsElapsed();
        const double cpuStart = Bench::threadCpuMs();
        const QImage bare = ImageTools::croppedToPoints(fitted, region);
        const QByteArray measured = ImageTools::jpegData(bare, 1.0);
        const double quality = ImageTools::jpegCompressionQualityForSize(measured.size(), false);
        const QByteArray sent = quality >= 1.0 ? measured : ImageTools::jpegData(bare, quality);
        referenceWall.push_back((clock.nsecsElapsed() - wallStart) / 1e6);
        referenceCpu.push_back(Bench::threadCpuMs() - cpuStart);
        referenceSize = bare.size();
        cameraSize = screen->cameraImage.size();
        if (sent.isEmpty())
            qFatal("the reference encoded nothing");
    }
};

FlowTimes &flowTimes()
{
    static FlowTimes times;
    return times;
}

// The platform's client, with the frame path timed on the frame-analysis socket: from an
// arriving reply to the frame message its handling writes.
class TimedWebSocketClient final : public WebSocketClient
{
public:
    TimedWebSocketClient()
    {
        m_inner.setEventHandler([this](const WebSocketEvent &event) {
            FlowTimes &times = flowTimes();
            if (m_analysis && event.is<WebSocketEvent::Text>())
                times.replyStart = std::pair(times.clock.nsecsElapsed(), Bench::threadCpuMs());
            // The handler may replace or destroy this client: nothing of it is used after.
            emitEvent(event);
            times.replyStart.reset();
        });
    }
    void connect(const WebSocketRequest &request) override
    {
        m_analysis = request.url.path() == QLatin1String("/document");
        m_inner.connect(request);
    }
    void disconnect(quint16 closeCode) override { m_inner.disconnect(closeCode); }
    void forceDisconnect() override { m_inner.forceDisconnect(); }
    void write(const QString &text) override
    {
        m_inner.write(text);
        FlowTimes &times = flowTimes();
        if (!m_analysis || !times.replyStart)
            return;
        times.pathWall.push_back((times.clock.nsecsElapsed() - times.replyStart->first) / 1e6);
        times.pathCpu.push_back(Bench::threadCpuMs() - times.replyStart->second);
        times.replyStart.reset();
        if (times.frameSize.isEmpty()) {
            // Untimed: what was sent, read back.
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            times.messageBytes = text.toUtf8().size();
            times.frameSize = ImageTools::imageFromData(
                QByteArray::fromBase64(message.value(QStringLiteral("frame")).toString().toLatin1()))
                                  .size();
        }
        times.timeReference();
    }
    bool isConnected() const override { return m_inner.isConnected(); }

private:
    QtWebSocketClient m_inner;
    bool m_analysis = false;
};

// Automatic capture with accepting verdicts on the kit's clock at `speed` times real speed,
// screen after screen until `wanted` frames were timed; the medians as one line of JSON.
int pathChild(double speed, int wanted)
{
    // Large blocks kept in the heap for both sides, so neither pays for pages the other gave back.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    FlowTimes &times = flowTimes();
    times.clock.start();
    WebSocketClient::setFactory([] { return std::make_unique<TimedWebSocketClient>(); });
    int screens = 0;
    int sent = 0;
    {
        Demo::FastForwardClock clock(speed);
        for (; screens < 12 && int(times.pathWall.size()) < wanted; ++screens) {
            CaptureRig rig(true);
            if (!rig.start())
                return 1;
            times.screen = rig.present();
            if (!times.screen)
                return 1;
            if (!Bench::pumpUntil([&] { return rig.handedOver(); }, int(60000 / speed) + 20000))
                return 2;
            sent += int(rig.verdicts().frames().size());
        }
    }
    WebSocketClient::setFactory({});
    if (times.pathWall.empty() || times.referenceWall.size() != times.pathWall.size())
        return 3;
    QJsonObject result { { "samples", int(times.pathWall.size()) }, { "screens", screens }, { "sent", sent },
        { "pathWallMs", medianMs(times.pathWall) }, { "pathCpuMs", medianMs(times.pathCpu) },
        { "referenceWallMs", medianMs(times.referenceWall) }, { "referenceCpuMs", medianMs(times.referenceCpu) },
        { "frame", QStringLiteral("%1x%2").arg(times.frameSize.width()).arg(times.frameSize.height()) },
        { "reference", QStringLiteral("%1x%2").arg(times.referenceSize.width()).arg(times.referenceSize.height()) },
        { "camera", QStringLiteral("%1x%2").arg(times.cameraSize.width()).arg(times.cameraSize.height()) },
        { "messageBytes", double(times.messageBytes) } };
    QJsonArray ratios;
    for (const double ratio : Bench::perRound(times.pathWall, times.referenceWall))
        ratios.append(ratio);
    result.insert(QStringLiteral("ratios"), ratios);
    QJsonArray cpuRatios;
    for (const double ratio : Bench::perRound(times.pathCpu, times.referenceCpu))
        cpuRatios.append(ratio);
    result.insert(QStringLiteral("cpuRatios"), cpuRatios);
    QTextStream(stdout) << QJsonDocument(result).toJson(QJsonDocument::Compact) << '\n';
    return 0;
}

} // namespace

class BenchAutoCapture : public QObject
{
    Q_OBJECT

    static constexpr int flowSamples = 31;

private slots:
    void framePath()
    {
        mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
        const QImage camera = cameraFrame();
        const QSizeF view(390, 844);
        const QRectF region = documentRegion();
        // The reference starts from the picture already fitted to the screen (not timed).
        const QImage fitted = ImageTools::resizedToFit(camera, view);
        AutoCaptureMessages::FrameContext context;
        context.reference = QStringLiteral("bench-reference");
        context.integrityConstant = QStringLiteral("0123456789abcdefghijklmno");
        context.supportedTypes = { QStringLiteral("id_card") };
        context.countryCode = QStringLiteral("GB");
        context.currentTime = QStringLiteral("2026-01-01 00:00:00.000");

        // Where the screen draws its frames, kept between them as the screen keeps it.
        MappedImage::Canvas canvas;
        const auto path = [&](qint64 &bytes, QSize &size) {
            const QImage frame = FittedCameraFrame(camera, view, 3).croppedToPoints(region, &canvas);
            const std::optional<AutoCaptureMessages::PreparedFrame> prepared = AutoCaptureMessages::prepareFrame(frame);
            const QByteArray message = AutoCaptureMessages::frameMessageText(prepared->base64, context);
            bytes = message.size();
            size = frame.size();
        };
        const auto reference = [&](QSize &size) {
            const QImage bare = ImageTools::croppedToPoints(fitted, region);
            const QByteArray measured = ImageTools::jpegData(bare, 1.0);
            const double quality = ImageTools::jpegCompressionQualityForSize(measured.size(), false);
            const QByteArray sent = quality >= 1.0 ? measured : ImageTools::jpegData(bare, quality);
            size = bare.size();
            return !sent.isEmpty();
        };
        qint64 messageBytes = 0;
        QSize frameSize;
        QSize referenceSize;
        path(messageBytes, frameSize); // both once before anything is counted
        QVERIFY(reference(referenceSize));
        QCOMPARE(frameSize, referenceSize);

        // The same encodes of a frame already in the layout the JPEG writer takes as it is, for
        // a view of what the scaling alone adds.
        const QImage packed = ImageTools::croppedToPoints(fitted, region).convertToFormat(QImage::Format_RGB888);
        const auto encodesOnly = [&] {
            const QByteArray measured = ImageTools::jpegData(packed, 1.0);
            const double quality = ImageTools::jpegCompressionQualityForSize(measured.size(), false);
            return !(quality >= 1.0 ? measured : ImageTools::jpegData(packed, quality)).isEmpty();
        };
        QVERIFY(encodesOnly());

        std::vector<double> full;
        std::vector<double> bare;
        std::vector<double> fullCpu;
        std::vector<double> bareCpu;
        std::vector<double> encodes;
        for (int round = 0; round < 31; ++round) {
            QElapsedTimer timer;
            timer.start();
            double cpu = Bench::threadCpuMs();
            path(messageBytes, frameSize);
            full.push_back(timer.nsecsElapsed() / 1e6);
            fullCpu.push_back(Bench::threadCpuMs() - cpu);
            timer.restart();
            cpu = Bench::threadCpuMs();
            QVERIFY(reference(referenceSize));
            bare.push_back(timer.nsecsElapsed() / 1e6);
            bareCpu.push_back(Bench::threadCpuMs() - cpu);
            timer.restart();
            QVERIFY(encodesOnly());
            encodes.push_back(timer.nsecsElapsed() / 1e6);
        }
        qInfo("the two encodes alone of a frame in the writer's own layout: %.2f ms (the path is %.2fx that)",
            medianMs(encodes), medianMs(full) / medianMs(encodes));
        const std::vector<double> ratios = Bench::perRound(full, bare);
        const std::vector<double> cpuRatios = Bench::perRound(fullCpu, bareCpu);
        // The path waits on nothing: where the load spreads the rounds' wall times across the
        // goal, their CPU times decide.
        const Bench::Verdict verdict = Bench::wallOrCpuAtMost(ratios, cpuRatios, 1.3, Bench::oneLookReach);
        qInfo("frame %dx%d px from a %dx%d camera frame, message %lld bytes", frameSize.width(), frameSize.height(),
            camera.width(), camera.height(), messageBytes);
        qInfo("camera frame to message: %.2f ms; region of the fitted picture and the same encodes alone: %.2f ms "
              "(medians of 31); ratio %.2fx wall, %.2fx CPU, medians of the rounds'; goal at most 1.3x (wall time, "
              "or CPU time where it cannot tell): %s",
            medianMs(full), medianMs(bare), Bench::medianOf(ratios), Bench::medianOf(cpuRatios), Bench::text(verdict));
        QVERIFY2(Bench::met(verdict), "the frame path costs more than 1.3x the region and its encodes");
    }

    void framePathInTheFlow_data()
    {
        QTest::addColumn<double>("speed");
        QTest::newRow("kit clock 10x") << 10.0;
        QTest::newRow("kit clock 1x") << 1.0;
    }

    void framePathInTheFlow()
    {
        QFETCH(double, speed);
        // In a process of its own: no socket, clock or heap of another case is left over.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--path"), QString::number(speed), QString::number(flowSamples) });
        QVERIFY(child.waitForFinished(600000));
        QCOMPARE(child.exitCode(), 0);
        const QJsonObject result = QJsonDocument::fromJson(child.readAllStandardOutput().trimmed()).object();
        const double pathWall = result.value("pathWallMs").toDouble();
        const double referenceWall = result.value("referenceWallMs").toDouble();
        std::vector<double> ratios;
        for (const QJsonValue ratio : result.value("ratios").toArray())
            ratios.push_back(ratio.toDouble());
        std::vector<double> cpuRatios;
        for (const QJsonValue ratio : result.value("cpuRatios").toArray())
            cpuRatios.push_back(ratio.toDouble());
        // The path waits on nothing: where the load spreads the frames' wall times across the
        // goal, their CPU times decide.
        const Bench::Verdict verdict = Bench::wallOrCpuAtMost(ratios, cpuRatios, 1.3, Bench::oneLookReach);
        qInfo("kit clock %.0fx: %d accepted frames timed on %d screens (%d frames sent); frame %s px from a %s "
              "camera frame, message %.0f bytes",
            speed, result.value("samples").toInt(), result.value("screens").toInt(), result.value("sent").toInt(),
            qPrintable(result.value("frame").toString()), qPrintable(result.value("camera").toString()),
            result.value("messageBytes").toDouble());
        qInfo("accepting reply to the next frame message written: %.2f ms (%.2f ms main-thread CPU); region of the "
              "fitted picture and the same encodes: %.2f ms (%.2f ms CPU); medians; ratio %.2fx wall, %.2fx CPU "
              "(medians of each frame's); goal at most 1.3x (wall time, or CPU time where it cannot tell): %s",
            pathWall, result.value("pathCpuMs").toDouble(), referenceWall, result.value("referenceCpuMs").toDouble(),
            Bench::medianOf(ratios), Bench::medianOf(cpuRatios), Bench::text(verdict));
        QCOMPARE(result.value("frame").toString(), result.value("reference").toString());
        QVERIFY2(result.value("samples").toInt() >= flowSamples, "too few accepted frames were timed");
        QVERIFY2(Bench::met(verdict), "the frame path in the flow costs more than 1.3x the region and its encodes");
    }

    void frameServerFrameOnTheMainThread()
    {
        const QImage camera = cameraFrame();
        const QRectF region = documentRegion();
        std::vector<double> samples;
        QSize size;
        MappedImage::Canvas canvas;
        for (int round = 0; round < 15; ++round) {
            QElapsedTimer timer;
            timer.start();
            // The steps of the screen's frame-server frame, in order.
            const QImage frame = FittedCameraFrame(camera, QSizeF(390, 844), 3).croppedToPoints(region, &canvas);
            const std::optional<AutoCaptureMessages::PreparedFrame> prepared = AutoCaptureMessages::prepareFrame(frame);
            const QByteArray record
                = QJsonDocument(AutoCaptureMessages::frameServerRecord(
                                    QStringLiteral("bench-reference"), QStringLiteral("document"), prepared->base64))
                      .toJson(QJsonDocument::Compact);
            samples.push_back(timer.nsecsElapsed() / 1e6);
            size = frame.size();
            QVERIFY(!record.isEmpty());
        }
        qInfo("main-thread work per frame-server frame (%dx%d px): median %.2f ms, one frame every 300 ms",
            size.width(), size.height(), medianMs(samples));
    }

    void automaticCaptureMemory_data()
    {
        QTest::addColumn<bool>("accepting");
        QTest::addColumn<bool>("realTime");
        QTest::addColumn<double>("seconds");
        // clang-format off
        QTest::newRow("declining, virtual clock") << false << false << 60.0;
        QTest::newRow("accepting, virtual clock") << true << false << 60.0;
        QTest::newRow("declining, real time") << false << true << 20.0;
        QTest::newRow("accepting, real time") << true << true << 20.0;
        // clang-format on
    }

    void automaticCaptureMemory()
    {
        QFETCH(bool, accepting);
        QFETCH(bool, realTime);
        QFETCH(double, seconds);
        // Each run in a process of its own: its peak is its own, and no socket or clock of an
        // earlier run is left over.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--memory"), accepting ? QStringLiteral("accepting") : QStringLiteral("declining"),
                realTime ? QStringLiteral("real") : QStringLiteral("virtual"), QString::number(seconds) });
        QVERIFY(child.waitForFinished(int(seconds * 1000) * 4 + 120000));
        QCOMPARE(child.exitCode(), 0);
        const QJsonObject result = QJsonDocument::fromJson(child.readAllStandardOutput().trimmed()).object();
        const int sent = result.value("sent").toInt();
        const bool done = result.value("handedOver").toBool();
        const double before = result.value("before").toDouble();
        const double peak = result.value("peak").toDouble();
        qInfo("%s, %s: %d frames sent, %d frame-server frames, %s after %.1f s of real time",
            accepting ? "accepting" : "declining", realTime ? "real time" : "virtual clock", sent,
            result.value("serverFrames").toInt(), done ? "handed over" : "still capturing",
            result.value("wallMs").toDouble() / 1000.0);
        const double added = (peak - before) * 1.048576;
        const Bench::Verdict verdict = Bench::atMost(added, 200);
        qInfo("peak resident %.0f MiB, %.0f MiB before the screen: +%.0f MB; goal at most 200 MB: %s", peak, before,
            added, Bench::text(verdict));
        QVERIFY2(sent > 0, "no frame was sent");
        if (accepting)
            QVERIFY2(done, "the accepted frames were not handed over");
        QVERIFY2(Bench::met(verdict), "automatic capture took more than 200 MB");
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qsizetype memory = arguments.indexOf(QStringLiteral("--memory"));
    if (memory >= 0 && memory + 3 < arguments.size())
        return memoryChild(arguments.at(memory + 1) == QLatin1String("accepting"),
            arguments.at(memory + 2) == QLatin1String("real"), arguments.at(memory + 3).toDouble());
    const qsizetype path = arguments.indexOf(QStringLiteral("--path"));
    if (path >= 0 && path + 2 < arguments.size())
        return pathChild(arguments.at(path + 1).toDouble(), arguments.at(path + 2).toInt());
    BenchAutoCapture bench;
    return QTest::qExec(&bench, argc, argv);
}
#include "bench_autocapture.moc"
