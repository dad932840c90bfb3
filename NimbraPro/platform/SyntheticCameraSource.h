#pragma once

#include "NimbraPro/platform/CameraSource.h"
#include "NimbraPro/platform/Scheduler.h"

#include <QList>
#include <atomic>

namespace NimbraPro {

// A camera without a camera: plays a list of images or draws a scene, a frame every 1/fps s
// on the scheduler's clock (so tests drive it with the virtual clock), each made on the frame
// thread like a real camera's. Frames have the profile's portrait aspect, 720 pixels wide.
class SyntheticCameraSource final : public CameraSource
{
    Q_OBJECT
public:
    enum class Scene {
        CardEntering, // a card slides in from the left and comes to rest in the middle
        StillCard, // a card lying still
        Face, // a face in the middle, still
        MovingFace, // the same face swaying from side to side
        Images, // the images given, one after another, over and over
    };

    explicit SyntheticCameraSource(Scene scene = Scene::StillCard, double framesPerSecond = 15);
    ~SyntheticCameraSource() override;

    void setScene(Scene scene) { m_scene = scene; }
    void setImages(const QList<QImage> &images);
    // Whether a camera is there, per position; both by default.
    void setAvailable(CameraPosition position, bool available);

    bool isAvailable(CameraPosition position) const override;
    void start() override;
    void stop() override;
    bool isRunning() const override { return bool(m_timer); }
    bool hasTorch() const override { return m_configuration.position == CameraPosition::Back; }
    void setTorchOn(bool on) override;
    bool isTorchOn() const override { return m_torchOn; }

    // Frames made so far (counted on the frame thread).
    int framesDelivered() const { return m_delivered.load(); }

    // The scene's frame `index` at `size`, as the source would make it. Any thread.
    static QImage drawScene(Scene scene, int index, const QSize &size, double framesPerSecond);
    // The same, drawn into `frame` (a 32-bit image of the frame's size).
    static QImage drawScene(Scene scene, int index, QImage frame, double framesPerSecond);

private:
    void tick();

    Scene m_scene;
    double m_framesPerSecond;
    QList<QImage> m_images;
    bool m_frontAvailable = true;
    bool m_backAvailable = true;
    bool m_torchOn = false;
    int m_index = 0;
    std::shared_ptr<Timer> m_timer;
    std::atomic<int> m_delivered = 0;
};

} // namespace NimbraPro
