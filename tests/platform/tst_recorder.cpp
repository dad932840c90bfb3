/*
 * Records a synthetic camera through an external encoder program and checks when a recording
 * counts as finished or failed. A VirtualClock paces the camera and the frames, while the encoder
 * is a real process, so its end has to be waited for. The good case follows one file from start()
 * over stop() to the finished signal and then plays it back. The other cases make the encoder fail
 * at its start, during the recording, or for want of frames, and expect one failed signal and no
 * finished one.
 */
#include "NimbraPro/platform/MediaPlayer.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/Recorder.h"
#include "NimbraPro/platform/SyntheticCameraSource.h"

#include "support/TestSupport.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace NimbraPro;
using NimbraPro::Testing::VirtualClock;
using NimbraPro::Testing::waitUntil;

class TestRecorder : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test, also after a failed one. The program name is static, so a test that
    // swaps the encoder would otherwise pass its choice on to the next.
    void cleanup()
    {
        SyntheticRecorder::setProgram(QStringLiteral("gst-launch-1.0"));
        PrivateFileStore::shared().discard();
    }

    void recordsAPlayableMovieAndHandsItOverOnlyWhenFinished()
    {
        // Declared outside the block so that the path outlives the recorder and the camera, and
        // playback happens with the virtual clock already gone.
        QString movie;
        {
            VirtualClock clock;
            SyntheticCameraSource camera(SyntheticCameraSource::Scene::MovingFace);
            camera.start();
            clock.advance(0.2);
            // Recording begins with a picture in place; advancing the clock alone does not
            // guarantee that the frame has arrived.
            QVERIFY(waitUntil([&] { return !camera.latestFrame().latest().isNull(); }));

            // The same size is expected again from the player at the end, which shows that the
            // encoder did not scale or crop.
            SyntheticRecorder recorder(camera, QSize(96, 208));
            QSignalSpy started(&recorder, &Recorder::started);
            QSignalSpy finished(&recorder, &Recorder::finished);
            QSignalSpy failed(&recorder, &Recorder::failed);
            QVERIFY(recorder.start());
            QCOMPARE(started.count(), 1);
            const QString path = recorder.outputPath();
            QVERIFY(PrivateFileStore::shared().owns(path));
            // The refused call must leave the output path alone, or the running recording would
            // end up under another name than the one handed over.
            QVERIFY(!recorder.start()); // one recording at a time; the file stays
            QCOMPARE(recorder.outputPath(), path);

            clock.advance(1.0);
            // A lower bound for one virtual second, not an exact frame rate.
            QVERIFY(recorder.framesWritten() >= 15);
            QVERIFY(finished.isEmpty());
            // Asks for the end and returns; the recorder stays busy until the encoder has closed
            // the file.
            recorder.stop();
            // Stopped, but the file is not closed yet: nothing is handed over.
            QVERIFY(recorder.isRecording());
            QVERIFY(finished.isEmpty());

            // Either signal ends the wait, so a failure shows up with its own text instead of as a
            // timeout.
            QVERIFY(waitUntil([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 20000));
            // value() gives an empty default where at() would assert, so the message can be built
            // when nothing failed.
            QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
            QCOMPARE(finished.count(), 1);
            QCOMPARE(finished.at(0).at(0).toString(), path);
            QVERIFY(!recorder.isRecording());
            QVERIFY(QFileInfo(path).size() > 0);
            QCOMPARE(QFileInfo(path).suffix(), QStringLiteral("mp4"));
            camera.stop();
            movie = path;
        }

        // The platform's player plays it back, frame size and all.
        std::unique_ptr<MediaPlayer> player = MediaPlayer::create();
        // The spies are connected before play(), so a signal sent during the call is counted as
        // well.
        QSignalSpy firstFrame(player.get(), &MediaPlayer::firstFrameShown);
        QSignalSpy playFailed(player.get(), &MediaPlayer::failed);
        QVERIFY(player->play(movie));
        QVERIFY(waitUntil([&] { return !firstFrame.isEmpty() || !playFailed.isEmpty(); }, 10000));
        QVERIFY2(playFailed.isEmpty(), qPrintable(playFailed.value(0).value(0).toString()));
        QCOMPARE(player->view()->currentFrame().size(), QSize(96, 208));
        player->stop();
    }

    // A program that does not exist is reported by start() itself: it returns false and failed has
    // been sent by then, with no event loop run in between. The camera stays off because no frame
    // is needed to get that far.
    void encoderThatCannotStartFails()
    {
        VirtualClock clock;
        SyntheticCameraSource camera;
        SyntheticRecorder::setProgram(QStringLiteral("nimbra-no-such-encoder"));
        SyntheticRecorder recorder(camera, QSize(64, 128));
        QSignalSpy finished(&recorder, &Recorder::finished);
        QSignalSpy failed(&recorder, &Recorder::failed);
        QVERIFY(!recorder.start());
        QCOMPARE(failed.count(), 1);
        QVERIFY(!recorder.isRecording());
        // A second of clock time gives a left-over frame task the chance to run; it must not lead
        // to a finished recording.
        clock.advance(1.0);
        QVERIFY(finished.isEmpty());
    }

    // Both rows name a program that can be started, so the failure has to come out after start()
    // succeeded. The command false exits with an error status at once; the second row keeps the
    // camera off, so the encoder gets no picture.
    void encoderThatFailsIsNoMovie_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("withFrames");
        // An encoder that exits with an error before the end.
        QTest::newRow("encoder error") << QStringLiteral("false") << true;
        // A clean exit but nothing was recorded.
        QTest::newRow("no frames") << QStringLiteral("gst-launch-1.0") << false;
    }

    void encoderThatFailsIsNoMovie()
    {
        QFETCH(QString, program);
        QFETCH(bool, withFrames);
        VirtualClock clock;
        SyntheticCameraSource camera(SyntheticCameraSource::Scene::StillCard);
        if (withFrames) {
            camera.start();
            clock.advance(0.2);
            QVERIFY(waitUntil([&] { return !camera.latestFrame().latest().isNull(); }));
        }
        SyntheticRecorder::setProgram(program);
        SyntheticRecorder recorder(camera, QSize(64, 128));
        QSignalSpy finished(&recorder, &Recorder::finished);
        QSignalSpy failed(&recorder, &Recorder::failed);
        // Unlike with a missing program, starting works here; the verdict comes with the end of
        // the process.
        QVERIFY(recorder.start());
        clock.advance(0.5);
        recorder.stop();
        QVERIFY(waitUntil([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 20000));
        QCOMPARE(finished.count(), 0);
        // Exactly one report, even where both the early exit and the later stop() could give a
        // reason to fail.
        QCOMPARE(failed.count(), 1);
        QVERIFY(!recorder.isRecording());
        camera.stop();
    }
};

// Playback goes through the player's view, so a GUI application is needed here.
QTEST_MAIN(TestRecorder)
#include "tst_recorder.moc"
