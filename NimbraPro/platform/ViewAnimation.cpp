/*
 * Runs an animation as a chain of one-shot tasks on the main queue. start() queues the first
 * frame; each tick() passes the eased progress to the step and queues the next, until the last one
 * goes to complete(). stop() and finish() cut the chain short. m_running gates them all, so the
 * completion runs at most once, and the queued task's shared pointer keeps the object alive
 * between frames.
 */
#include "ViewAnimation.h"

#include <algorithm>
#include <cmath>

namespace NimbraPro {

double animationCurveValue(AnimationCurve curve, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
    case AnimationCurve::linear:
        return t;
    case AnimationCurve::easeIn:
        return t * t;
    case AnimationCurve::easeOut:
        return 1 - (1 - t) * (1 - t);
    case AnimationCurve::easeInOut:
        // Two parabolas that meet at 0.5: t = 0.25 gives 0.125, t = 0.75 gives 0.875.
        return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
    return t;
}

double interpolate(double from, double to, double progress)
{
    return from + (to - from) * progress;
}

QColor interpolate(const QColor &from, const QColor &to, double progress)
{
    // An invalid colour fades as a transparent version of the other one: towards alpha 200,
    // progress 0.25 gives alpha 50. At the end `to` itself is returned, even when invalid.
    if (!from.isValid())
        return progress >= 1 ? to : QColor(to.red(), to.green(), to.blue(), int(std::lround(to.alpha() * progress)));
    if (!to.isValid())
        return progress >= 1
            ? to
            : QColor(from.red(), from.green(), from.blue(), int(std::lround(from.alpha() * (1 - progress))));
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(interpolate(a.redF(), b.redF(), progress)),
        float(interpolate(a.greenF(), b.greenF(), progress)), float(interpolate(a.blueF(), b.blueF(), progress)),
        float(interpolate(a.alphaF(), b.alphaF(), progress)));
}

ViewAnimation::ViewAnimation(
    double duration, AnimationOptions options, const QObject *context, Step step, Completion completion)
    : m_duration(duration)
    , m_options(options)
    , m_context(context)
    , m_hasContext(context != nullptr)
    , m_step(std::move(step))
    , m_completion(std::move(completion))
{ }

ViewAnimation::~ViewAnimation()
{
    MainQueue::cancel(m_pending);
}

std::shared_ptr<ViewAnimation> ViewAnimation::animate(
    double duration, double delay, AnimationOptions options, const QObject *context, Step step, Completion completion)
{
    // The shared pointer must exist before start(), which calls shared_from_this().
    std::shared_ptr<ViewAnimation> animation(
        new ViewAnimation(duration, options, context, std::move(step), std::move(completion)));
    animation->start(delay);
    return animation;
}

void ViewAnimation::start(double delay)
{
    m_running = true;
    if (m_duration <= 0 && delay <= 0) {
        if (m_step)
            m_step(1);
        // A pending frame holds the animation, so a caller need not keep it.
        auto self = shared_from_this();
        m_pending = MainQueue::asyncAfter(0, [self] {
            self->m_pending = 0;
            self->complete(true);
        });
        return;
    }
    // 0.25 s gives 15 frames; the small subtraction keeps a rounding error from adding a
    // sixteenth. A zero duration with a delay gets one frame, due when the delay ends.
    m_frames = std::max(1, int(std::ceil(m_duration / frameInterval - 1e-9)));
    m_start = Clock::monotonicSeconds() + std::max(0.0, delay);
    m_frame = 0;
    auto self = shared_from_this();
    const double first = std::max(0.0, delay) + (m_duration > 0 ? m_duration / m_frames : 0);
    m_pending = MainQueue::asyncAfter(first, [self] { self->tick(); });
}

void ViewAnimation::tick()
{
    m_pending = 0;
    if (!m_running)
        return;
    // A destroyed context leaves the QPointer null, just as passing none does; m_hasContext tells
    // them apart.
    if (m_hasContext && !m_context) {
        m_running = false;
        return;
    }
    ++m_frame;
    const bool last = m_frame >= m_frames;
    const double progress = last ? 1.0 : animationCurveValue(m_options.curve, double(m_frame) / m_frames);
    // Keep the animation alive while its step runs: the step may drop the owner's reference.
    auto self = shared_from_this();
    if (m_step)
        m_step(progress);
    // The step may have called stop() or finish(); queueing another frame would then outlive the
    // end.
    if (!m_running)
        return;
    if (last) {
        complete(true);
        return;
    }
    // Each frame is due at its own time from the start, so late frames do not stretch it.
    const double due = m_start + m_duration * (m_frame + 1) / m_frames;
    m_pending = MainQueue::asyncAfter(std::max(0.0, due - Clock::monotonicSeconds()), [self] { self->tick(); });
}

void ViewAnimation::complete(bool finished)
{
    if (!m_running)
        return;
    // Cancelling the pending frame may drop the last other reference.
    auto self = shared_from_this();
    // Cleared before the completion runs, so a stop() or finish() called from it does nothing.
    m_running = false;
    MainQueue::cancel(m_pending);
    m_pending = 0;
    if (m_hasContext && !m_context)
        return;
    if (m_completion) {
        auto completion = std::move(m_completion);
        completion(finished);
    }
}

void ViewAnimation::stop(bool runCompletion)
{
    if (!m_running)
        return;
    auto self = shared_from_this();
    if (runCompletion) {
        complete(false);
        return;
    }
    m_running = false;
    MainQueue::cancel(m_pending);
    m_pending = 0;
}

void ViewAnimation::finish()
{
    if (!m_running)
        return;
    auto self = shared_from_this();
    // With the context gone the step is skipped here, and complete() skips the completion. If the
    // step itself stops the animation, complete() returns at once.
    if (m_step && !(m_hasContext && !m_context))
        m_step(1);
    complete(true);
}

} // namespace NimbraPro
