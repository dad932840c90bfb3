#pragma once

#include "NimbraPro/platform/Scheduler.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace Demo {

// Runs the kit's clock faster than real time while this lives: every few milliseconds of an
// idle event loop, the kit's virtual clock moves `speed` times as far and the work due on the
// way runs. When the machine is busy the steps come later and stay short, so the kit never
// has more due than the machine can do: a slow machine walks slower, never differently.
class FastForwardClock : public QObject
{
public:
    explicit FastForwardClock(double speed, QObject *parent = nullptr);
    ~FastForwardClock() override;
    FastForwardClock(const FastForwardClock &) = delete;
    FastForwardClock &operator=(const FastForwardClock &) = delete;

    double speed() const { return m_speed; }
    void setSpeed(double speed) { m_speed = speed; }

private:
    void step();

    NimbraPro::VirtualScheduler m_scheduler;
    double m_speed;
    QTimer m_timer;
    QElapsedTimer m_real;
    bool m_stepping = false;
};

} // namespace Demo
