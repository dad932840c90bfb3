/*
 * Plays movies from the private store and paints their frames in a widget that may outlive the
 * player. MediaPlayer::create() returns what the installed factory makes, or else a QtMediaPlayer.
 * In both players, play() first has the store open the path, and frames then go to a view created
 * on demand, the first one after each play() being announced. The Qt player gets frames from a
 * video sink; the fake takes them from deliverFrame().
 */
#include "MediaPlayer.h"

#include "PrivateFileStore.h"

#include <QAudioOutput>
#include <QFile>
#include <QMediaPlayer>
#include <QPainter>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace NimbraPro {

namespace {
// An empty factory stands for the Qt player.
MediaPlayer::Factory &installedPlayerFactory()
{
    static MediaPlayer::Factory factory;
    return factory;
}

// The view belongs to whoever parented it; a view still without a parent goes with the player.
void deleteUnparented(QPointer<VideoFrameView> &view)
{
    // The guarded pointer is null once a parent has deleted the view, so it is not deleted twice.
    if (view && !view->parent())
        delete view.data();
}
} // namespace

// --- VideoFrameView --------------------------------------------------------------

VideoFrameView::VideoFrameView(QWidget *parent)
    : QWidget(parent)
{
    // Qt no longer clears the background, so paintEvent() has to cover the whole widget; its black
    // fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoFrameView::setMirrored(bool mirrored)
{
    if (m_mirrored == mirrored)
        return;
    m_mirrored = mirrored;
    update();
}

void VideoFrameView::setAspectFill(bool fill)
{
    m_aspectFill = fill;
    update();
}

void VideoFrameView::showFrame(const QImage &frame)
{
    m_frame = frame;
    update();
}

void VideoFrameView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_frame.isNull())
        return;
    // A 640x480 frame in a 320x480 view stays 640x480 when filling, with 160 pixels cut off on
    // either side, and becomes 320x240 when fitting.
    const QSizeF target
        = QSizeF(m_frame.size())
              .scaled(QSizeF(size()), m_aspectFill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    QRectF area(QPointF(0, 0), target);
    area.moveCenter(QRectF(rect()).center());
    painter.setClipRect(rect());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Together these map x to width() - x. The area is centred, so it keeps its place and only the
    // picture flips.
    if (m_mirrored) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(area, m_frame);
}

// --- MediaPlayer -----------------------------------------------------------------

MediaPlayer::~MediaPlayer() = default;

std::unique_ptr<MediaPlayer> MediaPlayer::create()
{
    if (installedPlayerFactory())
        return installedPlayerFactory()();
    return std::make_unique<QtMediaPlayer>();
}

void MediaPlayer::installFactory(Factory factory)
{
    installedPlayerFactory() = std::move(factory);
}

// --- QtMediaPlayer ---------------------------------------------------------------

QtMediaPlayer::QtMediaPlayer()
    : m_player(new QMediaPlayer(this))
    , m_sink(new QVideoSink(this))
    , m_audio(new QAudioOutput(this))
{
    m_player->setVideoSink(m_sink);
    m_player->setAudioOutput(m_audio);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &QtMediaPlayer::frameArrived);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // An unplayable movie may be reported both here and through errorOccurred, so failed() can
        // come more than once.
        if (status == QMediaPlayer::EndOfMedia)
            emit finished();
        else if (status == QMediaPlayer::InvalidMedia)
            emit failed(QStringLiteral("the movie cannot be played"));
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &message) {
        if (error != QMediaPlayer::NoError)
            emit failed(message);
    });
}

QtMediaPlayer::~QtMediaPlayer()
{
    // The player is a child object and is deleted only after m_movie, so it has to let go of the
    // file here.
    m_player->stop();
    m_player->setSourceDevice(nullptr);
    deleteUnparented(m_view);
}

bool QtMediaPlayer::play(const QString &path)
{
    // The player reads the descriptor the store checked, never the name again.
    std::unique_ptr<QFile> movie = PrivateFileStore::shared().openFile(path);
    if (!movie) {
        emit failed(QStringLiteral("refused to play a file the kit did not import"));
        return false;
    }
    m_framesShown = 0;
    m_player->stop();
    // The new device is set before m_movie is replaced, because that assignment deletes the file
    // the player was reading until now. The URL only describes the media; the data comes from the
    // device.
    m_player->setSourceDevice(movie.get(), QUrl::fromLocalFile(path));
    m_movie = std::move(movie);
    m_player->play();
    return true;
}

void QtMediaPlayer::stop()
{
    m_player->stop();
}

bool QtMediaPlayer::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

void QtMediaPlayer::setMirrored(bool mirrored)
{
    view()->setMirrored(mirrored);
}

bool QtMediaPlayer::isMirrored() const
{
    // Asking does not create a view; without one the answer is false.
    return m_view && m_view->isMirrored();
}

VideoFrameView *QtMediaPlayer::view()
{
    // The new view has no parent until a caller gives it one. If that parent deletes it, the next
    // call makes a fresh, unmirrored view.
    if (!m_view)
        m_view = new VideoFrameView;
    return m_view;
}

void QtMediaPlayer::frameArrived(const QVideoFrame &frame)
{
    // Frames without a picture are not counted and leave the last one on display.
    if (!frame.isValid())
        return;
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    view()->showFrame(image);
    // The view already holds the frame when the signal goes out.
    if (++m_framesShown == 1)
        emit firstFrameShown();
}

// --- FakeMediaPlayer -------------------------------------------------------------

FakeMediaPlayer::FakeMediaPlayer() = default;

FakeMediaPlayer::~FakeMediaPlayer()
{
    deleteUnparented(m_view);
}

bool FakeMediaPlayer::play(const QString &path)
{
    // The file is opened only to apply the store's check, and closed again at once.
    if (!PrivateFileStore::shared().openFile(path)) {
        emit failed(QStringLiteral("refused to play a file the kit did not import"));
        return false;
    }
    m_source = path;
    m_playing = true;
    m_framesShown = 0;
    return true;
}

void FakeMediaPlayer::stop()
{
    // Stopping does not emit finished(); only finish() does.
    m_playing = false;
}

void FakeMediaPlayer::setMirrored(bool mirrored)
{
    view()->setMirrored(mirrored);
}

bool FakeMediaPlayer::isMirrored() const
{
    return m_view && m_view->isMirrored();
}

VideoFrameView *FakeMediaPlayer::view()
{
    if (!m_view)
        m_view = new VideoFrameView;
    return m_view;
}

void FakeMediaPlayer::deliverFrame(const QImage &frame)
{
    // Frames delivered before play() or after the end are dropped.
    if (!m_playing)
        return;
    view()->showFrame(frame);
    if (++m_framesShown == 1)
        emit firstFrameShown();
}

void FakeMediaPlayer::finish()
{
    if (!m_playing)
        return;
    // Cleared before the signal, so a listener may call play() again without its new state being
    // overwritten.
    m_playing = false;
    emit finished();
}

} // namespace NimbraPro
