#pragma once

#include "NimbraPro/platform/CameraSource.h"

#include <QCameraDevice>
#include <QPointer>
#include <QSet>
#include <atomic>
#include <mutex>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace NimbraPro {

// QCamera in a QMediaCaptureSession, frames through a QVideoSink. A camera that names no side
// (a webcam) serves either position. Its landscape frames are cut to the profile's portrait
// aspect. The session is also open to a recorder (captureSession()).
class QtCameraSource final : public CameraSource
{
    Q_OBJECT
public:
    QtCameraSource();
    ~QtCameraSource() override;

    bool isAvailable(CameraPosition position) const override;
    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    bool hasTorch() const override;
    void setTorchOn(bool on) override;
    bool isTorchOn() const override;

    // The session a recorder joins; lives as long as the source.
    QMediaCaptureSession *captureSession() const { return m_session; }

    // The camera for a position: one on that side, else one that names no side.
    static QCameraDevice deviceFor(CameraPosition position);
    // Devices that could not be opened in this run (for the permission source).
    static bool hasFailedToOpen(const QCameraDevice &device);

protected:
    void applyConfiguration() override;

private:
    void frameArrived(const QVideoFrame &frame);
    void release();

    QMediaCaptureSession *m_session;
    QVideoSink *m_sink;
    QPointer<QCamera> m_camera;
    std::atomic<bool> m_running = false; // read by the back-end's thread
    std::mutex m_portraitMutex;
    QSizeF m_portrait;
};

} // namespace NimbraPro
