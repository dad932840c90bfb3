#pragma once

#include "NimbraPro/platform/CameraSource.h"
#include "NimbraPro/platform/Recorder.h"

#include <QObject>
#include <memory>

namespace NimbraPro {

// The one camera session of the kit. Building a configuration that differs from the running
// one stops and releases the old camera (and its recorder) first; the same configuration
// again (a retake, a return to the foreground) keeps the camera it has. Going to the
// background always stops a running recording. Main thread.
class CameraSession : public QObject
{
    Q_OBJECT
public:
    CameraSession();
    ~CameraSession() override;

    static CameraSession &shared();

    // The camera for the configuration, configured (not started).
    CameraSource &configure(const CameraConfiguration &configuration);
    // The current camera, if any.
    CameraSource *source() const { return m_source.get(); }
    // The recorder of the current camera, made on first use; none without a camera.
    Recorder *recorder();
    // Stops and releases the camera and its recorder (the screen goes away).
    void release();

    // Cameras made since this session began (each reconfiguration counts one).
    int camerasMade() const { return m_camerasMade; }

signals:
    // A camera was stopped and released, about to be replaced or gone.
    void released();

private:
    void enteredBackground();

    std::unique_ptr<CameraSource> m_source;
    std::unique_ptr<Recorder> m_recorder;
    int m_camerasMade = 0;
};

} // namespace NimbraPro
