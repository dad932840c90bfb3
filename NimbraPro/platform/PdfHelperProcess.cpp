#include "PdfHelperProcess.h"

#include "PdfHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtEndian>
#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <sys/prctl.h>
#include <unistd.h>

namespace NimbraPro::PdfHelper {

namespace {

struct HelperSettings
{
    std::mutex mutex;
    Limits limits;
    QString program;
};

HelperSettings &helperSettings()
{
    // Never destroyed: workers starting helpers may still read it as the process exits.
    static HelperSettings &shared = *new HelperSettings;
    return shared;
}

std::atomic<quint64> helperGeneration = 0;
constexpr char StartedIdProperty[] = "nimbraHelperId";
constexpr char AnsweredProperty[] = "nimbraHelperAnswered";

struct ProcessIds
{
    std::mutex mutex;
    QList<qint64> alive;
};

ProcessIds &processIdList()
{
    // Never destroyed: the reaper thread may still use it as the process exits.
    static ProcessIds &shared = *new ProcessIds;
    return shared;
}

void putNumber(QByteArray &to, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    to.append(bytes, 4);
}

QByteArray requestHeader(quint32 kind, quint32 length)
{
    QByteArray bytes;
    putNumber(bytes, kind);
    putNumber(bytes, length);
    return bytes;
}

} // namespace

Limits limits()
{
    const std::lock_guard lock(helperSettings().mutex);
    return helperSettings().limits;
}

void setLimits(const Limits &limits)
{
    const std::lock_guard lock(helperSettings().mutex);
    helperSettings().limits = limits;
}

QString defaultProgram()
{
    // Never destroyed: a worker may start a helper as the process exits.
    static const QString &path = *new QString([] {
        // The file this code was loaded from: the kit's library, or the program it is linked
        // into (whose map entry has no name).
        Dl_info info {};
        link_map *map = nullptr;
        QString module;
        if (dladdr1(reinterpret_cast<void *>(&defaultProgram), &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP)
            && map && map->l_name && map->l_name[0]) {
            module = QFile::decodeName(map->l_name);
        } else {
            module = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        }
        return QFileInfo(module).absoluteDir().filePath(QStringLiteral("nimbrapro/nimbra-pdf-render"));
    }());
    return path;
}

QString program()
{
    {
        const std::lock_guard lock(helperSettings().mutex);
        if (!helperSettings().program.isEmpty())
            return helperSettings().program;
    }
    return defaultProgram();
}

void setProgram(const QString &path)
{
    const std::lock_guard lock(helperSettings().mutex);
    helperSettings().program = path;
}

int runningCount()
{
    return Process::running().load();
}

QList<qint64> runningProcessIds()
{
    return Process::processIds();
}

namespace Process {

std::atomic<int> &running()
{
    static std::atomic<int> count = 0;
    return count;
}

quint64 generation()
{
    return helperGeneration.load();
}

void nextGeneration()
{
    ++helperGeneration;
}

void start(QProcess &process)
{
    const Limits bounds = limits();
    process.setProgram(program());
    process.setArguments({ QStringLiteral("--address-space-mb"), QString::number(bounds.addressSpaceMiB),
        QStringLiteral("--cpu-milliseconds"), QString::number(bounds.cpuMilliseconds) });
    // The host's environment is none of the helper's business; only where its libraries are.
    QProcessEnvironment environment;
    const QProcessEnvironment host = QProcessEnvironment::systemEnvironment();
    if (host.contains(QStringLiteral("LD_LIBRARY_PATH")))
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), host.value(QStringLiteral("LD_LIBRARY_PATH")));
    process.setProcessEnvironment(environment);
    // Nothing reads its messages; a full pipe must not stop it.
    process.setStandardErrorFile(QProcess::nullDevice());
    const pid_t parent = getpid();
    process.setChildProcessModifier([parent] {
        // Between fork and exec: system calls only. A session of its own, and so a group of its
        // own (whatever it starts ends with it) and no terminal, or no helper; and it ends when
        // the thread that started it goes (the kit's process killed, a worker gone), also when
        // that happened before this line.
        if (setsid() < 0)
            _exit(127);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
    });
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
        [&process] { process.setProperty(AnsweredProperty, true); });
    // Before any handler of its end: its exit code is known once it no longer runs.
    QObject::connect(&process, &QProcess::stateChanged, &process, [&process](QProcess::ProcessState state) {
        const bool answered = process.property(AnsweredProperty).toBool() || process.bytesAvailable() > 0;
        if (state == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit && !answered)
            noteExit(process.exitCode());
    });
    process.start();
    // Qt forgets the id once the process has ended; its group outlives it.
    const qint64 id = process.processId();
    process.setProperty(StartedIdProperty, id);
    if (id > 0)
        track(id);
}

void track(qint64 processId)
{
    const std::lock_guard lock(processIdList().mutex);
    processIdList().alive.append(processId);
}

qint64 startedId(const QProcess &process)
{
    return process.property(StartedIdProperty).toLongLong();
}

QList<qint64> processIds()
{
    const std::lock_guard lock(processIdList().mutex);
    return processIdList().alive;
}

void forget(qint64 processId)
{
    const std::lock_guard lock(processIdList().mutex);
    processIdList().alive.removeOne(processId);
}

void kill(QProcess &process)
{
    const qint64 id = startedId(process);
    if (id > 0)
        ::kill(-pid_t(id), SIGKILL);
    process.kill();
}

void reap(QProcess *process, std::function<void()> reaped)
{
    process->disconnect();
    process->setParent(nullptr);
    auto once = std::make_shared<std::function<void()>>(std::move(reaped));
    const auto finish = [process, once] {
        if (!*once)
            return;
        // Whatever the helper left in its group goes with it.
        const qint64 id = startedId(*process);
        if (id > 0)
            ::kill(-pid_t(id), SIGKILL);
        forget(id);
        const std::function<void()> done = std::move(*once);
        *once = nullptr;
        process->deleteLater();
        done();
    };
    if (process->state() == QProcess::NotRunning) {
        finish();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, finish);
    // A helper stopped in the turn it was started may never report an end: its failure to start
    // ends it too.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError) {
        if (process->state() == QProcess::NotRunning)
            finish();
    });
    kill(*process);
    if (process->state() == QProcess::NotRunning)
        finish();
}

bool endedByDocument(int signal)
{
    switch (signal) {
    case SIGXCPU:
        return true;
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGTRAP:
    case SIGSYS:
    case SIGABRT:
        // A fault of its readers (or of this system: a heap the C library found corrupt, an
        // assertion of theirs), which checking the document again may not meet: someone should
        // know of it.
        qWarning("PdfHelper: the PDF helper crashed on a document (signal %d, %s); it could not be checked", signal,
            strsignal(signal));
        return false;
    default:
        return false;
    }
}

namespace {

// The fields of /proc/<id>/stat after the process's name, from its state on; none when it cannot
// be read.
QList<QByteArray> statFields(qint64 processId)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (processId <= 0 || !stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.read(1024);
    // Its name (in parentheses) may hold anything; the fields after it are numbers.
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return {};
    return line.mid(nameEnd + 2).split(' ');
}

struct ScheduleFile
{
    std::mutex mutex;
    QString pattern;
};

ScheduleFile &scheduleFile()
{
    // Never destroyed: workers may still watch a helper as the process exits.
    static ScheduleFile &shared = *new ScheduleFile;
    return shared;
}

} // namespace

std::optional<qint64> cpuMilliseconds(qint64 processId)
{
    const QList<QByteArray> fields = statFields(processId);
    // The state is the first field after the name; user and system time the 12th and 13th.
    constexpr int UserTime = 11;
    constexpr int SystemTime = 12;
    if (fields.size() <= SystemTime)
        return std::nullopt;
    bool userRead = false;
    bool systemRead = false;
    const qint64 ticks = fields.at(UserTime).toLongLong(&userRead) + fields.at(SystemTime).toLongLong(&systemRead);
    static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!userRead || !systemRead || ticksPerSecond <= 0)
        return std::nullopt;
    return ticks * 1000 / ticksPerSecond;
}

bool waitsUninterruptibly(qint64 processId)
{
    return statFields(processId).value(0) == "D";
}

namespace {

bool runnable(const QByteArray &state)
{
    return state == "R";
}

} // namespace

void setScheduleFile(const QString &pattern)
{
    const std::lock_guard lock(scheduleFile().mutex);
    scheduleFile().pattern = pattern;
}

std::optional<qint64> busyMilliseconds(qint64 processId)
{
    QString pattern;
    {
        const std::lock_guard lock(scheduleFile().mutex);
        pattern = scheduleFile().pattern;
    }
    if (pattern.isEmpty())
        pattern = QStringLiteral("/proc/%1/schedstat");
    // Nanoseconds on a processor, then waiting on a run queue.
    QFile schedule(pattern.arg(processId));
    if (processId > 0 && schedule.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = schedule.read(256).trimmed().split(' ');
        bool ranRead = false;
        bool waitedRead = false;
        const qint64 ran = fields.value(0).toLongLong(&ranRead);
        const qint64 waited = fields.value(1).toLongLong(&waitedRead);
        // A kernel without the count shows zero for a process that has run; one that has not
        // run yet has no CPU time either.
        if (ranRead && waitedRead && ran + waited > 0)
            return (ran + waited) / 1000000;
    }
    // A kernel that keeps no such count: the CPU time alone, which a machine busier than its
    // processors slows down.
    return cpuMilliseconds(processId);
}

void ProgressWatch::start(qint64 processId, std::function<bool()> waitsForKit)
{
    m_processId = processId;
    m_waitsForKit = std::move(waitsForKit);
    m_busy = busyMilliseconds(processId);
    m_notItsOwn = 0;
    m_seenRunnable = 0;
    m_glanced = 0;
    m_clock.start();
}

void ProgressWatch::glance()
{
    const qint64 now = m_clock.nsecsElapsed();
    const QByteArray state = statFields(m_processId).value(0);
    // The kernel adds a wait for a processor to its count only once the wait ends: a helper
    // seen ready to run was at work since the last glance, however long a busy machine keeps it
    // waiting.
    if (runnable(state))
        m_seenRunnable += now - m_glanced;
    else if ((m_waitsForKit && m_waitsForKit()) || state == "D")
        m_notItsOwn += now - m_glanced;
    m_glanced = now;
}

bool ProgressWatch::atWork()
{
    glance();
    const std::optional<qint64> busy = busyMilliseconds(m_processId);
    const qint64 elapsed = m_clock.nsecsElapsed();
    m_clock.start();
    // Idle of its own: the time its waits were its own, less its time at work.
    const qint64 counted = busy && m_busy ? (*busy - *m_busy) * 1000000 : 0;
    const qint64 idle = elapsed - m_notItsOwn - std::max(counted, m_seenRunnable);
    const bool worked = busy && m_busy && 2 * idle <= elapsed;
    m_busy = busy;
    m_notItsOwn = 0;
    m_seenRunnable = 0;
    m_glanced = 0;
    return worked;
}

void noteExit(int exitCode)
{
    const int signal = exitCode - PdfHelperProtocol::UnfitExitBase;
    // The crash signals it catches are all below 32; 127 is a child that could not start it.
    if (signal < 0 || signal >= 32)
        return;
    static std::atomic<bool> logged = false;
    if (logged.exchange(true))
        return;
    if (signal == 0) {
        qWarning("PdfHelper: the PDF helper's readers fail their first use under its confinement on this system "
                 "(a document of its own read wrongly); no PDF can be checked");
    } else {
        qWarning("PdfHelper: the PDF helper's readers crash under its confinement on this system (signal %d, %s: "
                 "a call they make here is refused); no PDF can be checked",
            signal, strsignal(signal));
    }
}

QByteArray numbersRequest(PdfHelperProtocol::Request kind, std::initializer_list<quint32> numbers)
{
    QByteArray bytes = requestHeader(quint32(kind), quint32(numbers.size() * 4));
    for (quint32 number : numbers)
        putNumber(bytes, number);
    return bytes;
}

QByteArray openHeader(const QByteArray &digest, quint32 documentBytes)
{
    Q_ASSERT(digest.size() == qsizetype(PdfHelperProtocol::DigestBytes));
    return requestHeader(quint32(PdfHelperProtocol::Request::open), PdfHelperProtocol::DigestBytes + documentBytes)
        + digest;
}

void sendOpen(QProcess &process, const Document &pdf)
{
    process.write(openHeader(pdf.digest(), quint32(pdf.size())));
    process.write(pdf.bytes());
}

bool sameKnownSizes(const QList<QSizeF> &known, const QList<QSizeF> &all)
{
    if (known.size() != all.size())
        return false;
    for (qsizetype page = 0; page < known.size(); ++page) {
        if (all.at(page).isEmpty() || (!known.at(page).isEmpty() && known.at(page) != all.at(page)))
            return false;
    }
    return true;
}

bool agreeingSizes(const QList<QSizeF> &one, const QList<QSizeF> &other)
{
    if (one.size() != other.size())
        return false;
    for (qsizetype page = 0; page < one.size(); ++page) {
        if (!one.at(page).isEmpty() && !other.at(page).isEmpty() && one.at(page) != other.at(page))
            return false;
    }
    return true;
}

QSize pictureSize(const QSizeF &pagePoints, const QSize &box)
{
    const PdfHelperProtocol::PixelSize pixels = PdfHelperProtocol::fittedPixels(
        pagePoints.width(), pagePoints.height(), boxSide(box.width()), boxSide(box.height()));
    return QSize(int(pixels.width), int(pixels.height));
}

quint32 boxSide(int side)
{
    return side > 0 ? quint32(side) : 0;
}

namespace Slots {

struct Waiter
{
    std::function<void()> granted;
    bool cancelled = false;
};

namespace {

struct SlotState
{
    std::mutex mutex;
    std::condition_variable freed;
    int inUse = 0;
    // Views on the main thread waiting: they go first, the person is looking at them.
    std::deque<Ticket> later;
};

SlotState &slotState()
{
    // Never destroyed: the reaper thread may still give a slot back as the process exits.
    static SlotState &shared = *new SlotState;
    return shared;
}

// A slot on its way to a view's request on the main thread. Given back unless it arrived: also
// when the event that carries it is dropped with its application object.
class HandOver
{
public:
    explicit HandOver(Ticket ticket)
        : m_ticket(std::move(ticket))
    { }
    HandOver(HandOver &&other) noexcept
        : m_ticket(std::move(other.m_ticket))
    { }
    HandOver &operator=(HandOver &&) = delete;
    ~HandOver()
    {
        if (m_ticket)
            release();
    }

    void operator()()
    {
        const Ticket ticket = std::move(m_ticket);
        if (ticket->cancelled)
            release();
        else
            ticket->granted();
    }

private:
    Ticket m_ticket;
};

void hand(const Ticket &ticket)
{
    // With the application gone, nobody waits on the main thread any more: the slot goes on.
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        release();
        return;
    }
    QMetaObject::invokeMethod(application, HandOver(ticket), Qt::QueuedConnection);
}

} // namespace

bool acquire(const std::function<bool()> &abandoned)
{
    SlotState &state = slotState();
    std::unique_lock lock(state.mutex);
    for (;;) {
        if (state.inUse < Most && state.later.empty()) {
            ++state.inUse;
            return true;
        }
        if (abandoned && abandoned())
            return false;
        state.freed.wait_for(lock, std::chrono::milliseconds(25));
    }
}

bool tryAcquire()
{
    SlotState &state = slotState();
    const std::lock_guard lock(state.mutex);
    if (state.inUse >= Most || !state.later.empty())
        return false;
    ++state.inUse;
    return true;
}

Ticket acquireLater(std::function<void()> granted)
{
    SlotState &state = slotState();
    {
        std::unique_lock lock(state.mutex);
        if (state.inUse >= Most) {
            auto ticket = std::make_shared<Waiter>();
            ticket->granted = std::move(granted);
            state.later.push_back(ticket);
            return ticket;
        }
        ++state.inUse;
    }
    granted();
    return {};
}

void cancel(const Ticket &ticket)
{
    if (!ticket)
        return;
    SlotState &state = slotState();
    const std::lock_guard lock(state.mutex);
    ticket->cancelled = true;
    std::erase(state.later, ticket);
}

void release()
{
    SlotState &state = slotState();
    Ticket next;
    {
        const std::lock_guard lock(state.mutex);
        while (!state.later.empty() && !next) {
            next = state.later.front();
            state.later.pop_front();
            if (next->cancelled)
                next.reset();
        }
        if (!next) {
            --state.inUse;
            state.freed.notify_all();
            return;
        }
    }
    // The slot passes on as it is.
    hand(next);
}

int inUse()
{
    SlotState &state = slotState();
    const std::lock_guard lock(state.mutex);
    return state.inUse;
}

} // namespace Slots

} // namespace Process

} // namespace NimbraPro::PdfHelper
