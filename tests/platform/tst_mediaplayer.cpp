/*
 * Checks movie playback from a file to the frames on screen, with the real player and with the
 * fake that other tests can install. A movie has to be imported into PrivateFileStore before play
 * accepts its path. The player then reports through signals: the first frame, the end, or a
 * failure. MediaPlayer::create asks an installed factory first, and that factory is shared by the
 * whole process.
 */
#include "NimbraPro/platform/MediaPlayer.h"
#include "NimbraPro/platform/PrivateFileStore.h"

#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace NimbraPro;
using NimbraPro::Testing::waitUntil;

namespace {
// Ten frames of colour bars, 96x64 at 10 frames/s, H.264 in MP4 (made with GStreamer's
// videotestsrc ! x264enc ! mp4mux).
const QString movieFixture = QStringLiteral(NIMBRA_TEST_DATA_DIR "/fixtures/smpte-96x64.mp4");
} // namespace

class TestMediaPlayer : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test, so imported movies don't pile up in the shared store or reach the next
    // test.
    void cleanup() { PrivateFileStore::shared().discard(); }

    void playsAMovieToItsFramesAndEnd()
    {
        const std::optional<QString> movie = PrivateFileStore::shared().importFile(movieFixture);
        QVERIFY(movie);
        std::unique_ptr<MediaPlayer> player = MediaPlayer::create();
        // The spies are connected before play, since a refusal is signalled during the call.
        QSignalSpy firstFrame(player.get(), &MediaPlayer::firstFrameShown);
        QSignalSpy finished(player.get(), &MediaPlayer::finished);
        QSignalSpy failed(player.get(), &MediaPlayer::failed);

        QVERIFY(player->play(*movie));
        // Waiting for a failure as well ends the test at once with the player's message, not after
        // ten seconds.
        QVERIFY2(
            waitUntil([&] { return firstFrame.count() > 0 || failed.count() > 0; }, 10000), "no frame and no failure");
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        const QImage frame = player->view()->currentFrame();
        QCOMPARE(frame.size(), QSize(96, 64));
        // The bars start with white-ish grey on the left and end in blue on the right.
        const QRgb left = frame.pixel(4, 10);
        // Loose limits: lossy coding and the conversion from video colours shift the values a
        // little.
        QVERIFY(qRed(left) > 150 && qGreen(left) > 150 && qBlue(left) > 150);
        // Seven bars over 96 pixels are about 13.7 wide, so x = 4 lies in the first and x = 91 in
        // the last, both clear of the blurred edges.
        const QRgb right = frame.pixel(91, 10);
        QVERIFY(qBlue(right) > 150 && qRed(right) < 100 && qGreen(right) < 100);

        QVERIFY(waitUntil([&] { return finished.count() > 0; }, 10000));
        // A lower bound and not ten, as a slow machine may skip frames.
        QVERIFY(player->framesShown() >= 2);
    }

    void mirroredViewDrawsTheFrameTheOtherWayRound()
    {
        VideoFrameView view;
        view.resize(40, 20);
        // Frame and view are both 40 x 20, so nothing is scaled or cropped and x = 5 and 35 fall
        // well inside the red and blue halves.
        view.setAspectFill(false);
        QImage frame(40, 20, QImage::Format_RGB32);
        frame.fill(Qt::red);
        for (int y = 0; y < 20; ++y)
            for (int x = 20; x < 40; ++x)
                frame.setPixel(x, y, qRgb(0, 0, 255));
        view.showFrame(frame);

        QImage plain = view.grab().toImage();
        QVERIFY(qRed(plain.pixel(5, 10)) > 200 && qBlue(plain.pixel(35, 10)) > 200);
        // Set after showFrame: the frame already on show must be drawn anew, with no new one
        // delivered.
        view.setMirrored(true);
        QImage mirrored = view.grab().toImage();
        QVERIFY(qBlue(mirrored.pixel(5, 10)) > 200 && qRed(mirrored.pixel(35, 10)) > 200);
    }

    void refusesAMovieTheStoreDidNotMake()
    {
        // The fake must refuse like the real player, or tests using it would pass with paths that
        // fail in use.
        for (bool fake : { false, true }) {
            std::unique_ptr<MediaPlayer> player
                = fake ? std::unique_ptr<MediaPlayer>(new FakeMediaPlayer) : MediaPlayer::create();
            QSignalSpy failed(player.get(), &MediaPlayer::failed);
            QVERIFY(!player->play(movieFixture));
            QCOMPARE(failed.count(), 1);
            QVERIFY(!player->isPlaying());
        }
    }

    void installedFactoryMakesFakes()
    {
        MediaPlayer::installFactory([] { return std::make_unique<FakeMediaPlayer>(); });
        std::unique_ptr<MediaPlayer> player = MediaPlayer::create();
        // An empty factory brings the real player back. It is removed right after use, so a check
        // failing further down can't leave it installed for later tests.
        MediaPlayer::installFactory({});
        auto *fake = dynamic_cast<FakeMediaPlayer *>(player.get());
        QVERIFY(fake);

        const std::optional<QString> movie = PrivateFileStore::shared().importFile(movieFixture);
        QVERIFY(movie);
        QSignalSpy firstFrame(fake, &MediaPlayer::firstFrameShown);
        QSignalSpy finished(fake, &MediaPlayer::finished);
        QVERIFY(fake->play(*movie));
        fake->setMirrored(true);
        QCOMPARE(fake->source(), *movie);
        QVERIFY(fake->isMirrored());
        QImage frame(8, 8, QImage::Format_RGB32);
        frame.fill(Qt::green);
        fake->deliverFrame(frame);
        fake->deliverFrame(frame);
        // Two frames were delivered, but the signal marks the first alone.
        QCOMPARE(firstFrame.count(), 1);
        QCOMPARE(fake->framesShown(), 2);
        fake->finish();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!fake->isPlaying());
        QVERIFY(dynamic_cast<QtMediaPlayer *>(MediaPlayer::create().get()));
    }
};

QTEST_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
