/*
 * Feeds frames from a QCamera to the CameraSource base class. applyConfiguration() builds a fresh
 * camera for the configured position and preset and attaches it to the one session, which lives as
 * long as the source, as does its sink. The sink calls frameArrived() directly, perhaps on a
 * back-end thread, and that hands a conversion job to submitFrame(); m_running is therefore atomic
 * and m_portrait has a mutex.
 */
#include "NimbraPro/platform/QtCameraSource.h"

#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/Scheduler.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <mutex>

namespace NimbraPro {

namespace {

// Guards failedDevices(), which all sources share; an id put there stays for the rest of the
// process.
std::mutex failedMutex;
QSet<QByteArray> &failedDevices()
{
    static QSet<QByteArray> ids;
    return ids;
}

QCameraFormat formatFor(const QCameraDevice &device, const QSize &preset)
{
    // The preset when the camera has it, else the nearest size by area.
    QCameraFormat best;
    qint64 bestDistance = -1;
    // Only areas are compared. For 1280x720 (921600 pixels), 640x480 is 614400 away and 1920x1080
    // is 1152000 away, so 640x480 wins. Equal distances go to the higher frame rate.
    const qint64 wanted = qint64(preset.width()) * preset.height();
    for (const QCameraFormat &format : device.videoFormats()) {
        const QSize size = format.resolution();
        const qint64 distance = std::abs(qint64(size.width()) * size.height() - wanted);
        if (bestDistance < 0 || distance < bestDistance
            || (distance == bestDistance && format.maxFrameRate() > best.maxFrameRate())) {
            best = format;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

QtCameraSource::QtCameraSource()
    : m_session(new QMediaCaptureSession(this))
    , m_sink(new QVideoSink(this))
{
    m_session->setVideoSink(m_sink);
    // The sink may report from the media back-end's thread: the frame is converted on ours.
    connect(
        m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) { frameArrived(frame); },
        Qt::DirectConnection);
}

QtCameraSource::~QtCameraSource()
{
    // Disconnected first, so that no new frame is submitted by the time flushFrames() runs.
    m_sink->disconnect(this);
    release();
    flushFrames();
}

QCameraDevice QtCameraSource::deviceFor(CameraPosition position)
{
    const QCameraDevice::Position side
        = position == CameraPosition::Front ? QCameraDevice::FrontFace : QCameraDevice::BackFace;
    // Only the first camera without a side is kept, as a fallback: a matching camera later in the
    // list still wins. One that names the opposite side is never used.
    QCameraDevice unspecified;
    for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
        if (device.position() == side)
            return device;
        if (device.position() == QCameraDevice::UnspecifiedPosition && unspecified.isNull())
            unspecified = device;
    }
    return unspecified;
}

bool QtCameraSource::hasFailedToOpen(const QCameraDevice &device)
{
    std::lock_guard lock(failedMutex);
    return failedDevices().contains(device.id());
}

bool QtCameraSource::isAvailable(CameraPosition position) const
{
    return !deviceFor(position).isNull();
}

void QtCameraSource::applyConfiguration()
{
    // release() leaves m_running alone, so a running source restarts with its new camera. start()
    // calls this before setting the flag, so the camera is not started twice.
    const bool wasRunning = m_running;
    release();
    {
        const DeviceProfile &profile = DeviceProfile::current();
        std::lock_guard lock(m_portraitMutex);
        m_portrait = QSizeF(profile.width, profile.height);
    }
    const QCameraDevice device = deviceFor(m_configuration.position);
    if (device.isNull())
        return; // no camera: the session runs without one and no frames come
    m_camera = new QCamera(device, this);
    const QCameraFormat format = formatFor(device, m_configuration.preset);
    if (!format.isNull())
        m_camera->setCameraFormat(format);
    if (m_camera->isFocusModeSupported(QCamera::FocusModeAuto))
        m_camera->setFocusMode(QCamera::FocusModeAuto);
    // Capped at what the camera can do: a wish of 2.0 on a camera with a maximum of 1.5 gives 1.5.
    if (m_configuration.zoomFactor && m_camera->maximumZoomFactor() > 1)
        m_camera->setZoomFactor(float(std::min<double>(*m_configuration.zoomFactor, m_camera->maximumZoomFactor())));
    connect(m_camera, &QCamera::errorOccurred, this, [this, device](QCamera::Error error, const QString &message) {
        if (error == QCamera::NoError)
            return;
        {
            // The lock ends before failed() is emitted: a slot that calls hasFailedToOpen() takes
            // the same mutex, and finds the id already in the set.
            std::lock_guard lock(failedMutex);
            failedDevices().insert(device.id());
        }
        emit failed(message);
    });
    connect(m_camera, &QCamera::activeChanged, this, [this](bool active) {
        if (active)
            emit started();
    });
    m_session->setCamera(m_camera);
    if (wasRunning)
        m_camera->start();
}

void QtCameraSource::start()
{
    if (m_running)
        return;
    if (!m_camera)
        applyConfiguration();
    // Set even without a camera, and before the camera starts, since frameArrived() drops frames
    // while it is false.
    m_running = true;
    if (m_camera)
        m_camera->start();
}

void QtCameraSource::stop()
{
    if (!m_running)
        return;
    // Cleared first, so frames that still arrive while the camera stops are dropped. The camera
    // object is kept for the next start().
    m_running = false;
    if (m_camera)
        m_camera->stop();
    flushFrames();
    emit stopped();
}

void QtCameraSource::release()
{
    if (!m_camera)
        return;
    m_camera->stop();
    // Detached from the session before it is deleted. m_camera is a QPointer and turns null by
    // itself, which start() and the torch methods test for.
    m_session->setCamera(nullptr);
    delete m_camera;
}

bool QtCameraSource::hasTorch() const
{
    return m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn);
}

void QtCameraSource::setTorchOn(bool on)
{
    if (hasTorch())
        m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
}

bool QtCameraSource::isTorchOn() const
{
    return m_camera && m_camera->torchMode() == QCamera::TorchOn;
}

void QtCameraSource::frameArrived(const QVideoFrame &frame)
{
    if (!frame.isValid() || !m_running)
        return;
    QSizeF portrait;
    {
        // Copied under the lock, so the job below carries its own value and needs nothing from
        // this object.
        std::lock_guard lock(m_portraitMutex);
        portrait = m_portrait;
    }
    // A video frame is a shared handle; mapping and converting happen on the frame thread.
    submitFrame([frame, portrait]() mutable {
        const QImage image = frame.toImage();
        if (image.isNull())
            return QImage(); // skipped
        return CameraFrames::croppedToAspect(image.convertToFormat(QImage::Format_RGB32), portrait);
    });
}

} // namespace NimbraPro
