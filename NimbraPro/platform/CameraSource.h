#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace NimbraPro {

enum class CameraPosition { Front, Back };
enum class FocusMode { Auto, ContinuousAuto };

// What a capture screen asks of the camera.
struct CameraConfiguration
{
    CameraPosition position = CameraPosition::Back;
    QSize preset = QSize(1920, 1080); // landscape, as cameras name their modes
    std::optional<double> zoomFactor;
    FocusMode focusMode = FocusMode::ContinuousAuto;

    // Front camera for faces (1280x720), back camera with 1920x1080 for documents.
    static CameraConfiguration front()
    {
        return { CameraPosition::Front, QSize(1280, 720), std::nullopt, FocusMode::ContinuousAuto };
    }
    static CameraConfiguration back() { return {}; }

    bool operator==(const CameraConfiguration &) const = default;
};

// The newest camera frame, handed from the frame thread to the main thread. Whole images are
// swapped under a lock; a reader gets an implicitly shared snapshot.
class LatestFrameSlot
{
public:
    void store(const QImage &frame);
    QImage latest() const;
    // Frames stored so far; 0 after clear().
    quint64 sequence() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QImage m_frame;
    quint64 m_sequence = 0;
};

// Whole-frame buffers that camera frames are drawn or copied into and that come back when the
// last copy of a frame goes: a camera makes frames of one size many times a second, and
// buffers of the allocator would either fault in fresh pages for each frame or stay behind in
// the frame thread's arena after the camera has gone. A few spare buffers are kept; the rest,
// and the spares when the pool goes, return to the system. Any thread.
class FrameBufferPool
{
public:
    static constexpr int spareBuffers = 4;

    FrameBufferPool();
    ~FrameBufferPool();
    FrameBufferPool(const FrameBufferPool &) = delete;
    FrameBufferPool &operator=(const FrameBufferPool &) = delete;

    // An image of the size in a 32-bit format, its pixels undefined; null for an empty size.
    QImage image(const QSize &size, QImage::Format format = QImage::Format_RGB32);
    // A copy of the frame in a buffer of the pool (32-bit formats), or the frame as it is.
    QImage copied(const QImage &frame);
    int spareCount() const;

    struct State; // shared with the frames out on loan

private:
    std::shared_ptr<State> m_state;
};

// A serial frame thread: the newest frame waiting replaces an older one that has not been
// handled yet, as a camera drops late frames.
class FrameThread
{
public:
    using Handler = std::function<void(const QImage &)>;

    explicit FrameThread(Handler handler);
    ~FrameThread(); // drops what waits and joins

    // Any thread: `produce` runs on the frame thread and makes the frame handed on.
    void submit(std::function<QImage()> produce);
    // Drops what waits and returns once no frame is being handled.
    void flush();
    bool isFrameThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    // How many frame threads have a frame waiting or being handled, for whoever must wait for
    // the cameras to be done (tests on a virtual clock).
    static int activeCount();
    // Whether no frame waits and none is being handled.
    bool isIdle() const;

private:
    void run();
    void setActive(bool active); // under m_mutex

    Handler m_handler;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<QImage()> m_pending;
    bool m_busy = false;
    bool m_quit = false;
    bool m_active = false;
    std::thread m_thread;
};

// A camera. Configuration, start and stop on the main thread; started(), stopped() and
// failed() arrive there. Frames arrive on the source's frame thread, in the
// portrait aspect of the DeviceProfile: each is stored in latestFrame() first, then passed to
// the frame handler there. After stop() returns no handler runs until the next start().
// Features a camera lacks (zoom, focus, torch) are left alone.
class CameraSource : public QObject
{
    Q_OBJECT
public:
    using FrameHandler = std::function<void(const QImage &)>;
    using Factory = std::function<std::unique_ptr<CameraSource>()>;

    CameraSource();
    ~CameraSource() override;

    // Whether a camera is there for the position.
    virtual bool isAvailable(CameraPosition position) const = 0;
    virtual void configure(const CameraConfiguration &configuration);
    CameraConfiguration configuration() const { return m_configuration; }
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual bool hasTorch() const { return false; }
    virtual void setTorchOn(bool) { }
    virtual bool isTorchOn() const { return false; }

    LatestFrameSlot &latestFrame() { return m_latest; }
    const LatestFrameSlot &latestFrame() const { return m_latest; }
    // Main thread; the handler runs on the frame thread.
    void setFrameHandler(FrameHandler handler);
    // Whether a frame is waiting for the frame thread or being handled there (tests on a
    // virtual clock let it through before time moves on).
    bool isHandlingFrames() const;

    // A new source from the installed factory, or the Qt Multimedia camera.
    static std::unique_ptr<CameraSource> create();
    static void installFactory(Factory factory);

signals:
    void started();
    void stopped();
    void failed(const QString &message);

protected:
    // The buffers frames of this camera are made in (frame thread).
    FrameBufferPool &frameBuffers() { return m_buffers; }
    // Any thread: the frame is made and handed on on the frame thread.
    void submitFrame(std::function<QImage()> produce);
    // Waits for the frame thread to go idle and drops what waits there.
    void flushFrames();
    virtual void applyConfiguration() { }

    CameraConfiguration m_configuration;

private:
    void handleFrame(const QImage &frame);

    FrameBufferPool m_buffers;
    LatestFrameSlot m_latest;
    std::mutex m_handlerMutex;
    FrameHandler m_handler;
    std::unique_ptr<FrameThread> m_frames;
};

namespace CameraFrames {
// The centred part of a frame of `frameSize` that has the aspect of `portrait` (width over
// height); the whole frame when either has no area.
QRect centreCrop(const QSize &frameSize, const QSizeF &portrait);
// The centred part of the frame in that aspect (a landscape webcam frame becomes a portrait
// picture as a phone camera gives it), at scale 1.
QImage croppedToAspect(const QImage &frame, const QSizeF &portrait);
} // namespace CameraFrames

} // namespace NimbraPro
