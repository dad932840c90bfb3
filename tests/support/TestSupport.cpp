#include "TestSupport.h"

#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/CameraSource.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/scenes/flowstart/SetupParser.h"
#include "simulator/FlowScenarios.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QThreadPool>
#include <QTimer>

namespace NimbraPro::Testing {

VirtualClock::VirtualClock()
{
    Scheduler::install(&m_scheduler);
}

TickingClock::TickingClock(VirtualClock &clock, double step)
    : m_timer(std::make_unique<QTimer>())
{
    m_timer->setInterval(0);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this, &clock, step] {
        // The clock's own pumping of events may turn the loop again: one step at a time.
        if (m_ticking)
            return;
        m_ticking = true;
        clock.advance(step);
        m_ticking = false;
    });
    m_timer->start();
}

TickingClock::~TickingClock() = default;

VirtualClock::~VirtualClock()
{
    // A worker the test left running must not schedule its result on a clock that is gone.
    Background::pool().waitForDone(30000);
    QThreadPool::globalInstance()->waitForDone(30000);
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

namespace {

VirtualScheduler *virtualScheduler()
{
    return dynamic_cast<VirtualScheduler *>(&Scheduler::instance());
}

// Lets the event loop run briefly: it wakes for events as they come, without spinning.
// Returns whether any event was delivered meanwhile.
bool runEventLoopBriefly(int milliseconds = 2);

// Counts the events of traffic and handed-over work the main thread delivers (socket
// activity, queued calls, the kit's own posted events), for telling whether a pass over the
// event loop had anything to do. Timers and painting are left out: an animation on screen
// ticks on its own and is no traffic.
class EventCounter : public QObject
{
public:
    EventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;
    QObject *ignored = nullptr; // the window's own timer

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        const bool traffic
            = type == QEvent::SockAct || type == QEvent::SockClose || type == QEvent::MetaCall || type >= QEvent::User;
        if (receiver != ignored && traffic)
            ++count;
        return false;
    }
};

bool runEventLoopBriefly(int milliseconds)
{
    QEventLoop loop;
    QTimer window;
    window.setSingleShot(true);
    QObject::connect(&window, &QTimer::timeout, &loop, &QEventLoop::quit);
    EventCounter counter;
    counter.ignored = &window;
    window.start(milliseconds);
    loop.exec();
    return counter.count > 0;
}

// One pass over everything the main thread has to do now; whether there was anything.
bool runPendingWork()
{
    bool worked = false;
    {
        EventCounter counter;
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        worked = counter.count > 0;
    }
    if (VirtualScheduler *scheduler = virtualScheduler()) {
        const int before = scheduler->pendingCount();
        scheduler->runDue();
        worked = worked || scheduler->pendingCount() != before;
    }
    return worked;
}

bool waitForIdle(int timeoutMs, int windowMs)
{
    // Quiet means a few short windows in a row in which nothing arrived: loopback data is
    // readable on the other end microseconds after it is written, well within a window.
    constexpr int QuietWindows = 3;
    QDeadlineTimer deadline(timeoutMs);
    int quietWindows = 0;
    while (quietWindows < QuietWindows) {
        if (deadline.hasExpired())
            return false;
        bool worked = runPendingWork();
        if (!worked)
            worked = runEventLoopBriefly(windowMs);
        quietWindows = worked || workersActive() ? 0 : quietWindows + 1;
    }
    return true;
}

} // namespace

namespace {

// A field of /proc/self/status in MiB ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
double statusMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

} // namespace

PeakResident::PeakResident()
{
    // The peak starts again from the resident size now.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        qWarning("PeakResident: the peak cannot be reset; it counts from the process's start");
    m_startMiB = statusMiB("VmRSS:");
}

double PeakResident::overMiB() const
{
    return statusMiB("VmHWM:") - m_startMiB;
}

QList<QByteArray> processStat(qint64 id)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    // The name, in parentheses, may hold spaces and parentheses of its own.
    return stat.readAll().split(')').last().trimmed().split(' ');
}

QByteArray processLimit(qint64 id, const QByteArray &name)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(id));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : limits.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).simplified();
    }
    return {};
}

qint64 largestTcpSendBacklog()
{
    // The send buffer's three sizes: the least, the first and the most.
    QFile sizes(QStringLiteral("/proc/sys/net/ipv4/tcp_wmem"));
    if (!sizes.open(QIODevice::ReadOnly))
        return -1;
    bool read = false;
    const qint64 most = sizes.readAll().simplified().split(' ').value(2).toLongLong(&read);
    constexpr qint64 SegmentAndPieces = 512 * 1024;
    return read ? most + SegmentAndPieces : -1;
}

bool workersActive()
{
    return Background::pool().activeThreadCount() > 0 || QThreadPool::globalInstance()->activeThreadCount() > 0
        || FrameThread::activeCount() > 0;
}

bool applyRealisticSetup(bool arabic)
{
    QJsonObject data = Sim::FlowScenarios::realisticSetup();
    if (data.isEmpty())
        return false;
    if (arabic)
        data.insert("translations",
            Sim::FlowScenarios::mergedTranslations(
                data.value("translations").toArray(), Sim::FlowScenarios::translations("ar")));
    const std::optional<SetupParser::SetupParts> parts
        = SetupParser::applyServicesPart(Sim::FlowScenarios::setupReply(data).toVariantMap());
    return parts && SetupParser::applyListsPart(*parts);
}

bool stepUntil(const std::function<bool()> &condition, const std::function<void()> &step, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        step();
    }
    return true;
}

int execGuarded(int guardMs, int guardCode)
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [guardCode] { QCoreApplication::exit(guardCode); });
    guard.start(guardMs);
    return QCoreApplication::exec();
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        runPendingWork();
        if (!condition())
            runEventLoopBriefly(1);
    }
    return true;
}

bool settle(const std::function<bool()> &busy, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Work that keeps posting more work would never end the loops; bounds keep such a test
    // from hanging here.
    int lateWork = 0;
    for (;;) {
        for (int pass = 0; pass < 1000 && runPendingWork(); ++pass) { }
        if (!workersActive() && !busy()) {
            // What was handed over just before it stopped being busy (a worker's last post)
            // runs now too, not after time has moved.
            if (++lateWork > 100 || !runPendingWork())
                return true;
            continue;
        }
        if (deadline.hasExpired())
            return false;
        runEventLoopBriefly(1);
    }
}

bool drainEvents(int timeoutMs)
{
    return waitForIdle(timeoutMs, 2);
}

bool waitForQuiet(int timeoutMs)
{
    // Qt's network thread hands replies over with a hop between threads: longer windows.
    return waitForIdle(timeoutMs, 10);
}

} // namespace NimbraPro::Testing
