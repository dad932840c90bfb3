#pragma once

#include <QImage>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace NimbraPro {

namespace ImageDiff {

// The largest difference of one colour channel (red, green or blue) between two frames of
// the same size, 0 to 255; alpha is ignored. With `stopAt` the scan ends as soon as a
// difference of at least `stopAt` is found and returns it (the true maximum may be larger).
// None when either frame is null or the sizes differ. Any thread.
std::optional<int> maxChannelDifference(const QImage &first, const QImage &second, int stopAt = 256);

// The frame in the 32-bit layout the comparison reads (shared, not copied, when it is already).
QImage comparable(const QImage &frame);

} // namespace ImageDiff

// Watches whether the camera picture stands still. Frames are offered from the camera's frame
// thread; at most one every 0.4 s (on the scheduler's clock) is sampled. Seven samples are
// kept; the eighth is compared with all seven (oldest first), after which the list starts
// again with the eighth. A comparison below 100 counts as still, otherwise as moving; the
// two counters say how many comparisons in a row found each.
//
// offer() and check() on one frame thread at a time; reset() and the counters from any
// thread. `onComparison` runs on the main thread after each comparison, reading the
// counters then; it is dropped once the check is destroyed.
class StaticFrameCheck
{
public:
    static constexpr double samplingInterval = 0.4;
    static constexpr int bufferCount = 7;
    static constexpr int stillThreshold = 100;

    explicit StaticFrameCheck(std::function<void()> onComparison = {});
    ~StaticFrameCheck();
    StaticFrameCheck(const StaticFrameCheck &) = delete;
    StaticFrameCheck &operator=(const StaticFrameCheck &) = delete;

    // Samples the frame when the interval has passed since the last sample; whether it did.
    bool offer(const QImage &frame);
    // One sample: a comparison pass when seven frames are kept, then the frame is kept.
    void check(const QImage &frame);
    // Back to the start: no frames, no counts, no last sample (the screen is about to show).
    void reset();

    int staticFrameCount() const { return m_shared->staticCount.load(); }
    int nonStaticFrameCount() const { return m_shared->nonStaticCount.load(); }
    int bufferedFrameCount() const;

private:
    struct Shared
    {
        std::atomic<int> staticCount { 0 };
        std::atomic<int> nonStaticCount { 0 };
        std::mutex callbackMutex;
        std::function<void()> onComparison;
    };

    std::shared_ptr<Shared> m_shared;
    mutable std::mutex m_mutex; // guards the frames and the last sample time
    std::vector<QImage> m_frames;
    std::optional<double> m_lastSample;
};

// What the manual-capture button does after a comparison.
enum class MotionButtonAction {
    None,
    Hide, // also takes the manual-capture toast away
    Show,
    ShowWithToast, // after the auto-capture time-out: the toast with the manual-capture text
};

struct MotionButtonState
{
    bool buttonVisible = false;
    // Automatic capture waits for its own hint to show the button first.
    bool waitingForManualCaptureHint = false;
    bool autoCaptureStopped = false;
};

// More than 2 still comparisons in a row hide a visible button; more than 1 moving comparison
// in a row shows a hidden one.
MotionButtonAction motionButtonAction(int staticFrameCount, int nonStaticFrameCount, MotionButtonState state);

} // namespace NimbraPro
