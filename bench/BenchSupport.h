#pragma once

#include "NimbraPro/platform/ViewController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace Bench {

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
