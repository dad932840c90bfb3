#pragma once

#include "NimbraPro/platform/Scheduler.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace NimbraPro::Testing {

// Installs a virtual clock for the lifetime of the object.
class VirtualClock
{
public:
    VirtualClock();
    ~VirtualClock();
    VirtualClock(const VirtualClock &) = delete;
    VirtualClock &operator=(const VirtualClock &) = delete;

    void advance(double seconds) { m_scheduler.advance(seconds); }
    void runDue() { m_scheduler.runDue(); }
    VirtualScheduler &scheduler() { return m_scheduler; }

private:
    VirtualScheduler m_scheduler;
};

// Points UserDefaults at a fresh file in a temporary folder for the lifetime of the object.
class TemporaryDefaults
{
public:
    TemporaryDefaults();
    ~TemporaryDefaults();
    QString path() const;

private:
    QTemporaryDir m_dir;
};

// Pumps Qt events (and due virtual work) until `condition` holds or `timeoutMs` of real
// time pass. Returns whether the condition held.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

} // namespace NimbraPro::Testing
