#include "PdfSpawnedHelper.h"

#include "PdfHelper.h"
#include "PdfHelperProcess.h"

#include <QFile>
#include <QProcessEnvironment>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <linux/sockios.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace NimbraPro::PdfHelper {

namespace {

struct SpareSlot
{
    std::mutex mutex;
    std::unique_ptr<SpawnedHelper> waiting;
};

SpareSlot &spareSlot()
{
    // Never destroyed: workers may still take from it as a host's exit() runs the statics'
    // destructors.
    static SpareSlot &shared = *new SpareSlot;
    return shared;
}

// A helper killed is reaped here when it was not gone at once: it keeps its slot until then,
// and nobody waits for it. The thread runs only while a helper waits to be reaped; it may still
// run as the process exits, so what it uses is never destroyed.
struct Reaper
{
    std::mutex mutex;
    std::condition_variable handed;
    std::vector<pid_t> pending;
    bool working = false;
};

Reaper &reaper()
{
    static Reaper &shared = *new Reaper;
    return shared;
}

// Whether the killed helper has been reaped now (or was not ours to reap).
bool reapedNow(pid_t id)
{
    int status = 0;
    const pid_t done = ::waitpid(id, &status, WNOHANG);
    if (done == id || (done < 0 && errno == ECHILD))
        return true;
    // Not reaped, so its id still names its group: whatever it left there goes too.
    ::kill(-id, SIGKILL);
    return false;
}

void letGo(qint64 id)
{
    Process::Slots::release();
    Process::forget(id);
    --Process::running();
}

void reapLater()
{
    Reaper &state = reaper();
    std::unique_lock lock(state.mutex);
    // A helper is normally gone within milliseconds; one held (by a debugger, say) is asked less
    // often.
    auto pause = std::chrono::milliseconds(1);
    while (!state.pending.empty()) {
        std::vector<pid_t> reaped;
        std::erase_if(state.pending, [&reaped](pid_t id) {
            if (!reapedNow(id))
                return false;
            reaped.push_back(id);
            return true;
        });
        lock.unlock();
        for (pid_t id : reaped)
            letGo(id);
        lock.lock();
        if (!reaped.empty())
            pause = std::chrono::milliseconds(1);
        state.handed.wait_for(lock, pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
    state.working = false;
}

void handToReaper(pid_t id)
{
    Reaper &state = reaper();
    const std::lock_guard lock(state.mutex);
    state.pending.push_back(id);
    state.handed.notify_all();
    if (state.working)
        return;
    try {
        std::thread(reapLater).detach();
        state.working = true;
    } catch (const std::system_error &) {
        // No thread now: the next helper handed over starts one for both.
    }
}

} // namespace

std::unique_ptr<SpawnedHelper> SpawnedHelper::start()
{
    const Limits bounds = limits();
    const QByteArray path = QFile::encodeName(program());
    const std::vector<QByteArray> arguments { path, "--address-space-mb", QByteArray::number(bounds.addressSpaceMiB),
        "--cpu-milliseconds", QByteArray::number(bounds.cpuMilliseconds), "--parent", QByteArray::number(getpid()) };
    std::vector<char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    // The host's environment is none of the helper's business; only where its libraries are.
    std::vector<QByteArray> environment;
    if (const QByteArray libraries = qgetenv("LD_LIBRARY_PATH"); !libraries.isEmpty())
        environment.push_back("LD_LIBRARY_PATH=" + libraries);
    std::vector<char *> envp;
    for (const QByteArray &entry : environment)
        envp.push_back(const_cast<char *>(entry.constData()));
    envp.push_back(nullptr);

    int input[2] = { -1, -1 };
    int output[2] = { -1, -1 };
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
        Process::Slots::release();
        return nullptr;
    }
    if (pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        Process::Slots::release();
        return nullptr;
    }
    // Its messages go nowhere: without /dev/null it would keep the kit's standard error, which
    // may be the person's terminal, so it is not started.
    const int errorOutput = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (errorOutput < 0) {
        for (const int descriptor : { input[0], input[1], output[0], output[1] })
            ::close(descriptor);
        Process::Slots::release();
        return nullptr;
    }
    // Spawned without copying the kit's page tables (a fork of a large process holds up its
    // other threads while it copies them). A session of its own, and so a group of its own and no
    // terminal (nothing it types reaches the person's shell); the helper itself ends with the
    // thread that started it (--parent).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorOutput, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Alone: beside POSIX_SPAWN_SETPGROUP the C library would set the group after the session,
    // which fails for a session's leader.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = -1;
    const int failed = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[1]);
    ::close(output[1]);
    ::close(errorOutput);
    if (failed != 0 || child <= 0) {
        ::close(input[0]);
        ::close(output[0]);
        Process::Slots::release();
        return nullptr;
    }
    std::unique_ptr<SpawnedHelper> helper(new SpawnedHelper);
    helper->m_id = child;
    helper->m_input = input[0];
    helper->m_output = output[0];
    ++Process::running();
    Process::track(child);
    return helper;
}

SpawnedHelper::~SpawnedHelper()
{
    kill();
    reap();
    if (m_input >= 0)
        ::close(m_input);
    if (m_output >= 0)
        ::close(m_output);
    // Its slot is free only once it is gone; nobody waits for that here (the main thread among
    // others).
    if (m_reaped || m_id <= 0)
        letGo(m_id);
    else
        handToReaper(pid_t(m_id));
}

bool SpawnedHelper::write(const QByteArray &bytes, const std::function<bool()> &abandoned, QDeadlineTimer deadline)
{
    constexpr qint64 SliceMs = 25;
    qsizetype done = 0;
    while (done < bytes.size()) {
        if ((abandoned && abandoned()) || deadline.hasExpired())
            return false;
        const ssize_t sent
            = ::send(m_input, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            done += sent;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        // Full: the helper has not read yet.
        pollfd ready { m_input, POLLOUT, 0 };
        const qint64 slice = deadline.isForever() ? SliceMs : std::clamp<qint64>(deadline.remainingTime(), 1, SliceMs);
        ::poll(&ready, 1, int(slice));
    }
    return true;
}

QByteArray SpawnedHelper::read(int milliseconds, bool *ended)
{
    *ended = false;
    pollfd ready { m_output, POLLIN, 0 };
    const int polled = ::poll(&ready, 1, milliseconds);
    if (polled <= 0)
        return {};
    if (backlogNow())
        m_backlogRead = true;
    // A pipe holds 64 KiB and a read returns no more: a larger buffer would only be a large
    // block asked of the allocator for every read, and the host's allocator adapts its
    // thresholds to such blocks.
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    const ssize_t got = ::read(m_output, bytes.data(), size_t(bytes.size()));
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return {};
    if (got <= 0) {
        *ended = true;
        return {};
    }
    bytes.truncate(got);
    m_answered = true;
    return bytes;
}

bool SpawnedHelper::backlogNow() const
{
    int unread = 0;
    const int capacity = ::fcntl(m_output, F_GETPIPE_SZ);
    return capacity > 0 && ::ioctl(m_output, FIONREAD, &unread) == 0 && 2 * qint64(unread) >= capacity;
}

bool SpawnedHelper::outputBacklog()
{
    const bool backlog = m_backlogRead || backlogNow();
    m_backlogRead = false;
    return backlog;
}

bool SpawnedHelper::inputRead() const
{
    // What the socket holds for the helper (with the kernel's overhead): nothing once all is read.
    int queued = 0;
    return ::ioctl(m_input, SIOCOUTQ, &queued) == 0 && queued == 0;
}

void SpawnedHelper::kill()
{
    if (m_id > 0 && !m_reaped) {
        ::kill(-pid_t(m_id), SIGKILL);
        ::kill(pid_t(m_id), SIGKILL);
    }
}

void SpawnedHelper::reap()
{
    if (m_reaped || m_id <= 0)
        return;
    const pid_t done = ::waitpid(pid_t(m_id), &m_status, WNOHANG);
    if (done == pid_t(m_id) || (done < 0 && errno == ECHILD)) {
        m_reaped = true;
        if (WIFEXITED(m_status) && !m_answered)
            Process::noteExit(WEXITSTATUS(m_status));
        // Whatever the helper left in its group goes with it.
        ::kill(-pid_t(m_id), SIGKILL);
    }
}

int SpawnedHelper::endingSignal()
{
    if (!m_reaped) {
        // Its output closed: it is ending, if not gone.
        for (int tries = 0; tries < 200 && !m_reaped; ++tries) {
            reap();
            if (!m_reaped)
                ::usleep(5000);
        }
    }
    return m_reaped && WIFSIGNALED(m_status) ? WTERMSIG(m_status) : 0;
}

bool SpawnedHelper::endedByDocument()
{
    const int signal = endingSignal();
    return signal != 0 && Process::endedByDocument(signal);
}

void SpawnedHelper::startSpare()
{
    SpareSlot &spare = spareSlot();
    {
        const std::lock_guard lock(spare.mutex);
        if (spare.waiting)
            return;
    }
    if (!Process::Slots::tryAcquire())
        return;
    std::unique_ptr<SpawnedHelper> helper = start();
    const std::lock_guard lock(spare.mutex);
    if (!spare.waiting)
        spare.waiting = std::move(helper);
}

std::unique_ptr<SpawnedHelper> SpawnedHelper::takeSpare()
{
    SpareSlot &spare = spareSlot();
    std::unique_ptr<SpawnedHelper> helper;
    {
        const std::lock_guard lock(spare.mutex);
        helper = std::move(spare.waiting);
    }
    // One that ended while it waited is no use.
    if (helper) {
        helper->reap();
        if (helper->m_reaped)
            helper.reset();
    }
    return helper;
}

void SpawnedHelper::dropSpare()
{
    std::unique_ptr<SpawnedHelper> helper;
    {
        const std::lock_guard lock(spareSlot().mutex);
        helper = std::move(spareSlot().waiting);
    }
}

} // namespace NimbraPro::PdfHelper
