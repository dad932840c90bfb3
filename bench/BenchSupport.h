#pragma once

#include "NimbraPro/platform/ViewController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <functional>

namespace Bench {

// A field of /proc/self/status (or of the process `id`) in KiB ("VmRSS:", "VmHWM:"); -1 when it
// cannot be read.
inline qint64 statusKilobytes(const char *field, qint64 id = 0)
{
    QFile status(id > 0 ? QStringLiteral("/proc/%1/status").arg(id) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Resets the peak resident size, so the next reading covers only what follows; false when
// the system does not allow it.
inline bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Runs the event loop in windows of `windowMs` until `condition` holds; false after
// `timeoutMs` of real time.
inline bool pumpUntil(const std::function<bool()> &condition, int timeoutMs = 10000, int windowMs = 5)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, windowMs);
    }
    return true;
}

// Deletes every kit window still open and runs the deletions that causes.
inline void closeKitWindows()
{
    while (NimbraPro::ViewController *root = NimbraPro::ViewController::kitWindowRootViewController())
        delete root;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace Bench
