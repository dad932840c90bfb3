/*
 * Counts down on a repeating timer; stopping keeps the value reached, while running out restores
 * 60 before onFinished, so that callback may start a new round.
 */
#include "CodeCountdown.h"

namespace NimbraPro {

void CodeCountdown::start()
{
    stopTimer(m_timer);
    m_timer = Timer::scheduled(1.0, true, [this](Timer &) { tick(); });
}

void CodeCountdown::stop()
{
    stopTimer(m_timer);
}

void CodeCountdown::tick()
{
    const int shown = m_next;
    --m_next;
    if (onTick)
        onTick(shown);
    if (m_next < 0) {
        m_next = Seconds;
        stopTimer(m_timer);
        if (onFinished)
            onFinished();
    }
}

} // namespace NimbraPro
