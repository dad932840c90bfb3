// Automatic capture on a phone at render scale 3.
//   - Frame preparation: the crop of the fitted picture to the frame region, the quality
//     choice's encodes, Base64 with line breaks, the token and the JSON message, against the
//     crop and the same two encodes alone, in the same run (goal: at most 1.3x).
//   - The main thread's work for one frame-server frame (crop, encodes, Base64, record).
//   - Peak memory of 60 s of automatic capture (virtual clock) with the synthetic camera
//     against the simulator, replies declining every frame (goal: at most 200 MB).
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
#include "NimbraPro/scenes/capture/ProofCapturingBuilder.h"
#include "NimbraPro/scenes/capture/ProofCapturingViewController.h"
#include "NimbraPro/server/RequestLog.h"
#include "simulator/AutoCaptureVerdicts.h"
#include "simulator/Simulator.h"
#include "simulator/SocketEndpoints.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

#include <algorithm>
#include <vector>

using namespace NimbraPro;

namespace {

double minimumMs(const std::vector<double> &samples)
{
    return *std::min_element(samples.begin(), samples.end());
}

double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The camera picture fitted to the phone's screen, as the capture screen keeps it.
QImage fittedPicture()
{
    const QImage camera
        = SyntheticCameraSource::drawScene(SyntheticCameraSource::Scene::StillCard, 3, QSize(720, 1558), 15);
    return ImageTools::resizedToFit(camera, QSizeF(390, 844));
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

} // namespace

class BenchAutoCapture : public QObject
{
    Q_OBJECT

private slots:
    void framePreparation()
    {
        const QImage picture = fittedPicture();
        const QRectF region = documentRegion();
        AutoCaptureMessages::FrameContext context;
        context.reference = QStringLiteral("bench-reference");
        context.integrityConstant = QStringLiteral("0123456789abcdefghijklmno");
        context.supportedTypes = { QStringLiteral("id_card") };
        context.countryCode = QStringLiteral("GB");
        context.currentTime = QStringLiteral("2026-01-01 00:00:00.000");

        std::vector<double> full;
        std::vector<double> reference;
        qint64 messageBytes = 0;
        QSize frameSize;
        for (int round = 0; round < 15; ++round) {
            QElapsedTimer timer;
            timer.start();
            const QImage frame = ImageTools::croppedToPoints(picture, region);
            const std::optional<AutoCaptureMessages::PreparedFrame> prepared = AutoCaptureMessages::prepareFrame(frame);
            const QByteArray message = AutoCaptureMessages::frameMessageText(prepared->base64, context);
            full.push_back(timer.nsecsElapsed() / 1e6);
            messageBytes = message.size();
            frameSize = frame.size();

            timer.restart();
            const QImage bare = ImageTools::croppedToPoints(picture, region);
            const QByteArray measured = ImageTools::jpegData(bare, 1.0);
            const double quality = ImageTools::jpegCompressionQualityForSize(measured.size(), false);
            const QByteArray sent = quality >= 1.0 ? measured : ImageTools::jpegData(bare, quality);
            reference.push_back(timer.nsecsElapsed() / 1e6);
            QVERIFY(!sent.isEmpty());
        }
        const double ratio = minimumMs(full) / minimumMs(reference);
        qInfo("frame %dx%d px, message %lld bytes", frameSize.width(), frameSize.height(), messageBytes);
        qInfo("frame preparation: %.2f ms; crop and the same encodes alone: %.2f ms; ratio %.2fx; goal at most "
              "1.3x: %s",
            minimumMs(full), minimumMs(reference), ratio, ratio <= 1.3 ? "met" : "missed");
    }

    void frameServerFrameOnTheMainThread()
    {
        const QImage camera
            = SyntheticCameraSource::drawScene(SyntheticCameraSource::Scene::StillCard, 3, QSize(720, 1558), 15);
        const QRectF region = documentRegion();
        std::vector<double> samples;
        for (int round = 0; round < 15; ++round) {
            QElapsedTimer timer;
            timer.start();
            // The steps of the screen's frame-server frame, in order.
            const QSizeF fitted = ImageTools::aspectFitSize(camera.size(), QSizeF(390, 844));
            const double scale = camera.width() / fitted.width();
            const QRect pixels
                = QRectF(region.x() * scale, region.y() * scale, region.width() * scale, region.height() * scale)
                      .toAlignedRect();
            const QImage frame = ImageTools::cropped(camera, pixels);
            const std::optional<AutoCaptureMessages::PreparedFrame> prepared = AutoCaptureMessages::prepareFrame(frame);
            const QByteArray record
                = QJsonDocument(AutoCaptureMessages::frameServerRecord(
                                    QStringLiteral("bench-reference"), QStringLiteral("document"), prepared->base64))
                      .toJson(QJsonDocument::Compact);
            samples.push_back(timer.nsecsElapsed() / 1e6);
            QVERIFY(!record.isEmpty());
        }
        std::sort(samples.begin(), samples.end());
        qInfo("main-thread work per frame-server frame: %.2f ms (median %.2f), one frame every 300 ms", samples.front(),
            samples[samples.size() / 2]);
    }

    void sixtySecondsOfAutomaticCapture()
    {
        resetKit();
        VirtualScheduler scheduler;
        Scheduler::install(&scheduler);
        FakeReachability reachability(true);
        ScopedInstall<Reachability> installedReachability(&reachability);
        FakeCameraPermission permission(CameraAuthorization::Authorized);
        CameraPermission::install(&permission);
        CameraSource::installFactory(
            [] { return std::make_unique<SyntheticCameraSource>(SyntheticCameraSource::Scene::MovingFace, 15); });

        Sim::Simulator simulator;
        QVERIFY(simulator.start(0));
        Sim::SocketEndpoints sockets(simulator);
        const QString host = sockets.hostUrl().toString();
        for (const char *key : { ServiceSettings::MainSocketHost, ServiceSettings::FrameServerHost,
                 ServiceSettings::AutoCaptureHost, ServiceSettings::LogsSocketHost })
            ServiceSettings::shared().setValue(QString::fromLatin1(key), host);
        Sim::AutoCaptureVerdicts verdicts(sockets);
        verdicts.setIntegrityConstant(ServiceSettings::shared().value(ServiceSettings::IntegrityConstant));
        QList<Sim::AutoCaptureVerdicts::Verdict> declines;
        for (int index = 0; index < 2000; ++index)
            declines << Sim::AutoCaptureVerdicts::Verdict::decline(QStringLiteral("document_too_far"));
        verdicts.setScript(declines);
        verdicts.setLatency(
            0.2, [](double seconds, std::function<void()> task) { MainQueue::asyncAfter(seconds, std::move(task)); });

        auto service = std::make_shared<ServiceModel>();
        service->key = QStringLiteral("document");
        service->service = ServiceType::document;
        service->rawDataObject = QVariantMap();
        ServicesConfiguration::shared().currentService = service;
        requestReference = QStringLiteral("bench-reference");
        isConsentGiven = true;

        const double before = peakResidentMiB();
        auto *navigation = new NavigationController(new ViewController);
        QVERIFY(ViewController::presentFromHost(nullptr, navigation, false));
        QPointer<ViewController> screen
            = ProofCapturingBuilder::build(navigation, VerificationModeType::imageOnly, nullptr);
        navigation->pushViewController(screen, false);
        QElapsedTimer wall;
        wall.start();
        for (int step = 0; step < 1200; ++step) {
            scheduler.advance(0.05);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const double after = peakResidentMiB();
        qInfo("60 s of automatic capture: %d frames sent, %lld frame-server frames, %.1f s of real time",
            int(verdicts.frames().size()), qsizetype(verdicts.frameServerEvents().size()), wall.elapsed() / 1000.0);
        qInfo("peak resident %.0f MiB (%.0f MiB before the screen); goal at most 200 MB: %s", after, before,
            after * 1.048576 <= 200 ? "met" : "missed");
        delete ViewController::kitWindowRootViewController();
        CameraSession::shared().release();
        CameraSource::installFactory({});
        CameraPermission::install(nullptr);
        Scheduler::install(nullptr);
        resetKit();
    }
};

QTEST_MAIN(BenchAutoCapture)
#include "bench_autocapture.moc"
