// Runs the kit's camera against the webcam attached to this machine: lists the cameras, takes
// frames for a few seconds through the frame thread and the static-frame check, records a
// short movie into the private store and plays it back. Prints what it saw; exit code 0 when
// every step worked.
#include "NimbraPro/platform/CameraPermission.h"
#include "NimbraPro/platform/CameraSession.h"
#include "NimbraPro/platform/MediaPlayer.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/QtCameraSource.h"
#include "NimbraPro/platform/StaticFrameCheck.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaDevices>
#include <QThread>
#include <atomic>
#include <cstdio>

using namespace NimbraPro;

namespace {

// Polls the condition while the main thread's event loop keeps turning, so queued signals can
// arrive during the wait. The 50 ms cap keeps a long queue from hiding the deadline, and the last
// evaluation still counts a condition that came true in the final pass. False means the time ran
// out.
bool waitFor(const std::function<bool()> &condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool front = app.arguments().contains(QStringLiteral("--front"));

    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    std::printf("cameras: %lld\n", qlonglong(devices.size()));
    for (const QCameraDevice &device : devices)
        std::printf("  %s (%s)\n", qPrintable(device.description()),
            device.position() == QCameraDevice::FrontFace      ? "front"
                : device.position() == QCameraDevice::BackFace ? "back"
                                                               : "no side");
    // Any status other than Authorized prints as "denied" and the run still goes on; only an empty
    // camera list stops it here.
    const CameraAuthorization status = CameraPermission::shared().status();
    std::printf("access: %s\n", status == CameraAuthorization::Authorized ? "authorised" : "denied");
    if (devices.isEmpty())
        return 1;

    CameraSession session;
    CameraSource &camera = session.configure(front ? CameraConfiguration::front() : CameraConfiguration::back());
    // Atomic because the handler may write them from another thread while this one goes on.
    std::atomic<int> frames = 0;
    std::atomic<bool> onMain = false;
    int comparisons = 0;
    StaticFrameCheck check([&] { ++comparisons; });
    // Set before start() so that the first frames are counted too. A single frame on the main
    // thread turns onMain true for the rest of the run.
    camera.setFrameHandler([&](const QImage &frame) {
        ++frames;
        if (QThread::currentThread() == qApp->thread())
            onMain = true;
        check.offer(frame);
    });
    QString cameraError;
    QObject::connect(&camera, &CameraSource::failed, [&](const QString &message) { cameraError = message; });
    camera.start();
    // The condition is never true, so this lasts the full 4 s while events are still handled.
    waitFor([] { return false; }, 4000);
    const QImage last = camera.latestFrame().latest();
    std::printf("frames in 4 s: %d, last %dx%d, on the frame thread: %s, comparisons: %d, still: %d, moving: %d\n",
        int(frames), last.width(), last.height(), onMain ? "no" : "yes", comparisons, check.staticFrameCount(),
        check.nonStaticFrameCount());
    if (!cameraError.isEmpty())
        std::printf("camera failed: %s\n", qPrintable(cameraError));
    // One reported error fails the run even if frames arrived.
    if (frames == 0 || !cameraError.isEmpty())
        return 1;

    Recorder *recorder = session.recorder();
    QString movie;
    QString recordError;
    QObject::connect(recorder, &Recorder::finished, [&](const QString &path) { movie = path; });
    QObject::connect(recorder, &Recorder::failed, [&](const QString &message) { recordError = message; });
    if (!recorder->start())
        return 1;
    waitFor([] { return false; }, 3000);
    recorder->stop();
    // The path comes with the finished signal, not from stop(), so wait for either outcome. If 15
    // s pass with neither, both strings are empty and the message below says "no answer".
    waitFor([&] { return !movie.isEmpty() || !recordError.isEmpty(); }, 15000);
    if (movie.isEmpty()) {
        std::printf("recording failed: %s\n", qPrintable(recordError.isEmpty() ? "no answer" : recordError));
        return 1;
    }
    std::printf("movie: %s, %lld bytes\n", qPrintable(movie), QFileInfo(movie).size());
    session.release();

    std::unique_ptr<MediaPlayer> player = MediaPlayer::create();
    bool played = false;
    bool playFailed = false;
    QObject::connect(player.get(), &MediaPlayer::finished, [&] { played = true; });
    QObject::connect(player.get(), &MediaPlayer::failed, [&] { playFailed = true; });
    player->play(movie);
    // A timeout leaves both flags false, and the exit code then rests on the frame count alone: 12
    // frames shown without a finished signal still give 0.
    waitFor([&] { return played || playFailed; }, 15000);
    std::printf("played back: %d frames%s\n", player->framesShown(), playFailed ? " (failed)" : "");
    // Only after playback, since the player reads the movie from this store.
    PrivateFileStore::shared().discard();
    return player->framesShown() > 0 && !playFailed ? 0 : 1;
}
