/*
 * Records a camera's picture into an MP4 file of the private store, either through Qt's media
 * recorder or by piping raw frames into an external encoder process. In both recorders start()
 * reserves a path and begins, while stop() only asks for the end; the outcome is decided in
 * stateChanged() or processEnded(). Both clear the running state before they report, so a handler
 * of finished() or failed() sees isRecording() false. reportFinished() is the last gate, turning a
 * missing, empty or foreign file into a failure.
 */
#include "NimbraPro/platform/Recorder.h"

#include "NimbraPro/platform/CameraSource.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/QtCameraSource.h"
#include "NimbraPro/platform/Scheduler.h"

#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QProcess>
#include <QUrl>
#include <cmath>

namespace NimbraPro {

namespace {

Recorder::Factory &installedRecorderFactory()
{
    static Recorder::Factory factory;
    return factory;
}

QString &pipelineProgram()
{
    static QString program = QStringLiteral("gst-launch-1.0");
    return program;
}

// The movie's suffix: Qt names MPEG-4 files .mp4 and would add it to any other name.
const QString movieSuffix = QStringLiteral("mp4");

// Clears the lowest bit of each side, with a floor of 2, because 4:2:0 H.264 needs even
// dimensions: 721x1281 becomes 720x1280, and 1x1 becomes 2x2.
QSize evenSize(QSize size)
{
    return QSize(std::max(2, size.width() & ~1), std::max(2, size.height() & ~1));
}

} // namespace

Recorder::~Recorder() = default;

std::unique_ptr<Recorder> Recorder::create(CameraSource &source)
{
    if (installedRecorderFactory())
        return installedRecorderFactory()(source);
    if (auto *camera = qobject_cast<QtCameraSource *>(&source))
        return std::make_unique<QtRecorder>(*camera);
    return std::make_unique<SyntheticRecorder>(source);
}

void Recorder::installFactory(Factory factory)
{
    installedRecorderFactory() = std::move(factory);
}

void Recorder::reportFinished(const QString &path)
{
    const QFileInfo file(path);
    if (!PrivateFileStore::shared().owns(path) || !file.isFile() || file.size() == 0) {
        reportFailed(QStringLiteral("the recording left no movie"));
        return;
    }
    emit finished(path);
}

void Recorder::reportFailed(const QString &message)
{
    emit failed(message);
}

// --- QtRecorder ------------------------------------------------------------------------

QtRecorder::QtRecorder(QtCameraSource &source)
    : m_recorder(new QMediaRecorder(this))
{
    source.captureSession()->setRecorder(m_recorder);
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setVideoCodec(QMediaFormat::VideoCodec::H264);
    m_recorder->setMediaFormat(format);
    m_recorder->setEncodingMode(QMediaRecorder::AverageBitRateEncoding);
    m_recorder->setVideoBitRate(videoBitRate);
    m_recorder->setVideoFrameRate(videoFrameRate);
    connect(m_recorder, &QMediaRecorder::recorderStateChanged, this, &QtRecorder::stateChanged);
    connect(m_recorder, &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString &message) {
        // An error without text gets one, because stateChanged() tells failure from success by
        // whether m_error is empty.
        m_error = message.isEmpty() ? QStringLiteral("the recorder failed") : message;
        stateChanged();
    });
}

QtRecorder::~QtRecorder()
{
    // Disconnected first, so that stopping does not call back into an object being destroyed.
    m_recorder->disconnect(this);
    m_recorder->stop();
}

bool QtRecorder::start()
{
    if (m_recording)
        return false;
    QString error;
    const std::optional<QString> path = PrivateFileStore::shared().newFilePath(movieSuffix, &error);
    if (!path) {
        reportFailed(error);
        return false;
    }
    m_outputPath = *path;
    m_error.clear();
    m_stopping = false;
    // Set before record(), since stateChanged() ignores whatever is signalled while this is false.
    m_recording = true;
    m_recorder->setOutputLocation(QUrl::fromLocalFile(*path));
    m_recorder->record();
    emit started(*path);
    return true;
}

void QtRecorder::stop()
{
    if (!m_recording || m_stopping)
        return;
    // Set before the recorder is stopped, so a state change delivered during that call already
    // counts as the requested end.
    m_stopping = true;
    m_recorder->stop();
    stateChanged(); // a recorder that never started is stopped already
}

void QtRecorder::stateChanged()
{
    if (!m_recording)
        return;
    // Without an error, both a stop request and a stopped recorder are needed to go on; an error
    // goes on at once.
    if (m_error.isEmpty() && (m_recorder->recorderState() != QMediaRecorder::StoppedState || !m_stopping))
        return;
    if (m_recorder->recorderState() != QMediaRecorder::StoppedState)
        m_recorder->stop();
    m_recording = false;
    m_stopping = false;
    if (!m_error.isEmpty()) {
        reportFailed(m_error);
        return;
    }
    // Qt may have adjusted the name; only the store's file is handed on.
    const QString actual = m_recorder->actualLocation().toLocalFile();
    reportFinished(actual.isEmpty() ? m_outputPath : actual);
}

// --- SyntheticRecorder -----------------------------------------------------------------

SyntheticRecorder::SyntheticRecorder(CameraSource &source, QSize frameSize)
    : m_source(&source)
    , m_requestedSize(frameSize)
{ }

SyntheticRecorder::~SyntheticRecorder()
{
    stopTimer(m_timer);
    if (m_process) {
        // Disconnected before the kill, so the forced exit is not reported as a failed recording;
        // the wait is bounded to two seconds.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
        delete m_process;
    }
}

void SyntheticRecorder::setProgram(const QString &program)
{
    pipelineProgram() = program;
}

bool SyntheticRecorder::start()
{
    // m_process stays set until processEnded(), so a start is also refused while the last file is
    // being closed.
    if (m_process || !m_source)
        return false;
    QString error;
    const std::optional<QString> path = PrivateFileStore::shared().newFilePath(movieSuffix, &error);
    if (!path) {
        reportFailed(error);
        return false;
    }
    // The size is settled once per recording, because the encoder is told it only at launch. A
    // requested size wins, then the latest frame's, then one with the device's proportions.
    const QImage first = m_source->latestFrame().latest();
    if (!m_requestedSize.isEmpty())
        m_size = evenSize(m_requestedSize);
    else if (!first.isNull())
        m_size = evenSize(first.size());
    else {
        const DeviceProfile &profile = DeviceProfile::current();
        // With a 375x812 profile, 720 * 812 / 375 rounds to 1559, which evenSize lowers to 1558.
        m_size = evenSize(QSize(720, int(std::lround(720.0 * profile.height / profile.width))));
    }
    m_outputPath = *path;
    m_framesWritten = 0;
    m_stopping = false;
    m_stderr.clear();

    // Each argument is one token of the pipeline; the location is the store's own path.
    const QStringList arguments { QStringLiteral("-q"), QStringLiteral("fdsrc"), QStringLiteral("fd=0"),
        QStringLiteral("!"), QStringLiteral("rawvideoparse"), QStringLiteral("format=bgrx"),
        QStringLiteral("width=%1").arg(m_size.width()), QStringLiteral("height=%1").arg(m_size.height()),
        QStringLiteral("framerate=%1/1").arg(videoFrameRate), QStringLiteral("!"), QStringLiteral("videoconvert"),
        QStringLiteral("!"), QStringLiteral("x264enc"), QStringLiteral("bitrate=%1").arg(videoBitRate / 1000),
        QStringLiteral("bframes=0"), QStringLiteral("speed-preset=veryfast"), QStringLiteral("!"),
        QStringLiteral("video/x-h264,profile=high"), QStringLiteral("!"), QStringLiteral("mp4mux"), QStringLiteral("!"),
        QStringLiteral("filesink"), QStringLiteral("location=%1").arg(*path) };
    // The arguments above make the encoder read raw frames from its standard input. x264enc takes
    // its bit rate in kbit/s, hence 1400000 / 1000 = 1400.
    m_process = new QProcess(this);
    m_process->setProgram(pipelineProgram());
    m_process->setArguments(arguments);
    connect(m_process, &QProcess::readyReadStandardError, this,
        [this] { m_stderr += QString::fromLocal8Bit(m_process->readAllStandardError()).left(4000); });
    connect(m_process, &QProcess::finished, this,
        [this](int exitCode, QProcess::ExitStatus status) { processEnded(exitCode, status == QProcess::CrashExit); });
    // A program that fails to start emits no finished signal, so that case is handled here; a
    // crash does emit it and is left to the handler above.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            processEnded(-1, false);
    });
    m_process->start();
    // The error handler may already have run processEnded() and cleared m_process, which is why
    // the pointer is tested here and again below.
    if (m_process && !m_process->waitForStarted(5000))
        processEnded(-1, false);
    if (!m_process)
        return false; // could not start: failed() has been reported
    m_timer = Timer::scheduled(1.0 / videoFrameRate, true, [this](Timer &) { writeFrame(); });
    writeFrame();
    emit started(*path);
    return true;
}

void SyntheticRecorder::stop()
{
    if (!m_process || m_stopping)
        return;
    // Marks the coming exit as wanted: processEnded() treats an exit without this flag as a
    // failure, even with code 0.
    m_stopping = true;
    stopTimer(m_timer);
    // The end of the input ends the stream; the pipeline then closes the file and exits.
    m_process->closeWriteChannel();
}

void SyntheticRecorder::writeFrame()
{
    if (!m_process || m_stopping || !m_source)
        return;
    QImage frame = m_source->latestFrame().latest();
    if (frame.isNull())
        return; // nothing seen yet
    // The raw stream has no frame headers, so each frame must have exactly the announced size; a
    // different one would shift all the frames after it.
    if (frame.size() != m_size)
        frame = frame.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // On a little-endian machine RGB32 lies in memory as blue, green, red and a filler byte, which
    // matches the bgrx format given to the pipeline.
    frame = frame.convertToFormat(QImage::Format_RGB32);
    // Written row by row so that no row padding enters the stream; a 720 pixel row is 2880 bytes.
    for (int y = 0; y < frame.height(); ++y)
        m_process->write(reinterpret_cast<const char *>(frame.constScanLine(y)), qint64(frame.width()) * 4);
    ++m_framesWritten;
}

void SyntheticRecorder::processEnded(int exitCode, bool crashed)
{
    // A failed start can arrive both from the error signal and from start() itself; only the first
    // call reports it.
    if (!m_process)
        return;
    stopTimer(m_timer);
    QProcess *process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    // Deleted later, because this may be running inside one of the process's own signals.
    process->deleteLater();
    const bool wasStopping = m_stopping;
    m_stopping = false;
    // The pair of -1 and no crash is what the failed start paths pass in.
    if (exitCode == -1 && !crashed) {
        reportFailed(QStringLiteral("the movie encoder could not be started"));
        return;
    }
    if (crashed || exitCode != 0 || !wasStopping) {
        reportFailed(QStringLiteral("the movie encoder failed: %1").arg(m_stderr.trimmed()));
        return;
    }
    // A clean exit does not prove that a picture was written: if the source gave only null frames,
    // the count is still 0.
    if (m_framesWritten == 0) {
        reportFailed(QStringLiteral("the recording has no frames"));
        return;
    }
    reportFinished(m_outputPath);
}

} // namespace NimbraPro
