#include "TestSupport.h"

#include "NimbraPro/platform/UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace NimbraPro::Testing {

VirtualClock::VirtualClock()
{
    Scheduler::install(&m_scheduler);
}

VirtualClock::~VirtualClock()
{
    // Let deferred deletions of the test's objects run while the clock is still in place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Scheduler::install(nullptr);
}

TemporaryDefaults::TemporaryDefaults()
{
    UserDefaults::standard().setFilePath(path());
}

TemporaryDefaults::~TemporaryDefaults()
{
    UserDefaults::standard().setFilePath(QString());
}

QString TemporaryDefaults::path() const
{
    return m_dir.filePath("defaults.ini");
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (auto *virtualScheduler = dynamic_cast<VirtualScheduler *>(&Scheduler::instance()))
            virtualScheduler->runDue();
        QThread::msleep(1);
    }
    return true;
}

} // namespace NimbraPro::Testing
