/*
 * Decides from sampled camera frames whether the picture is still or moving, and what the
 * manual-capture button should do about it. offer() limits the rate and hands accepted frames to
 * check(), which collects them and, once the list is full, compares the new frame with each kept
 * one through ImageDiff. Each usable comparison raises one counter and zeroes the other. The
 * counters and the callback live in a shared block, so a notification still queued for the main
 * thread can outlive the object.
 */
#include "NimbraPro/platform/StaticFrameCheck.h"

#include "NimbraPro/platform/Scheduler.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace NimbraPro {

namespace ImageDiff {

namespace {

// Largest byte difference of one row of RGB32 pixels. The alpha bytes of RGB32 are always
// 0xff on both sides, so they never count.
int rowMaximum(const uchar *a, const uchar *b, qsizetype bytes)
{
    qsizetype i = 0;
    int maximum = 0;
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        // Unsigned subtraction that saturates at 0 gives the absolute difference when both orders
        // are combined: for 10 and 200 the two results are 0 and 190, and OR yields 190.
        acc = _mm_max_epu8(acc, _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x)));
    }
    alignas(16) uchar lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), acc);
    maximum = *std::max_element(lanes, lanes + 16);
#endif
    // Takes the bytes left over after the 16-byte blocks, or the whole row without SSE2. A row of
    // 6 pixels is 24 bytes: 16 go through the block loop and 8 through here.
    for (; i < bytes; ++i)
        maximum = std::max(maximum, std::abs(int(a[i]) - int(b[i])));
    return maximum;
}

} // namespace

QImage comparable(const QImage &frame)
{
    if (frame.format() == QImage::Format_RGB32)
        return frame;
    // Premultiplied or not, the colour is compared as shown over black.
    return frame.convertToFormat(QImage::Format_RGB32);
}

std::optional<int> maxChannelDifference(const QImage &first, const QImage &second, int stopAt)
{
    if (first.isNull() || second.isNull() || first.size() != second.size())
        return std::nullopt;
    const QImage a = comparable(first);
    const QImage b = comparable(second);
    // Counts pixel bytes only, so padding at the end of a scan line is never compared.
    const qsizetype rowBytes = qsizetype(a.width()) * 4;
    int maximum = 0;
    for (int y = 0; y < a.height(); ++y) {
        maximum = std::max(maximum, rowMaximum(a.constScanLine(y), b.constScanLine(y), rowBytes));
        // The default limit of 256 is above any byte difference, so by default the whole image is
        // read.
        if (maximum >= stopAt)
            break;
    }
    return maximum;
}

} // namespace ImageDiff

StaticFrameCheck::StaticFrameCheck(std::function<void()> onComparison)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->onComparison = std::move(onComparison);
    m_frames.reserve(bufferCount);
}

StaticFrameCheck::~StaticFrameCheck()
{
    // The queued notification takes the same lock to copy the callback, so it finds either the
    // whole function or an empty one.
    std::lock_guard lock(m_shared->callbackMutex);
    m_shared->onComparison = nullptr;
}

bool StaticFrameCheck::offer(const QImage &frame)
{
    const double now = Clock::monotonicSeconds();
    {
        std::lock_guard lock(m_mutex);
        // A refused frame leaves the sample time alone. After a sample at 0.0 s, a frame at 0.3 is
        // refused and one at 0.45 is taken; the next must then wait until 0.85. The lock is
        // released before check(), which takes the same non-recursive mutex.
        if (m_lastSample && now - *m_lastSample < samplingInterval)
            return false;
        m_lastSample = now;
    }
    check(frame);
    return true;
}

void StaticFrameCheck::check(const QImage &frame)
{
    const QImage current = ImageDiff::comparable(frame);
    std::vector<QImage> pass;
    {
        std::lock_guard lock(m_mutex);
        // The frame that triggers a pass starts the next list, so passes fall on samples 8, 15, 22
        // and so on. Comparing the swapped-out list needs no lock, so other threads aren't held up
        // by the scan.
        if (int(m_frames.size()) == bufferCount)
            pass.swap(m_frames); // a snapshot; the list starts again below
    }
    for (const QImage &previous : pass) {
        // Only the side of the threshold matters, so the scan stops once it is crossed.
        const std::optional<int> difference = ImageDiff::maxChannelDifference(previous, current, stillThreshold);
        // Frames that can't be compared, such as ones of another size, change neither counter, yet
        // the notification below is still queued.
        if (difference) {
            // A difference of 99 is still and 100 is moving.
            if (*difference < stillThreshold) {
                m_shared->staticCount.fetch_add(1);
                m_shared->nonStaticCount.store(0);
            } else {
                m_shared->nonStaticCount.fetch_add(1);
                m_shared->staticCount.store(0);
            }
        }
        MainQueue::async([shared = m_shared] {
            std::function<void()> callback;
            {
                std::lock_guard lock(shared->callbackMutex);
                // The callback is copied under the lock and called outside it, so it may destroy
                // the check without deadlocking on this mutex.
                callback = shared->onComparison;
            }
            if (callback)
                callback();
        });
    }
    std::lock_guard lock(m_mutex);
    m_frames.push_back(current);
}

void StaticFrameCheck::reset()
{
    std::lock_guard lock(m_mutex);
    m_frames.clear();
    m_lastSample.reset();
    m_shared->staticCount.store(0);
    m_shared->nonStaticCount.store(0);
}

int StaticFrameCheck::bufferedFrameCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_frames.size());
}

MotionButtonAction motionButtonAction(int staticFrameCount, int nonStaticFrameCount, MotionButtonState state)
{
    // Three still comparisons hide a visible button and two moving ones bring a hidden one back.
    // While the hint is awaited the button stays hidden, even if auto-capture has stopped.
    if (staticFrameCount > 2 && state.buttonVisible)
        return MotionButtonAction::Hide;
    if (nonStaticFrameCount > 1 && !state.buttonVisible) {
        if (state.waitingForManualCaptureHint)
            return MotionButtonAction::None;
        return state.autoCaptureStopped ? MotionButtonAction::ShowWithToast : MotionButtonAction::Show;
    }
    return MotionButtonAction::None;
}

} // namespace NimbraPro
