#pragma once

#include "NimbraPro/platform/Scheduler.h"

#include <QString>
#include <functional>
#include <optional>

namespace NimbraPro {

namespace UploadProgress {

// The whole part of sent / expected x 100, in single precision as the label always showed it.
// None when the expected size is zero, negative or unknown: such reports are skipped.
std::optional<int> percent(qint64 sent, qint64 expected);
// "42 %".
QString percentText(int percent);

} // namespace UploadProgress

// Ends an upload that stops moving: the count restarts on every progress report, so a large
// body on a slow link runs as long as bytes keep going out. Runs on the kit's scheduler; the
// time-out fires once, on the main thread, and never after the watch is stopped or destroyed.
class UploadInactivityWatch
{
public:
    static constexpr double DefaultLimitSeconds = 60;

    explicit UploadInactivityWatch(std::function<void()> onTimeout, double limitSeconds = DefaultLimitSeconds);
    ~UploadInactivityWatch();
    UploadInactivityWatch(const UploadInactivityWatch &) = delete;
    UploadInactivityWatch &operator=(const UploadInactivityWatch &) = delete;

    // Starts the count, or starts it again.
    void start();
    // A progress report: the count starts again while the watch runs.
    void progressed();
    void stop();
    bool isRunning() const { return m_task != 0; }

private:
    void arm();

    std::function<void()> m_onTimeout;
    double m_limitSeconds;
    TaskId m_task = 0;
};

} // namespace NimbraPro
