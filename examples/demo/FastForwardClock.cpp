#include "FastForwardClock.h"

#include <QDateTime>
#include <algorithm>

namespace Demo {

namespace {
// The most real time one step makes up for: a longer pause means the machine was busy.
constexpr double LongestStepSeconds = 0.05;
} // namespace

FastForwardClock::FastForwardClock(double speed, QObject *parent)
    : QObject(parent)
    , m_scheduler(QDateTime::currentMSecsSinceEpoch())
    , m_speed(speed)
{
    NimbraPro::Scheduler::install(&m_scheduler);
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &FastForwardClock::step);
    m_timer.start();
    m_real.start();
}

FastForwardClock::~FastForwardClock()
{
    m_timer.stop();
    NimbraPro::Scheduler::install(nullptr);
}

void FastForwardClock::step()
{
    // Advancing lets events through, this timer's too.
    if (m_stepping)
        return;
    m_stepping = true;
    const double real = m_real.restart() / 1000.0;
    m_scheduler.advance(std::min(real, LongestStepSeconds) * m_speed);
    m_stepping = false;
}

} // namespace Demo
