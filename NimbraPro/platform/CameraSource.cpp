/*
 * Carries camera frames to a handler on a thread of their own, keeping only the newest one
 * waiting. submitFrame() queues a producer, the frame thread runs it, and handleFrame() stores the
 * image before calling the handler. No lock of these classes is held while a producer or handler
 * runs. Pixel buffers come from a pool and return to it through QImage's cleanup function.
 */
#include "NimbraPro/platform/CameraSource.h"

#include "NimbraPro/platform/QtCameraSource.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <sys/mman.h>
#include <vector>

namespace NimbraPro {

void LatestFrameSlot::store(const QImage &frame)
{
    std::lock_guard lock(m_mutex);
    m_frame = frame;
    ++m_sequence;
}

QImage LatestFrameSlot::latest() const
{
    std::lock_guard lock(m_mutex);
    return m_frame;
}

quint64 LatestFrameSlot::sequence() const
{
    std::lock_guard lock(m_mutex);
    return m_sequence;
}

void LatestFrameSlot::clear()
{
    std::lock_guard lock(m_mutex);
    m_frame = QImage();
    m_sequence = 0;
}

// Shared by the pool and each loan, so a frame that outlives its pool still finds a mutex and the
// open flag when its buffer comes back. The mutex guards both other fields.
struct FrameBufferPool::State
{
    struct Buffer
    {
        void *data = nullptr;
        size_t bytes = 0;
    };

    std::mutex mutex;
    std::vector<Buffer> spares;
    bool open = true;

    static void unmap(const Buffer &buffer) { munmap(buffer.data, buffer.bytes); }
};

namespace {

// Counts threads with work, not frames: setActive() adds at most one for each FrameThread.
std::atomic<int> activeFrameThreads { 0 };

struct FrameBufferLoan
{
    std::shared_ptr<FrameBufferPool::State> state;
    void *data = nullptr;
    size_t bytes = 0;
};

// Runs on whichever thread drops the last copy of the image. The loan is declared before the lock,
// so the mutex is unlocked before the last reference to its State can go.
void returnFrameBuffer(void *info)
{
    const std::unique_ptr<FrameBufferLoan> loan(static_cast<FrameBufferLoan *>(info));
    {
        std::lock_guard lock(loan->state->mutex);
        if (loan->state->open && int(loan->state->spares.size()) < FrameBufferPool::spareBuffers) {
            loan->state->spares.push_back({ loan->data, loan->bytes });
            return;
        }
    }
    // Reached when the pool has gone or already holds its four spares; the lock is released by
    // now, so the system call holds up nobody.
    munmap(loan->data, loan->bytes);
}

} // namespace

FrameBufferPool::FrameBufferPool()
    : m_state(std::make_shared<State>())
{ }

FrameBufferPool::~FrameBufferPool()
{
    std::vector<State::Buffer> spares;
    {
        std::lock_guard lock(m_state->mutex);
        // Once closed, frames still out unmap their own buffers instead of adding them to a list
        // that nobody would empty.
        m_state->open = false;
        spares.swap(m_state->spares);
    }
    for (const State::Buffer &buffer : spares)
        State::unmap(buffer);
}

QImage FrameBufferPool::image(const QSize &size, QImage::Format format)
{
    // The line length below assumes four bytes a pixel, so other depths get an ordinary QImage.
    if (size.isEmpty() || QImage::toPixelFormat(format).bitsPerPixel() != 32)
        return QImage(size, format);
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(size.height());
    void *data = nullptr;
    {
        std::lock_guard lock(m_state->mutex);
        for (auto it = m_state->spares.begin(); it != m_state->spares.end(); ++it) {
            // Only the byte count has to match: 1080x1920 and 1920x1080 both need 8294400 bytes
            // and can use each other's buffers.
            if (it->bytes == bytes) {
                data = it->data;
                m_state->spares.erase(it);
                break;
            }
        }
        // Spares of another size (the camera changed) are of no more use.
        if (!data) {
            for (const State::Buffer &buffer : m_state->spares)
                State::unmap(buffer);
            m_state->spares.clear();
        }
    }
    if (!data) {
        data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED)
            return QImage(size, format);
    }
    // The image's cleanup function deletes this loan, which also keeps the State alive until then.
    auto *loan = new FrameBufferLoan { m_state, data, bytes };
    return QImage(
        static_cast<uchar *>(data), size.width(), size.height(), bytesPerLine, format, returnFrameBuffer, loan);
}

QImage FrameBufferPool::copied(const QImage &frame)
{
    if (frame.isNull() || frame.depth() != 32)
        return frame;
    QImage copy = image(frame.size(), frame.format());
    if (copy.isNull())
        return frame;
    const qsizetype lineBytes = qsizetype(frame.width()) * 4;
    // Copied line by line because the source may have a different line length in memory, as a
    // cropped or wrapped frame can.
    for (int y = 0; y < frame.height(); ++y)
        std::memcpy(copy.scanLine(y), frame.constScanLine(y), size_t(lineBytes));
    copy.setDevicePixelRatio(frame.devicePixelRatio());
    return copy;
}

int FrameBufferPool::spareCount() const
{
    std::lock_guard lock(m_state->mutex);
    return int(m_state->spares.size());
}

int FrameThread::activeCount()
{
    return activeFrameThreads.load();
}

void FrameThread::setActive(bool active)
{
    // Repeated calls with the same value must not count twice, or the total would never return to
    // zero.
    if (active == m_active)
        return;
    m_active = active;
    activeFrameThreads += active ? 1 : -1;
}

// m_thread is the last member declared, so the mutex, condition and flags exist before run() first
// uses them.
FrameThread::FrameThread(Handler handler)
    : m_handler(std::move(handler))
    , m_thread([this] { run(); })
{ }

FrameThread::~FrameThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_pending = nullptr;
    }
    m_wake.notify_all();
    // Waits for a frame in hand to finish. The frame thread itself must not destroy this object,
    // since a thread cannot join itself.
    m_thread.join();
    std::lock_guard lock(m_mutex);
    // A producer dropped above never reached run(), so the thread may still be counted as active.
    setActive(false);
}

void FrameThread::submit(std::function<QImage()> produce)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_quit)
            return;
        // If A is being handled while B and then C arrive, C overwrites B and only A and C run.
        m_pending = std::move(produce);
        setActive(true);
    }
    m_wake.notify_all();
}

void FrameThread::flush()
{
    std::unique_lock lock(m_mutex);
    m_pending = nullptr;
    // With a frame in hand, run() clears the active mark when it finishes; otherwise nothing else
    // would after the drop.
    if (!m_busy)
        setActive(false);
    // Waiting here on the frame thread would wait for its own m_busy to clear, which cannot happen
    // until this call returns.
    if (isFrameThread())
        return; // a handler that stops its own camera
    m_wake.wait(lock, [this] { return !m_busy; });
}

bool FrameThread::isIdle() const
{
    std::lock_guard lock(m_mutex);
    return !m_pending && !m_busy;
}

void FrameThread::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        // The condition is checked before sleeping, so a frame submitted while the last one was
        // being handled is not missed.
        m_wake.wait(lock, [this] { return m_quit || m_pending; });
        if (m_quit)
            return;
        std::function<QImage()> produce = std::move(m_pending);
        // A moved-from std::function has an unspecified value, and one left non-empty would look
        // like another waiting frame.
        m_pending = nullptr;
        m_busy = true;
        // Unlocked so that submit() can replace the waiting frame while this one is made and
        // handled.
        lock.unlock();
        const QImage frame = produce();
        if (!frame.isNull())
            m_handler(frame);
        lock.lock();
        m_busy = false;
        if (!m_pending)
            setActive(false);
        // Wakes a flush() that waits for m_busy; it shares this condition with the loop itself.
        m_wake.notify_all();
    }
}

namespace {
CameraSource::Factory &installedCameraFactory()
{
    static CameraSource::Factory factory;
    return factory;
}
} // namespace

CameraSource::CameraSource()
    : m_frames(std::make_unique<FrameThread>([this](const QImage &frame) { handleFrame(frame); }))
{ }

CameraSource::~CameraSource()
{
    // Subclasses stop before this; the thread ends before the slot and handler go.
    m_frames.reset();
}

void CameraSource::configure(const CameraConfiguration &configuration)
{
    // Stored first so that an override of applyConfiguration() reads the new values.
    m_configuration = configuration;
    applyConfiguration();
}

void CameraSource::setFrameHandler(FrameHandler handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_handler = std::move(handler);
}

std::unique_ptr<CameraSource> CameraSource::create()
{
    if (installedCameraFactory())
        return installedCameraFactory()();
    return std::make_unique<QtCameraSource>();
}

void CameraSource::installFactory(Factory factory)
{
    installedCameraFactory() = std::move(factory);
}

void CameraSource::submitFrame(std::function<QImage()> produce)
{
    m_frames->submit(std::move(produce));
}

bool CameraSource::isHandlingFrames() const
{
    return m_frames && !m_frames->isIdle();
}

void CameraSource::flushFrames()
{
    m_frames->flush();
}

void CameraSource::handleFrame(const QImage &frame)
{
    m_latest.store(frame);
    FrameHandler handler;
    {
        std::lock_guard lock(m_handlerMutex);
        // The handler is called on a copy outside the lock, so it may itself call
        // setFrameHandler(). A handler just replaced can therefore still be finishing its frame;
        // flushFrames() waits for that.
        handler = m_handler;
    }
    if (handler)
        handler(frame);
}

namespace CameraFrames {

QRect centreCrop(const QSize &frameSize, const QSizeF &portrait)
{
    if (frameSize.isEmpty() || portrait.isEmpty() || !std::isfinite(portrait.width())
        || !std::isfinite(portrait.height()))
        return QRect(QPoint(0, 0), frameSize);
    const double aspect = portrait.width() / portrait.height();
    int width = frameSize.width();
    int height = frameSize.height();
    // A 1920x1080 frame for a 9:16 portrait has 1.78 > 0.5625, so the width is cut to 1080 *
    // 0.5625 = 607.5, rounded to 608, and the crop starts at x = (1920 - 608) / 2 = 656. The lower
    // bound of 1 keeps extreme aspects from giving an empty crop.
    if (double(width) / height > aspect)
        width = std::max(1, int(std::lround(height * aspect)));
    else
        height = std::max(1, int(std::lround(width / aspect)));
    return QRect((frameSize.width() - width) / 2, (frameSize.height() - height) / 2, width, height);
}

QImage croppedToAspect(const QImage &frame, const QSizeF &portrait)
{
    if (frame.isNull())
        return frame;
    const QRect part = centreCrop(frame.size(), portrait);
    // The crop never exceeds the frame, so equal sizes mean the whole frame and its pixels can be
    // shared.
    QImage result = part.size() == frame.size() ? frame : frame.copy(part);
    result.setDevicePixelRatio(1);
    return result;
}

} // namespace CameraFrames

} // namespace NimbraPro
