#pragma once

#include "NimbraPro/platform/Scheduler.h"

#include <functional>
#include <memory>

namespace NimbraPro {

// The resend countdown of the code screen: one tick a second showing 60, 59 ... 0, then
// finished. Starting again while it runs keeps the one timer and the value it had reached.
class CodeCountdown
{
public:
    static constexpr int Seconds = 60;

    CodeCountdown() = default;
    ~CodeCountdown() { stop(); }
    CodeCountdown(const CodeCountdown &) = delete;
    CodeCountdown &operator=(const CodeCountdown &) = delete;

    // The value a tick shows.
    std::function<void(int seconds)> onTick;
    // Right after the tick that showed 0.
    std::function<void()> onFinished;

    void start();
    void stop();
    bool isRunning() const { return m_timer && m_timer->isValid(); }
    // The value the next tick shows.
    int nextValue() const { return m_next; }

private:
    void tick();

    std::shared_ptr<Timer> m_timer;
    int m_next = Seconds;
};

} // namespace NimbraPro
