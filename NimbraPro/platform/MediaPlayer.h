#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QFile;
class QAudioOutput;
class QMediaPlayer;
class QVideoFrame;
class QVideoSink;

namespace NimbraPro {

// Shows the frames a player hands it, scaled to fill or fit the view and mirrored when
// asked (front-camera movies).
class VideoFrameView : public QWidget
{
    Q_OBJECT
public:
    explicit VideoFrameView(QWidget *parent = nullptr);

    void setMirrored(bool mirrored);
    bool isMirrored() const { return m_mirrored; }
    // Fill (crop the overflow, the default) or fit (letterbox).
    void setAspectFill(bool fill);
    void showFrame(const QImage &frame);
    QImage currentFrame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_frame;
    bool m_mirrored = false;
    bool m_aspectFill = true;
};

// Plays a movie from the PrivateFileStore in a view, from the start to the end, without
// seeking. Signals on the main thread.
class MediaPlayer : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<MediaPlayer>()>;

    ~MediaPlayer() override;

    // Starts playing the store's movie at once; false (and failed()) for a path the store
    // does not own.
    virtual bool play(const QString &path) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Mirrors the picture horizontally (front-camera movies).
    virtual void setMirrored(bool mirrored) = 0;
    virtual bool isMirrored() const = 0;
    // The view the movie is shown in; the player deletes it only while it has no parent.
    virtual VideoFrameView *view() = 0;
    // Frames shown since play().
    virtual int framesShown() const = 0;

    // A new player from the installed factory, or a Qt Multimedia player.
    static std::unique_ptr<MediaPlayer> create();
    // Installs a factory for tests; an empty one restores the Qt player.
    static void installFactory(Factory factory);

signals:
    void firstFrameShown();
    void finished();
    void failed(const QString &message);
};

// QMediaPlayer drawing through a QVideoSink into a VideoFrameView.
class QtMediaPlayer final : public MediaPlayer
{
    Q_OBJECT
public:
    QtMediaPlayer();
    ~QtMediaPlayer() override;

    bool play(const QString &path) override;
    void stop() override;
    bool isPlaying() const override;
    void setMirrored(bool mirrored) override;
    bool isMirrored() const override;
    VideoFrameView *view() override;
    int framesShown() const override { return m_framesShown; }

private:
    void frameArrived(const QVideoFrame &frame);

    QMediaPlayer *m_player;
    QVideoSink *m_sink;
    QAudioOutput *m_audio;
    std::unique_ptr<QFile> m_movie; // the checked file the player reads from
    QPointer<VideoFrameView> m_view;
    int m_framesShown = 0;
};

// Records what a screen asked for; tests deliver frames and the end by hand.
class FakeMediaPlayer final : public MediaPlayer
{
    Q_OBJECT
public:
    FakeMediaPlayer();
    ~FakeMediaPlayer() override;

    bool play(const QString &path) override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }
    void setMirrored(bool mirrored) override;
    bool isMirrored() const override;
    VideoFrameView *view() override;
    int framesShown() const override { return m_framesShown; }

    QString source() const { return m_source; }
    void deliverFrame(const QImage &frame);
    void finish();

private:
    QString m_source;
    bool m_playing = false;
    int m_framesShown = 0;
    QPointer<VideoFrameView> m_view;
};

} // namespace NimbraPro
