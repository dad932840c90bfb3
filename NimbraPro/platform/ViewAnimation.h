#pragma once

#include "Scheduler.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace NimbraPro {

enum class AnimationCurve { easeInOut, easeIn, easeOut, linear };

// How an animation runs: its timing curve and whether views take input meanwhile.
struct AnimationOptions
{
    bool allowUserInteraction = false;
    AnimationCurve curve = AnimationCurve::easeInOut;

    friend bool operator==(const AnimationOptions &, const AnimationOptions &) = default;
};

// The curve's value at `t` (0 to 1).
double animationCurveValue(AnimationCurve curve, double t);
// Straight interpolation helpers for animation steps.
double interpolate(double from, double to, double progress);
QColor interpolate(const QColor &from, const QColor &to, double progress);

// A view animation on the platform scheduler, so that tests run it on the virtual clock.
// `step` receives the eased progress from 0 to 1 about sixty times a second and always ends
// with 1; `completion` then receives true. Stopping it early calls `completion` with false
// unless asked not to. Nothing runs once `context` is destroyed. A running animation keeps
// itself alive; callers hold it only to stop it.
class ViewAnimation : public std::enable_shared_from_this<ViewAnimation>
{
public:
    using Step = std::function<void(double progress)>;
    using Completion = std::function<void(bool finished)>;

    static constexpr double frameInterval = 1.0 / 60;

    // A duration of 0 or less applies the end state at once and completes on the next turn
    // of the main queue.
    static std::shared_ptr<ViewAnimation> animate(double duration, double delay, AnimationOptions options,
        const QObject *context, Step step, Completion completion = {});
    ~ViewAnimation();

    bool isRunning() const { return m_running; }
    double duration() const { return m_duration; }
    AnimationOptions options() const { return m_options; }
    // Stops where it is. With `runCompletion` the completion is called with false.
    void stop(bool runCompletion = true);
    // Jumps to the end state and completes with true.
    void finish();

private:
    ViewAnimation(double duration, AnimationOptions options, const QObject *context, Step step, Completion completion);
    void start(double delay);
    void tick();
    void complete(bool finished);

    double m_duration;
    AnimationOptions m_options;
    QPointer<const QObject> m_context;
    bool m_hasContext;
    Step m_step;
    Completion m_completion;
    double m_start = 0;
    int m_frame = 0;
    int m_frames = 1;
    TaskId m_pending = 0;
    bool m_running = false;
};

// Stops an animation held in an optional slot (without its completion) and empties the slot.
inline void stopAnimation(std::shared_ptr<ViewAnimation> &animation, bool runCompletion = false)
{
    if (animation) {
        auto stopping = std::move(animation);
        stopping->stop(runCompletion);
    }
}

} // namespace NimbraPro
