/*
 * Covers the path of a camera frame: cropping, pooled buffers, delivery to a handler on a frame
 * thread, and the static-frame check, then the permission and session objects around the camera. A
 * virtual clock drives the synthetic camera, so ticks happen only when a test advances time, while
 * the handler runs on a real thread and has to be waited for. Fakes and factories are installed in
 * shared places, so they have to be taken out again after use. The last case joins camera,
 * recorder and app lifecycle through one session.
 */
#include "NimbraPro/platform/AppLifecycle.h"
#include "NimbraPro/platform/CameraPermission.h"
#include "NimbraPro/platform/CameraSession.h"
#include "NimbraPro/platform/CameraSource.h"
#include "NimbraPro/platform/QtCameraSource.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/StaticFrameCheck.h"
#include "NimbraPro/platform/SyntheticCameraSource.h"

#include "support/TestSupport.h"

#include <QMediaDevices>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <mutex>

using namespace NimbraPro;
using NimbraPro::Testing::VirtualClock;
using NimbraPro::Testing::waitUntil;

namespace {

// A recorder that only remembers what it was asked.
class RecordingProbe final : public Recorder
{
public:
    bool start() override
    {
        // A second start without a stop is refused, so a session that failed to stop the recorder
        // would be noticed.
        if (m_recording)
            return false;
        m_recording = true;
        return true;
    }
    void stop() override
    {
        m_recording = false;
        // Counted even when nothing is being recorded, so a needless extra stop also shows in the
        // count.
        ++stops;
    }
    bool isRecording() const override { return m_recording; }

    int stops = 0;

private:
    bool m_recording = false;
};

} // namespace

class TestCameraSource : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, also a failed one. The session test installs factories that
    // capture its local variables by reference; left in place, they would write to variables that
    // are gone.
    void cleanup()
    {
        CameraSource::installFactory({});
        Recorder::installFactory({});
    }

    void centreCrop_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSizeF>("portrait");
        QTest::addColumn<QRect>("part");

        // 390 × 844 points: a 1280 × 720 webcam frame keeps 333 × 720 in the middle.
        QTest::newRow("webcam 720p") << QSize(1280, 720) << QSizeF(390, 844) << QRect(473, 0, 333, 720);
        QTest::newRow("webcam 1080p") << QSize(1920, 1080) << QSizeF(390, 844) << QRect(710, 0, 499, 1080);
        // The frame is narrower than the screen's shape, so the width stays and the height is cut:
        // 720 × 844 / 390 is about 1558, and (2000 - 1558) / 2 leaves 221 above.
        QTest::newRow("portrait, too tall") << QSize(720, 2000) << QSizeF(390, 844) << QRect(0, 221, 720, 1558);
        QTest::newRow("same aspect") << QSize(390, 844) << QSizeF(390, 844) << QRect(0, 0, 390, 844);
        // A portrait size with a zero side has no aspect ratio to crop to, so the whole frame is
        // kept.
        QTest::newRow("no profile") << QSize(640, 480) << QSizeF(0, 844) << QRect(0, 0, 640, 480);
    }

    void centreCrop()
    {
        QFETCH(QSize, frame);
        QFETCH(QSizeF, portrait);
        QFETCH(QRect, part);
        QCOMPARE(CameraFrames::centreCrop(frame, portrait), part);
    }

    void frameBuffersComeBackWhenTheLastCopyGoes()
    {
        FrameBufferPool pool;
        const QSize size(64, 48);
        QImage first = pool.image(size);
        QCOMPARE(first.size(), size);
        first.fill(Qt::red);
        // constBits() does not detach the image, so this is the address of the pool's own buffer,
        // to be compared with the next one handed out.
        const uchar *firstPixels = first.constBits();
        QImage copy = first;
        first = QImage();
        QCOMPARE(pool.spareCount(), 0); // a copy still shows it
        copy = QImage();
        QCOMPARE(pool.spareCount(), 1);

        // The same buffer again, written over, not shared with what came before.
        QImage second = pool.image(size);
        QCOMPARE(second.constBits(), firstPixels);
        QCOMPARE(pool.spareCount(), 0);
        second.fill(Qt::blue);
        QCOMPARE(second.pixelColor(5, 5), QColor(Qt::blue));

        // A frame of another size gets a buffer of its own.
        const QImage other = pool.image(QSize(32, 32));
        QVERIFY(other.constBits() != second.constBits());

        // Only a few spares are kept.
        QList<QImage> many;
        // Held together in the list, the images each need a buffer of their own; clearing the list
        // then gives back three more than the pool may keep.
        for (int i = 0; i < FrameBufferPool::spareBuffers + 3; ++i)
            many.append(pool.image(size));
        many.clear();
        QCOMPARE(pool.spareCount(), FrameBufferPool::spareBuffers);
    }

    void frameOutlivesItsPool()
    {
        QImage kept;
        {
            // The inner scope destroys the pool while `kept` still uses one of its buffers.
            FrameBufferPool pool;
            kept = pool.copied(
                SyntheticCameraSource::drawScene(SyntheticCameraSource::Scene::StillCard, 1, QSize(72, 156), 15));
            QCOMPARE(kept.size(), QSize(72, 156));
        }
        const QImage drawn
            = SyntheticCameraSource::drawScene(SyntheticCameraSource::Scene::StillCard, 1, QSize(72, 156), 15);
        // The scene drawn again with the same arguments has the same pixels, so any difference
        // would come from the buffer having been freed or overwritten.
        QCOMPARE(ImageDiff::maxChannelDifference(kept, drawn), std::optional<int>(0));
        kept = QImage(); // its buffer goes back to the system, not to the pool that has gone
    }

    void syntheticFramesArriveOnTheFrameThread()
    {
        // Made before the camera, so it is destroyed after it.
        VirtualClock clock;
        SyntheticCameraSource camera(SyntheticCameraSource::Scene::CardEntering);
        camera.configure(CameraConfiguration::back());
        // Written on the frame thread and read here, hence atomic.
        std::atomic<int> handled = 0;
        std::atomic<bool> onMain = false;
        camera.setFrameHandler([&](const QImage &frame) {
            if (QThread::currentThread() == qApp->thread())
                onMain = true;
            if (!frame.isNull())
                ++handled;
        });
        QSignalSpy started(&camera, &CameraSource::started);
        camera.start();
        QCOMPARE(started.count(), 1);
        // start() delivers nothing by itself; the first frame needs a tick of the clock.
        QVERIFY(camera.latestFrame().latest().isNull());

        clock.advance(1.0); // 15 ticks; a busy frame thread drops older frames
        // The number of handled frames is not fixed, since frames may be dropped. Waiting until
        // the latest frame's sequence number equals the handler's own count lets both sides settle
        // on the same frame before it is inspected.
        QVERIFY(waitUntil([&] { return handled > 0 && camera.latestFrame().sequence() == quint64(handled); }));
        QVERIFY(!onMain);
        const QImage frame = camera.latestFrame().latest();
        QCOMPARE(frame.width(), 720);
        QCOMPARE(frame.height(), 1558); // the profile's 390 × 844
        QCOMPARE(frame.format(), QImage::Format_RGB32);

        camera.stop();
        // Read only after stop() has returned; another second of ticks must leave it unchanged.
        const int afterStop = handled;
        clock.advance(1.0);
        QCoreApplication::processEvents();
        QCOMPARE(int(handled), afterStop); // nothing after stop() returned
    }

    // A frame counts as in hand from the tick that makes it until its handler has returned.
    void framesInHandUntilTheHandlerReturns()
    {
        VirtualClock clock;
        // The test holds this mutex, so the handler blocks between `entered` and `handled`. That
        // keeps one frame in the handler for as long as the checks need.
        std::mutex gate;
        std::atomic<int> entered = 0;
        std::atomic<int> handled = 0;
        SyntheticCameraSource camera(SyntheticCameraSource::Scene::StillCard, 10);
        // Released before the camera goes, whichever way the test ends.
        std::unique_lock hold(gate);
        camera.configure(CameraConfiguration::back());
        camera.setFrameHandler([&](const QImage &) {
            ++entered;
            std::lock_guard wait(gate);
            ++handled;
        });
        QVERIFY(!camera.isHandlingFrames());
        camera.start();
        // Running is not the same as handling: no tick has come yet, so no frame is in hand.
        QVERIFY(!camera.isHandlingFrames());

        // The camera was made with 10 frames a second, so 0.1 s is exactly one tick.
        clock.advance(0.1); // one tick
        // Already true here, whether or not the frame thread has picked the frame up yet.
        QVERIFY(camera.isHandlingFrames());
        QVERIFY(waitUntil([&] { return entered == 1; }));
        QVERIFY(camera.isHandlingFrames()); // held in the handler
        hold.unlock();
        QVERIFY(waitUntil([&] { return !camera.isHandlingFrames(); }));
        QCOMPARE(int(handled), 1);
        camera.stop();
    }

    void stillAndMovingScenesThroughTheStaticCheck_data()
    {
        QTest::addColumn<int>("scene");
        QTest::addColumn<bool>("still");
        QTest::newRow("still card") << int(SyntheticCameraSource::Scene::StillCard) << true;
        QTest::newRow("still face") << int(SyntheticCameraSource::Scene::Face) << true;
        QTest::newRow("moving face") << int(SyntheticCameraSource::Scene::MovingFace) << false;
        QTest::newRow("card entering") << int(SyntheticCameraSource::Scene::CardEntering) << false;
    }

    void stillAndMovingScenesThroughTheStaticCheck()
    {
        QFETCH(int, scene);
        QFETCH(bool, still);
        // The scene's frames as the camera would make them, sampled every 0.4 s (6 frames).
        StaticFrameCheck check;
        // A small portrait size keeps the drawing cheap.
        const QSize size(180, 390);
        for (int sample = 0; sample < 8; ++sample)
            check.check(SyntheticCameraSource::drawScene(SyntheticCameraSource::Scene(scene), sample * 6, size, 15));
        if (still) {
            // Eight samples give seven comparisons, as the first has nothing before it to be
            // compared with.
            QCOMPARE(check.staticFrameCount(), 7);
        } else {
            // Moving scenes may have a pair of samples that look alike, so a low count is accepted
            // rather than exactly zero.
            QVERIFY2(check.staticFrameCount() < 3, qPrintable(QString::number(check.staticFrameCount())));
        }
    }

    void imageSequencePlaysInOrder()
    {
        VirtualClock clock;
        SyntheticCameraSource camera;
        QList<QImage> images;
        for (QColor colour : { QColor(Qt::red), QColor(Qt::blue) }) {
            QImage image(390, 844, QImage::Format_RGB32);
            image.fill(colour);
            images << image;
        }
        camera.setImages(images);
        QList<QRgb> seen;
        // The handler appends on the frame thread while the test reads the list.
        std::mutex seenMutex;
        camera.setFrameHandler([&](const QImage &frame) {
            std::lock_guard lock(seenMutex);
            seen << frame.pixel(10, 10);
        });
        camera.start();
        for (int tick = 0; tick < 3; ++tick) {
            // One tick at a time, each waited for: advancing all three at once could let a busy
            // frame thread drop an image, and the order could not be checked.
            clock.advance(1.0 / 15);
            const int expected = tick + 1;
            QVERIFY(waitUntil([&] {
                std::lock_guard lock(seenMutex);
                return seen.size() == expected;
            }));
        }
        // Two images over three ticks: the sequence starts again with the first.
        QCOMPARE(seen, QList<QRgb>({ qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(255, 0, 0) }));
    }

    void noCameraGivesNoFramesAndNoCrash()
    {
        VirtualClock clock;
        SyntheticCameraSource camera;
        // Set before configure() and start(), so the camera is missing from the outset.
        camera.setAvailable(CameraPosition::Back, false);
        camera.configure(CameraConfiguration::back());
        QSignalSpy started(&camera, &CameraSource::started);
        camera.start();
        clock.advance(2.0);
        QCoreApplication::processEvents();
        QVERIFY(!camera.isAvailable(CameraPosition::Back));
        // An absent camera is not reported as started, though the calls themselves are harmless.
        QCOMPARE(started.count(), 0);
        QCOMPARE(camera.framesDelivered(), 0);
        QVERIFY(camera.latestFrame().latest().isNull());
        camera.stop();
    }

    void qtCameraWithoutADevice()
    {
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("a camera is attached; scripts/check-webcam covers that case");
        VirtualClock clock;
        QtCameraSource camera;
        QVERIFY(!camera.isAvailable(CameraPosition::Front));
        QVERIFY(!camera.isAvailable(CameraPosition::Back));
        camera.configure(CameraConfiguration::front());
        camera.setFrameHandler([](const QImage &) { QFAIL("a frame without a camera"); });
        camera.start();
        // The source counts as running once started, even with no device behind it; only frames
        // are missing.
        QVERIFY(camera.isRunning());
        QVERIFY(!camera.hasTorch());
        camera.setTorchOn(true); // nothing to switch: left alone
        QVERIFY(!camera.isTorchOn());
        clock.advance(1.0);
        QCoreApplication::processEvents();
        QVERIFY(camera.latestFrame().latest().isNull());
        camera.stop();
        QVERIFY(!camera.isRunning());

        // Without a camera the kit has no access to one.
        QCOMPARE(QtCameraPermission().status(), CameraAuthorization::Denied);
        // Both flags start as the opposite of what is expected, so a callback that never ran
        // cannot pass.
        bool answered = false;
        bool granted = true;
        QtCameraPermission().requestAccess([&](bool answer) {
            answered = true;
            granted = answer;
        });
        clock.runDue();
        QVERIFY(answered && !granted);
    }

    void permissionStatesThroughTheFake_data()
    {
        QTest::addColumn<CameraAuthorization>("status");
        QTest::newRow("authorised") << CameraAuthorization::Authorized;
        QTest::newRow("not determined") << CameraAuthorization::NotDetermined;
        QTest::newRow("denied") << CameraAuthorization::Denied;
        QTest::newRow("restricted") << CameraAuthorization::Restricted;
    }

    void permissionStatesThroughTheFake()
    {
        QFETCH(CameraAuthorization, status);
        VirtualClock clock;
        FakeCameraPermission fake(status);
        // Puts the fake behind CameraPermission::shared() for the length of this scope.
        ScopedInstall<CameraPermission> installed(&fake);
        QCOMPARE(CameraPermission::shared().status(), status);

        fake.setRequestAnswer(false);
        bool answer = true;
        CameraPermission::shared().requestAccess([&](bool granted) { answer = granted; });
        QVERIFY(answer); // the answer comes on a later turn
        clock.runDue();
        QVERIFY(!answer);
        // The answer also moves the status, whatever it was at the start of the row.
        QCOMPARE(fake.status(), CameraAuthorization::Denied);
        // The fake can be asked again after a denial, and its new answer replaces the old status.
        fake.setRequestAnswer(true);
        CameraPermission::shared().requestAccess([&](bool granted) { answer = granted; });
        clock.runDue();
        QVERIFY(answer);
        QCOMPARE(fake.status(), CameraAuthorization::Authorized);
        QCOMPARE(fake.requestCount(), 2);
    }

    void oneSessionAcrossRetakeAndBackground()
    {
        VirtualClock clock;
        FakeAppLifecycle lifecycle;
        ScopedInstall<AppLifecycle> installedLifecycle(&lifecycle);
        int made = 0;
        // Counts the cameras made, which tells a reused camera from a new one with the same
        // configuration.
        CameraSource::installFactory([&] {
            ++made;
            return std::make_unique<SyntheticCameraSource>();
        });
        // The session owns the recorder; this only points at the one made last, so it is read
        // before the session gives that recorder up.
        RecordingProbe *probe = nullptr;
        Recorder::installFactory([&](CameraSource &) {
            auto recorder = std::make_unique<RecordingProbe>();
            probe = recorder.get();
            return recorder;
        });

        CameraSession session;
        QSignalSpy released(&session, &CameraSession::released);
        CameraSource &first = session.configure(CameraConfiguration::back());
        first.start();
        // Turns null when the camera is deleted. The reference `first` must not be used after
        // that.
        QPointer<CameraSource> firstCamera(&first);
        QVERIFY(session.recorder()->start());

        // Going to the background stops the recording; the camera stays.
        lifecycle.fireDidEnterBackground();
        QVERIFY(!probe->isRecording());
        QCOMPARE(probe->stops, 1);
        lifecycle.fireWillEnterForeground();

        // A retake and a return build the same configuration: the same camera.
        QCOMPARE(&session.configure(CameraConfiguration::back()), firstCamera.data());
        QCOMPARE(made, 1);
        QCOMPARE(released.count(), 0);

        // Another configuration: the old camera is stopped and released before the new one.
        QVERIFY(session.recorder()->start());
        // Asked for while a recording runs, so the switch has to cope with a busy recorder. From
        // here on `first` refers to a deleted camera.
        CameraSource &front = session.configure(CameraConfiguration::front());
        QVERIFY(firstCamera.isNull());
        QCOMPARE(released.count(), 1);
        QCOMPARE(made, 2);
        QCOMPARE(session.camerasMade(), 2);
        QCOMPARE(front.configuration(), CameraConfiguration::front());
        QCOMPARE(session.source(), &front);

        // Both the camera and the recorder go, while the session object itself stays and still
        // hears lifecycle events.
        session.release();
        QVERIFY(!session.source());
        QVERIFY(!session.recorder());
        lifecycle.fireDidEnterBackground(); // nothing left to stop
    }
};

QTEST_MAIN(TestCameraSource)
#include "tst_camerasource.moc"
