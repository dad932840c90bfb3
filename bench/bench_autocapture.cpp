// Automatic capture on a phone at render scale 3.
//   - The frame path: from the camera's frame to the frame message, as the capture screen makes
//     it (the frame region cut from the camera pixels and scaled to the frame's size, the
//     quality choice's encodes, Base64 with line breaks, the token, the JSON message), against
//     the region cut from a picture already fitted to the screen and the same two encodes
//     alone, in the same run (medians, rounds alternating, the allocator held in one state).
//     Goal: at most 1.3x; the bench fails when it is missed.
//   - The main thread's work for one frame-server frame (region, encodes, Base64, record).
//   - Peak memory of automatic capture with the synthetic camera against the simulator, the
//     service declining every frame for 60 s or accepting them until the hand-over, on the
//     virtual clock and at real speed (goal: at most 200 MB over the level before the screen;
//     the bench fails when it is missed or when no frame was sent).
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
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/SyntheticCameraSource.h"
#include "NimbraPro/scenes/capture/AutoCaptureMessages.h"
#include "NimbraPro/scenes/capture/FittedCameraFrame.h"
#include "NimbraPro/scenes/capture/ProofCapturingBuilder.h"
#include "NimbraPro/scenes/capture/ProofCapturingViewController.h"
#include "NimbraPro/scenes/review/ProofPreviewViewController.h"
#include "NimbraPro/server/RequestLog.h"
#include "simulator/AutoCaptureVerdicts.h"
#include "simulator/Simulator.h"
#include "simulator/SocketEndpoints.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>
#include <QtTest>

#include <algorithm>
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

// One run of automatic capture in this process; its figures as one line of JSON.
int memoryChild(bool accepting, bool realTime, double seconds)
{
    {
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        resetKit();
        VirtualScheduler scheduler;
        if (!realTime)
            Scheduler::install(&scheduler);
        FakeReachability reachability(true);
        ScopedInstall<Reachability> installedReachability(&reachability);
        FakeCameraPermission permission(CameraAuthorization::Authorized);
        CameraPermission::install(&permission);
        CameraSource::installFactory(
            [] { return std::make_unique<SyntheticCameraSource>(SyntheticCameraSource::Scene::StillCard, 15); });

        Sim::Simulator simulator;
        if (!simulator.start(0))
            return 1;
        Sim::SocketEndpoints sockets(simulator);
        const QString host = sockets.hostUrl().toString();
        for (const char *key : { ServiceSettings::MainSocketHost, ServiceSettings::FrameServerHost,
                 ServiceSettings::AutoCaptureHost, ServiceSettings::LogsSocketHost })
            ServiceSettings::shared().setValue(QString::fromLatin1(key), host);
        Sim::AutoCaptureVerdicts verdicts(sockets);
        verdicts.setIntegrityConstant(ServiceSettings::shared().value(ServiceSettings::IntegrityConstant));
        verdicts.setContentVerdicts(false);
        QList<Sim::AutoCaptureVerdicts::Verdict> script;
        for (int index = 0; index < 2000; ++index) {
            script << (accepting ? Sim::AutoCaptureVerdicts::Verdict::accept(
                           QString::number(0.5 + (index % 7) * 0.05, 'f', 2), QStringLiteral("front"))
                                 : Sim::AutoCaptureVerdicts::Verdict::decline(QStringLiteral("document_too_far")));
        }
        verdicts.setScript(script);
        verdicts.setLatency(
            0.2, [](double delay, std::function<void()> task) { MainQueue::asyncAfter(delay, std::move(task)); });

        auto service = std::make_shared<ServiceModel>();
        service->key = QStringLiteral("document");
        service->service = ServiceType::document;
        service->rawDataObject = QVariantMap();
        ServicesConfiguration::shared().currentService = service;
        requestReference = QStringLiteral("bench-reference");
        isConsentGiven = true;

        const double before = statusKilobytes("VmRSS:") / 1024.0;
        resetPeak();
        auto *navigation = new NavigationController(new ViewController);
        if (!ViewController::presentFromHost(nullptr, navigation, false))
            return 1;
        QPointer<ViewController> screen
            = ProofCapturingBuilder::build(navigation, VerificationModeType::imageOnly, nullptr);
        navigation->pushViewController(screen, false);
        const auto handedOver
            = [&] { return qobject_cast<ProofPreviewViewController *>(navigation->topViewController()) != nullptr; };
        QElapsedTimer wall;
        wall.start();
        if (realTime) {
            while (wall.elapsed() < seconds * 1000 && !(accepting && handedOver()))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } else {
            for (int step = 0; step < int(seconds / 0.05) && !(accepting && handedOver()); ++step) {
                scheduler.advance(0.05);
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        }
        const QJsonObject result { { "sent", int(verdicts.frames().size()) },
            { "serverFrames", int(verdicts.frameServerEvents().size()) }, { "handedOver", handedOver() },
            { "before", before }, { "peak", statusKilobytes("VmHWM:") / 1024.0 },
            { "wallMs", double(wall.elapsed()) } };
        QTextStream(stdout) << QJsonDocument(result).toJson(QJsonDocument::Compact) << '\n';
        delete ViewController::kitWindowRootViewController();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CameraSession::shared().release();
        CameraSource::installFactory({});
        CameraPermission::install(nullptr);
        Scheduler::install(nullptr);
        resetKit();
    }
    return 0;
}

} // namespace

class BenchAutoCapture : public QObject
{
    Q_OBJECT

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

        const auto path = [&](qint64 &bytes, QSize &size) {
            const QImage frame = FittedCameraFrame(camera, view, 3).croppedToPoints(region);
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
        std::vector<double> encodes;
        for (int round = 0; round < 31; ++round) {
            QElapsedTimer timer;
            timer.start();
            path(messageBytes, frameSize);
            full.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            QVERIFY(reference(referenceSize));
            bare.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            QVERIFY(encodesOnly());
            encodes.push_back(timer.nsecsElapsed() / 1e6);
        }
        qInfo("the two encodes alone of a frame in the writer's own layout: %.2f ms (the path is %.2fx that)",
            medianMs(encodes), medianMs(full) / medianMs(encodes));
        const double ratio = medianMs(full) / medianMs(bare);
        qInfo("frame %dx%d px from a %dx%d camera frame, message %lld bytes", frameSize.width(), frameSize.height(),
            camera.width(), camera.height(), messageBytes);
        qInfo("camera frame to message: %.2f ms; region of the fitted picture and the same encodes alone: %.2f ms "
              "(medians of 31); ratio %.2fx; goal at most 1.3x: %s",
            medianMs(full), medianMs(bare), ratio, ratio <= 1.3 ? "met" : "MISSED");
        QVERIFY2(ratio <= 1.3, "the frame path costs more than 1.3x the region and its encodes");
    }

    void frameServerFrameOnTheMainThread()
    {
        const QImage camera = cameraFrame();
        const QRectF region = documentRegion();
        std::vector<double> samples;
        QSize size;
        for (int round = 0; round < 15; ++round) {
            QElapsedTimer timer;
            timer.start();
            // The steps of the screen's frame-server frame, in order.
            const QImage frame = FittedCameraFrame(camera, QSizeF(390, 844), 3).croppedToPoints(region);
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
        qInfo("peak resident %.0f MiB, %.0f MiB before the screen: +%.0f MB; goal at most 200 MB: %s", peak, before,
            added, added <= 200 ? "met" : "MISSED");
        QVERIFY2(sent > 0, "no frame was sent");
        if (accepting)
            QVERIFY2(done, "the accepted frames were not handed over");
        QVERIFY2(added <= 200, "automatic capture took more than 200 MB");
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
    BenchAutoCapture bench;
    return QTest::qExec(&bench, argc, argv);
}
#include "bench_autocapture.moc"
