#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

class QMediaRecorder;
class QProcess;

namespace NimbraPro {

class CameraSource;
class QtCameraSource;
class Timer;

// Records the camera's picture into a movie in the PrivateFileStore: H.264 in MPEG-4 at
// 1,400,000 bit/s and 15 frames a second. A movie is handed on by finished() only once the
// recorder has closed the file and reported no error; anything else ends in failed(). One
// recording at a time. Main thread.
class Recorder : public QObject
{
    Q_OBJECT
public:
    static constexpr int videoBitRate = 1400000;
    static constexpr int videoFrameRate = 15;

    using Factory = std::function<std::unique_ptr<Recorder>(CameraSource &source)>;

    ~Recorder() override;

    // Starts recording into a new file of the store; false, changing nothing, while a
    // recording runs or is being finished, or when no file can be made (failed() then).
    virtual bool start() = 0;
    // Ends the recording; finished() or failed() follows.
    virtual void stop() = 0;
    // From start() until the file is finished or has failed.
    virtual bool isRecording() const = 0;
    // The file of the last started recording.
    QString outputPath() const { return m_outputPath; }

    // A recorder for the source: the installed factory's, else the Qt recorder for the Qt
    // camera and the synthetic recorder for any other source.
    static std::unique_ptr<Recorder> create(CameraSource &source);
    static void installFactory(Factory factory);

signals:
    void started(const QString &path);
    void finished(const QString &path);
    void failed(const QString &message);

protected:
    // Checks the closed file (the store's, not empty) before reporting it.
    void reportFinished(const QString &path);
    void reportFailed(const QString &message);

    QString m_outputPath;
};

// QMediaRecorder on the Qt camera's capture session. Qt sets the codec, container, bit rate
// and frame rate; it has no setting for the H.264 profile, frame reordering or entropy mode,
// which stay the encoder's defaults.
class QtRecorder final : public Recorder
{
    Q_OBJECT
public:
    explicit QtRecorder(QtCameraSource &source);
    ~QtRecorder() override;

    bool start() override;
    void stop() override;
    bool isRecording() const override { return m_recording; }

private:
    void stateChanged();

    QMediaRecorder *m_recorder;
    bool m_recording = false;
    bool m_stopping = false;
    QString m_error;
};

// Encodes the source's latest frame 15 times a second (on the scheduler's clock) with
// GStreamer's command-line pipeline (x264 into MP4), so synthetic cameras give real movies.
class SyntheticRecorder final : public Recorder
{
    Q_OBJECT
public:
    // `frameSize` even in both directions; an empty size takes the first frame's.
    explicit SyntheticRecorder(CameraSource &source, QSize frameSize = QSize());
    ~SyntheticRecorder() override;

    bool start() override;
    void stop() override;
    bool isRecording() const override { return bool(m_process); }
    int framesWritten() const { return m_framesWritten; }

    // The pipeline program; another name (for tests of the failure path) or none.
    static void setProgram(const QString &program);

private:
    void writeFrame();
    void processEnded(int exitCode, bool crashed);

    QPointer<CameraSource> m_source;
    QSize m_requestedSize;
    QSize m_size;
    QProcess *m_process = nullptr;
    std::shared_ptr<Timer> m_timer;
    int m_framesWritten = 0;
    bool m_stopping = false;
    QString m_stderr;
};

} // namespace NimbraPro
