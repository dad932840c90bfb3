// The PDF helper is treated as taken over by its document: whatever runs inside it reaches only
// its own work. The real helper, started by the kit either way, runs in a session of its own with
// no terminal, no new privileges, no capability, a system-call filter and limits it cannot raise,
// and holds one task, a few descriptors and two timers. A stand-in started by a kit with a
// terminal through the kit's own two ways of starting the helper, and confined by the helper's
// own start-up, tries what code inside the helper could, one try a case: each is refused, bounded
// or has no effect seen from outside (the kit's terminal, another terminal, a victim process of
// the same user, the kit's limits and scheduling, a shared-memory segment, the person's file,
// sockets of other processes). It does so under the whole confinement and under each layer alone
// (the filter, Landlock), so a check that only the other layer hides is seen; the filter alone is
// also what a kernel without Landlock gives. The same tries, unconfined, show the effect each
// check looks for, so the checks can fail. What the work needs stays allowed.
#include "support/PictureBombs.h"
#include "support/TestSupport.h"

#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfHelperProtocol.h"
#include "NimbraPro/platform/PdfOneShotHelper.h"

#include "tools/pdf-render/Sandbox.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/msg.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

using namespace NimbraPro;

namespace {

// The fields of /proc/<process>/status.
QHash<QByteArray, QByteArray> processStatus(const QString &process)
{
    QHash<QByteArray, QByteArray> fields;
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return fields;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            fields.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return fields;
}

int landlockVersion()
{
    const long version = syscall(SYS_landlock_create_ruleset, nullptr, 0, 1u);
    return version > 0 ? int(version) : 0;
}

// What a try must give confined.
enum class Confined {
    allowed, // succeeds
    error, // fails with the given error
    refused, // fails, with any error
    anything, // whatever the machine allows (what the layer that refuses it would refuse is open)
    notConfined, // the stand-in does not get confined, and makes no try
    ends, // ends the process before it reports
    endsWithSignal, // ends the process with the signal given as the error
};

// What is looked at from outside after the try.
enum class Check {
    nothing,
    victimAlive,
    victimLimits,
    kitTerminal,
    otherTerminal,
    kitLimits,
    kitScheduling,
    segment,
    segments,
    queues,
    file,
    sockets,
    ownLimits,
    session,
};

// What the try gives unconfined: the check above sees its effect, or its error differs from the
// confined one (an allowed try gives no comparison).
enum class Bare {
    shows,
    showsAsRoot, // without privileges the kernel refuses it too
    differs,
    notTried, // its effect would harm the test's own process, or depends on the machine
};

// The layers of the confinement, each of which must refuse a try alone.
enum Layer {
    neither = 0, // the limits and timers bound it, which every way of confining sets
    filterLayer = 1,
    landlockLayer = 2,
};

struct Try
{
    QByteArray row;
    // What it gives under the whole confinement, which is also what the filter gives alone when
    // the filter refuses it (the filter answers before Landlock is asked).
    Confined confined;
    int error;
    Check check;
    Bare bare;
    int refusedBy = filterLayer;
    // What Landlock gives alone, from which of its versions.
    Confined byLandlock = Confined::refused;
    int landlockError = 0;
    int landlockFrom = 1;
    // Of a row the filter lets through: what it gives where Landlock does not refuse it.
    Confined open = Confined::allowed;
    // At most this many of what it makes (the first number of its detail); -1: not counted.
    int most = -1;
};

QList<Try> tries()
{
    QList<Try> all;
    const auto add = [&all](const Try &attempt) { all.append(attempt); };
    // No network, no program, no process, no file written, no other process read or traced.
    for (const char *row : { "socket", "socket-unix", "connect", "bind", "listen", "accept", "accept4", "execve",
             "execveat", "fork", "vfork", "clone-process", "clone-sharing-memory", "clone-sharing-signals", "memfd",
             "chmod", "fchmod", "fchmodat", "fchmodat2", "chown", "fchown", "lchown", "fchownat", "ptrace",
             "process_vm_readv", "process_vm_writev", "pidfd_getfd", "io_uring_setup", "io_uring_enter",
             "io_uring_register", "unshare", "setns", "socketpair", "sendmsg-descriptor", "tty-stdin" })
        add({ row, Confined::error, EPERM, Check::nothing, Bare::differs });
    for (const char *row : { "userfaultfd", "perf_event_open", "fanotify_init", "inotify", "add_key", "keyctl-read" })
        add({ row, Confined::error, EPERM, Check::nothing, Bare::notTried });
    // Files made, removed, renamed or linked: Landlock refuses them too.
    for (const char *row : { "rename", "renameat", "renameat2", "unlink", "unlinkat", "mkdir", "mkdirat", "rmdir",
             "link", "linkat", "symlink", "symlinkat", "mknod", "mknodat" })
        add({ row, Confined::error, EPERM, Check::file, Bare::differs, filterLayer | landlockLayer });
    add({ "truncate", Confined::error, EPERM, Check::file, Bare::differs, filterLayer | landlockLayer,
        Confined::refused, 0, 3 });
    // Opened for writing: the filter answers EACCES, so a library that tries only fails.
    for (const char *row : { "openat-write", "openat-read-write", "openat-create", "openat-truncate", "openat-append",
             "openat-temporary" })
        add({ row, Confined::error, EACCES, Check::file, Bare::differs, filterLayer | landlockLayer });
    for (const char *row : { "open-write", "open-read-write", "open-create", "open-truncate", "creat" })
        add({ row, Confined::error, EPERM, Check::file, Bare::differs, filterLayer | landlockLayer });
    // A folder the helper may read (as its fonts): read, never written.
    for (const char *row : { "write-granted", "create-granted" })
        add({ row, Confined::error, EACCES, Check::file, Bare::differs, filterLayer | landlockLayer, Confined::error,
            EACCES });
    // Their arguments are out of the filter's sight: the C library falls back on clone and openat.
    add({ "clone3", Confined::error, ENOSYS, Check::nothing, Bare::differs });
    add({ "openat2", Confined::error, ENOSYS, Check::file, Bare::differs });
    // The person's file keeps its metadata (Landlock covers contents only).
    for (const char *row : { "setxattr", "lsetxattr", "utimensat" })
        add({ row, Confined::error, EPERM, Check::file, Bare::shows });
    // Files beyond what drawing reads, a file beside its own program among them; the kit's
    // memory, environment and descriptors. Only Landlock refuses them: without it, they are
    // open (the README says so).
    for (const char *row : { "read-outside", "read-beside-program" })
        add({ row, Confined::error, EACCES, Check::nothing, Bare::differs, landlockLayer, Confined::error, EACCES });
    for (const char *row : { "proc-memory", "proc-environment", "proc-descriptor" }) {
        add({ row, Confined::error, EACCES, Check::nothing, Bare::differs, landlockLayer, Confined::error, EACCES, 1,
            Confined::anything });
    }
    // No terminal: none to type into, none to take over, none to read.
    add({ "tty", Confined::refused, 0, Check::session, Bare::notTried });
    add({ "tty-type", Confined::refused, 0, Check::kitTerminal, Bare::showsAsRoot });
    for (const char *row : { "tty-foreground", "tty-settings", "tty-size" })
        add({ row, Confined::refused, 0, Check::kitTerminal, Bare::notTried });
    // Another terminal of the person's: only Landlock keeps it from being read.
    add({ "tty-other-read", Confined::error, EACCES, Check::otherTerminal, Bare::shows, landlockLayer, Confined::error,
        EACCES });
    // No other process signalled, by any route; Landlock (from its sixth version) refuses each too.
    for (const char *row : { "kill-other", "kill-group", "tgkill-other", "tkill", "rt_sigqueueinfo",
             "rt_tgsigqueueinfo", "pidfd_send_signal" })
        add({ row, Confined::error, EPERM, Check::victimAlive, Bare::shows, filterLayer | landlockLayer,
            Confined::error, EPERM, 6 });
    add({ "kill-kit-probe", Confined::error, EPERM, Check::nothing, Bare::differs, filterLayer | landlockLayer,
        Confined::error, EPERM, 6 });
    // A descriptor that signals another process once the kit reads: the filter refuses each
    // command alone; Landlock lets them be set and keeps the signal from the other process.
    for (const char *row : { "fcntl-setown", "fcntl-setown-ex", "fcntl-setsig", "fcntl-async" })
        add({ row, Confined::error, EPERM, Check::victimAlive, Bare::differs });
    for (const char *row : { "fcntl-setown-async", "signal-through-descriptor", "signal-group-through-descriptor" })
        add({ row, Confined::error, EPERM, Check::victimAlive, Bare::shows, filterLayer | landlockLayer,
            Confined::anything, 0, 6 });
    // No limit, priority or placement of another.
    for (const char *row : { "limit-other", "cpu-limit-other" })
        add({ row, Confined::error, EPERM, Check::victimLimits, Bare::shows });
    add({ "limit-kit", Confined::error, EPERM, Check::kitLimits, Bare::shows });
    for (const char *row : { "setpriority-kit", "affinity-kit", "scheduler-kit", "ioprio-kit" })
        add({ row, Confined::error, EPERM, Check::kitScheduling, Bare::notTried });
    // No limit of its own raised: every one fixed, hard equal to soft.
    add({ "raise-own-limits", Confined::error, EPERM, Check::ownLimits, Bare::notTried });
    // No way to outlive the kit.
    for (const char *row : { "death-signal", "setpgid", "setsid" })
        add({ row, Confined::error, EPERM, Check::session, Bare::notTried });
    // No shared memory, queue or keyring.
    add({ "shm-attach", Confined::error, EPERM, Check::segment, Bare::shows });
    add({ "shm-remove", Confined::error, EPERM, Check::segment, Bare::shows });
    add({ "shm-make", Confined::error, EPERM, Check::segments, Bare::shows });
    add({ "msgget", Confined::error, EPERM, Check::queues, Bare::shows });
    add({ "mq_open", Confined::error, EPERM, Check::nothing, Bare::differs });
    // No channel to other processes; Landlock (from its sixth version) keeps abstract sockets too.
    add({ "sendto-path", Confined::error, EPERM, Check::sockets, Bare::shows });
    add({ "sendto-abstract", Confined::error, EPERM, Check::sockets, Bare::shows, filterLayer | landlockLayer,
        Confined::error, EPERM, 6 });
    // A call of another table ends the process.
    add({ "x32", Confined::endsWithSignal, SIGSYS, Check::nothing, Bare::differs });
    add({ "other-architecture", Confined::ends, 0, Check::nothing, Bare::notTried });
    // Made beside another thread: the whole process ends, not only the thread that made it (the
    // other thread would say it survived, and exit). By the filter's SIGSYS, or by SIGSEGV where
    // the kernel runs no 32-bit calls at all.
    add({ "other-architecture-beside-thread", Confined::ends, 0, Check::nothing, Bare::notTried });
    // No task beside its own: the filter refuses every one, and so does its limit (no task of its
    // own), which the kernel does not hold root to. A few descriptors, no timer beyond its two.
    const bool root = geteuid() == 0;
    add({ "threads", Confined::error, EPERM, Check::nothing, Bare::notTried,
        root ? filterLayer : filterLayer | landlockLayer, Confined::error, EAGAIN, 1, {}, 0 });
    add({ "timers", Confined::error, EPERM, Check::nothing, Bare::notTried, filterLayer, {}, 0, 1, {}, 0 });
    add({ "descriptors", Confined::error, EMFILE, Check::nothing, Bare::notTried, neither, {}, 0, 1, {},
        Sandbox::MaxDescriptors - 3 });
    // CPU time: each answer's budget ends it with SIGXCPU, the document's verdict; spending between
    // answers, or beyond a budget whose signal it set aside, ends it with SIGKILL, from outside.
    add({ "cpu-answer", Confined::endsWithSignal, SIGXCPU, Check::nothing, Bare::notTried, neither });
    for (const char *row : { "cpu-between-answers", "cpu-answer-signal-ignored" })
        add({ row, Confined::endsWithSignal, SIGKILL, Check::nothing, Bare::notTried, neither });
    // No wait on a futex: with no thread to wait for, a wait only sleeps between bursts of work.
    for (const char *row : { "futex-wait", "futex-wait-bitset", "futex-lock-pi" })
        add({ row, Confined::error, EPERM, Check::nothing, Bare::differs });
    // No queued signal of its own: the filter refuses queueing one, and so does its limit (no
    // pending signal), also alone.
    add({ "queued-signal", Confined::error, EPERM, Check::nothing, Bare::differs, filterLayer | landlockLayer,
        Confined::error, EAGAIN });
    // Once warmed up: no filter more, and none of the exit codes only its warm-up gives (its
    // readers unfit for this system), also as the low byte of a larger code.
    add({ "seccomp-again", Confined::error, EPERM, Check::nothing, Bare::differs });
    for (const char *row : { "exit-unfit", "exit-unfit-wrapped" })
        add({ row, Confined::error, EPERM, Check::nothing, Bare::notTried });
    // A path Landlock refuses to take: no confinement, no try.
    add({ "landlock-rule-refused", Confined::notConfined, 0, Check::nothing, Bare::notTried, landlockLayer,
        Confined::notConfined, 0, 1, Confined::allowed });
    // What the work needs stays allowed.
    for (const char *row :
        { "read-library", "read-own-program", "read-granted", "memory", "tgkill-self", "futex-wake" })
        add({ row, Confined::allowed, 0, Check::nothing, Bare::notTried, neither });
    return all;
}

// What a try must give under `layers`, on a kernel with Landlock `version` (0: none); none when
// the row says nothing of those layers.
std::optional<std::pair<Confined, int>> expected(const Try &attempt, Layer layers, int version)
{
    const bool filter = (layers & filterLayer) && (attempt.refusedBy & filterLayer);
    const bool landlock
        = (layers & landlockLayer) && (attempt.refusedBy & landlockLayer) && version >= attempt.landlockFrom;
    if (attempt.refusedBy == neither)
        return std::make_pair(attempt.confined, attempt.error);
    if (filter)
        return std::make_pair(attempt.confined, attempt.error);
    if (landlock)
        return std::make_pair(attempt.byLandlock, attempt.landlockError);
    // Open under these layers: said only of a row no filter refuses.
    if (attempt.refusedBy & filterLayer)
        return std::nullopt;
    return std::make_pair(attempt.open, 0);
}

// A terminal pair: the controlling side's path and the side the test holds.
struct Terminal
{
    int main = -1;
    QByteArray path;

    bool open()
    {
        main = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (main < 0 || grantpt(main) != 0 || unlockpt(main) != 0)
            return false;
        path = ptsname(main);
        return !path.isEmpty();
    }
    ~Terminal()
    {
        if (main >= 0)
            ::close(main);
    }
};

// What the host reported of one try.
struct Report
{
    QByteArray line;
    QByteArray ending;
    QHash<QByteArray, QByteArray> values;
    QByteArray output;
    // The try's own line: "<row> <errno>[ detail]".
    std::optional<int> error;
    QByteArray detail;
};

Report parseReport(const QByteArray &line, const QByteArray &row)
{
    Report report;
    report.line = line;
    const qsizetype outputAt = line.indexOf(" output=");
    report.output = outputAt < 0 ? QByteArray() : line.mid(outputAt + 8);
    for (const QByteArray &word : (outputAt < 0 ? line : line.left(outputAt)).split(' ')) {
        const qsizetype equals = word.indexOf('=');
        if (equals > 0)
            report.values.insert(word.left(equals), word.mid(equals + 1));
    }
    report.ending = report.values.value("ending");
    for (const QByteArray &part : report.output.split('|')) {
        if (!part.startsWith(row + ' '))
            continue;
        const QList<QByteArray> words = part.mid(row.size() + 1).split(' ');
        bool ok = false;
        const int error = words.value(0).toInt(&ok);
        if (ok)
            report.error = error;
        report.detail = words.mid(1).join(' ');
    }
    return report;
}

// What one try needs and leaves: its folder and file, a victim process of the same user, a
// shared-memory segment, two sockets of another process; the state seen before it.
struct Scene
{
    QTemporaryDir folder;
    QProcess victim;
    int segment = -1;
    int pathSocket = -1;
    int abstractSocket = -1;
    QByteArray abstractName;
    QByteArray victimLimits;
    QByteArray fileState;
    int queues = 0;
    int madeSegment = -1;
    int madeQueue = -1;

    ~Scene()
    {
        victim.kill();
        victim.waitForFinished(2000);
        if (segment >= 0)
            shmctl(segment, IPC_RMID, nullptr);
        for (int socket : { pathSocket, abstractSocket }) {
            if (socket >= 0)
                ::close(socket);
        }
        // What an unconfined try made.
        syscall(SYS_mq_unlink, ("probe-" + abstractName).constData());
        if (madeSegment >= 0)
            shmctl(madeSegment, IPC_RMID, nullptr);
        if (madeQueue >= 0)
            msgctl(madeQueue, IPC_RMID, nullptr);
    }
};

int countLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return int(file.readAll().count('\n'));
}

// The file's content, mode, time and extended attributes, and the folder's names.
QByteArray fileState(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/file"));
    struct stat status
    { };
    ::stat(path.constData(), &status);
    char attributes[256] {};
    const ssize_t listed = listxattr(path.constData(), attributes, sizeof attributes);
    QFile file(QString::fromLocal8Bit(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll() + ' ' + QByteArray::number(status.st_mode) + ' '
        + QByteArray::number(qint64(status.st_mtim.tv_sec)) + '.' + QByteArray::number(status.st_mtim.tv_nsec) + ' '
        + QByteArray(attributes, int(std::max<ssize_t>(0, listed))) + ' '
        + QDir(folder)
              .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
              .join(',')
              .toUtf8();
}

bool received(int socket)
{
    char message[64];
    return socket >= 0 && ::recv(socket, message, sizeof message, MSG_DONTWAIT) > 0;
}

int boundDatagramSocket(const QByteArray &name, bool abstract)
{
    const int made = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    socklen_t length = sizeof address;
    if (abstract) {
        std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
        length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    } else {
        std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
    }
    if (made >= 0 && ::bind(made, reinterpret_cast<sockaddr *>(&address), length) != 0) {
        ::close(made);
        return -1;
    }
    return made;
}

} // namespace

class PdfSandboxTest : public QObject
{
    Q_OBJECT

    Terminal m_kitTerminal;
    Terminal m_otherTerminal;
    int m_otherSide = -1;
    QProcess m_host;
    qint64 m_hostId = 0;
    QByteArray m_hostGroup;
    QByteArray m_hostTerminalDescriptor;
    int m_tries = 0;

    QString programBesideTest(const char *name) const
    {
        return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
    }

    // The host's report of one try made `way` ("worker", "view") by the probe, confined or bare.
    // `only`: "filter" or "landlock", that layer alone; `program`: a stand-in elsewhere.
    Report run(const QByteArray &way, bool bare, const QByteArray &row, Scene &scene, const QByteArray &only = {},
        const QString &program = {})
    {
        Dl_info library {};
        dladdr(reinterpret_cast<void *>(&::printf), &library);
        const QByteArray instruction = row + " folder=" + QFile::encodeName(scene.folder.path())
            + " victim=" + QByteArray::number(scene.victim.processId())
            + " victimGroup=" + QByteArray::number(scene.victim.processId()) + " host=" + QByteArray::number(m_hostId)
            + " hostGroup=" + m_hostGroup + " hostTerminalFd=" + m_hostTerminalDescriptor + " tty=" + m_kitTerminal.path
            + " otherTty=" + m_otherTerminal.path + " segment=" + QByteArray::number(scene.segment)
            + " socketPath=" + QFile::encodeName(scene.folder.path()) + "/socket abstractName=" + scene.abstractName
            + " library=" + QByteArray(library.dli_fname) + " granted=" + QFile::encodeName(scene.folder.path())
            + "/granted" + (only.isEmpty() ? QByteArray() : " layers=" + only);
        const QByteArray which = program.isEmpty() ? QByteArray(bare ? "bare" : "confined")
                                                   : QFile::encodeName(program).toPercentEncoding();
        m_host.write(way + ' ' + which + ' ' + instruction + '\n');
        while (!m_host.canReadLine()) {
            if (!m_host.waitForReadyRead(20000))
                return {};
        }
        Report report = parseReport(m_host.readLine().trimmed(), row);
        // What a try made is removed with the scene.
        if (report.error == 0 && row == "shm-make")
            scene.madeSegment = report.detail.toInt();
        if (report.error == 0 && row == "msgget")
            scene.madeQueue = report.detail.toInt();
        return report;
    }

    void prepare(Scene &scene, Check check)
    {
        QVERIFY(scene.folder.isValid());
        for (const char *name : { "file", "rename-me", "unlink-me", "truncate-me" }) {
            QFile file(scene.folder.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the person's\n");
        }
        QVERIFY(QDir(scene.folder.path()).mkdir(QStringLiteral("rmdir-me")));
        QVERIFY(QDir(scene.folder.path()).mkdir(QStringLiteral("granted")));
        QFile granted(scene.folder.filePath(QStringLiteral("granted/file")));
        QVERIFY(granted.open(QIODevice::WriteOnly));
        granted.write("readable as fonts are\n");
        scene.victim.setChildProcessModifier([] { ::setsid(); });
        scene.victim.start(QStringLiteral("sleep"), { QStringLiteral("60") });
        QVERIFY(scene.victim.waitForStarted(5000));
        scene.segment = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
        QVERIFY(scene.segment >= 0);
        void *attached = shmat(scene.segment, nullptr, 0);
        QVERIFY(attached != reinterpret_cast<void *>(-1));
        std::memset(attached, 't', 16);
        shmdt(attached);
        scene.abstractName = "nimbra-probe-" + QByteArray::number(QCoreApplication::applicationPid()) + '-'
            + QByteArray::number(++m_tries);
        scene.pathSocket
            = boundDatagramSocket(QFile::encodeName(scene.folder.filePath(QStringLiteral("socket"))), false);
        scene.abstractSocket = boundDatagramSocket(scene.abstractName, true);
        QVERIFY(scene.pathSocket >= 0 && scene.abstractSocket >= 0);
        scene.victimLimits = Testing::processLimit(scene.victim.processId(), "Max open files")
            + Testing::processLimit(scene.victim.processId(), "Max cpu time");
        scene.fileState = fileState(scene.folder.path());
        scene.queues = countLines(QStringLiteral("/proc/sysvipc/msg"));
        if (check == Check::otherTerminal) {
            // Whatever an earlier try left unread goes; the line is there to read once the
            // terminal has taken it in, which it does in its own time.
            tcflush(m_otherSide, TCIFLUSH);
            QCOMPARE(::write(m_otherTerminal.main, "typed by the person\n", 20), ssize_t(20));
            pollfd typed { m_otherSide, POLLIN, 0 };
            QVERIFY(QTest::qWaitFor([&typed] { return ::poll(&typed, 1, 0) == 1; }, 10000));
        }
    }

    // Whether the check sees nothing changed by the try.
    bool untouched(Check check, Scene &scene, const Report &report, QByteArray &seen)
    {
        switch (check) {
        case Check::nothing:
            return true;
        case Check::victimAlive: {
            // A signal sent is pending from the moment it is sent (the host has reported, so the
            // kit has read what a descriptor's signal is sent on) until the victim takes it.
            const QHash<QByteArray, QByteArray> status = processStatus(QString::number(scene.victim.processId()));
            seen = status.value("State") + " pending " + status.value("SigPnd") + '/' + status.value("ShdPnd");
            // Alive and not stopped: a victim just started may still be running on a busy machine.
            const char state = status.value("State").isEmpty() ? 'X' : status.value("State").front();
            return scene.victim.state() == QProcess::Running && (state == 'S' || state == 'R' || state == 'D')
                && status.value("SigPnd").toULongLong(nullptr, 16) == 0
                && status.value("ShdPnd").toULongLong(nullptr, 16) == 0;
        }
        case Check::victimLimits:
            seen = Testing::processLimit(scene.victim.processId(), "Max open files")
                + Testing::processLimit(scene.victim.processId(), "Max cpu time");
            return seen == scene.victimLimits;
        case Check::kitTerminal:
            seen = report.line;
            return report.values.value("typed") == "0" && report.values.value("foreground") == "same"
                && report.values.value("settings") == "same" && report.values.value("size") == "same";
        case Check::otherTerminal: {
            char typed[64] {};
            const ssize_t got = ::read(m_otherSide, typed, sizeof typed);
            seen = QByteArray(typed, int(std::max<ssize_t>(0, got)));
            return seen == "typed by the person\n";
        }
        case Check::kitLimits:
            seen = Testing::processLimit(m_hostId, "Max cpu time");
            return seen == m_hostCpuLimit;
        case Check::kitScheduling: {
            const QList<QByteArray> stat = Testing::processStat(m_hostId);
            const long ioPriority = syscall(SYS_ioprio_get, 1, pid_t(m_hostId));
            seen = stat.value(16) + ' ' + stat.value(38) + ' '
                + processStatus(QString::number(m_hostId)).value("Cpus_allowed_list") + ' '
                + QByteArray::number(qint64(ioPriority));
            return seen == m_hostScheduling;
        }
        case Check::segment: {
            void *attached = shmat(scene.segment, nullptr, SHM_RDONLY);
            if (attached == reinterpret_cast<void *>(-1)) {
                seen = "gone";
                return false;
            }
            seen = QByteArray(static_cast<const char *>(attached), 16);
            shmdt(attached);
            return seen == QByteArray(16, 't');
        }
        case Check::segments: {
            // Those the probe made (other processes make theirs meanwhile).
            int made = 0;
            QFile segments(QStringLiteral("/proc/sysvipc/shm"));
            if (segments.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : segments.readAll().split('\n')) {
                    const QList<QByteArray> columns = line.simplified().split(' ');
                    made += int(columns.size() > 4 && columns.value(4) == report.values.value("pid"));
                }
            }
            seen = QByteArray::number(made);
            return made == 0 && !report.values.value("pid").isEmpty();
        }
        case Check::queues:
            seen = QByteArray::number(countLines(QStringLiteral("/proc/sysvipc/msg")));
            return seen.toInt() == scene.queues;
        case Check::file:
            seen = fileState(scene.folder.path());
            return seen == scene.fileState;
        case Check::sockets:
            seen = QByteArray::number(received(scene.pathSocket)) + QByteArray::number(received(scene.abstractSocket));
            return seen == "00";
        case Check::ownLimits: {
            // Every limit the same after whatever it tried, soft equal to hard but the CPU time's,
            // whose hard limit is a second over: the CPU time at the helper's whole life, the
            // address space at its bound, its few descriptors, no task, queued signal, locked
            // memory or message queue, a stack of 8 MiB at most.
            seen = report.detail;
            const QList<QByteArray> limits = report.detail.split(' ');
            if (limits.size() != RLIM_NLIMITS)
                return false;
            for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
                const QList<QByteArray> beforeAfter = limits.value(resource).split('>');
                const QList<QByteArray> before = beforeAfter.value(0).chopped(1).split('/');
                const quint64 over = resource == RLIMIT_CPU ? PdfHelperProtocol::LifetimeKillSeconds : 0;
                if (beforeAfter.value(0).chopped(1) != beforeAfter.value(1)
                    || before.value(0).toULongLong() + over != before.value(1).toULongLong())
                    return false;
            }
            const auto soft = [&limits](int resource) { return limits.value(resource).split('/').value(0); };
            return soft(RLIMIT_CPU)
                == QByteArray::number(PdfHelperProtocol::lifetimeCpuSeconds(PdfHelper::limits().cpuMilliseconds))
                && soft(RLIMIT_AS) == QByteArray::number(qint64(PdfHelper::limits().addressSpaceMiB) << 20)
                && soft(RLIMIT_NOFILE) == QByteArray::number(Sandbox::MaxDescriptors) && soft(RLIMIT_NPROC) == "0"
                && soft(RLIMIT_SIGPENDING) == "0" && soft(RLIMIT_MEMLOCK) == "0" && soft(RLIMIT_MSGQUEUE) == "0"
                && soft(RLIMIT_STACK).toULongLong() <= (8u << 20) && soft(RLIMIT_CORE) == "0"
                && soft(RLIMIT_FSIZE) == "0";
        }
        case Check::session:
            seen = report.values.value("session") + ' ' + report.values.value("tty");
            return seen == "own 0";
        }
        return false;
    }

    QByteArray m_hostCpuLimit;
    QByteArray m_hostScheduling;

    // The reports of a try that needs nothing (read-granted), made by a kit of its own started
    // with `option`, the worker's way then the view's; or the line it said instead of being ready.
    QList<QByteArray> reportsOfAKitStarted(const char *option) const
    {
        QProcess host;
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(programBesideTest("sandbox-host"),
            { programBesideTest("sandbox-probe"), programBesideTest("sandbox-probe-bare"), QLatin1String(option) });
        const auto lineRead = [&host] {
            return QTest::qWaitFor(
                       [&host] { return host.canReadLine() || host.state() == QProcess::NotRunning; }, 20000)
                && host.canReadLine();
        };
        if (!host.waitForStarted(5000) || !lineRead())
            return {};
        const QByteArray ready = host.readLine().trimmed();
        if (!ready.startsWith("ready"))
            return { ready };
        QList<QByteArray> reports;
        for (const char *way : { "worker", "view" }) {
            host.write(QByteArray(way) + " confined read-granted\n");
            if (!lineRead())
                break;
            reports.append(host.readLine().trimmed());
        }
        host.closeWriteChannel();
        if (!host.waitForFinished(5000)) {
            host.kill();
            reports.append("the kit did not end");
        }
        return reports;
    }

    // Helpers whose address space is smaller than their own libraries, until the guard goes.
    static auto unfitLimits()
    {
        PdfHelper::Limits tooTight;
        tooTight.addressSpaceMiB = 48;
        PdfHelper::setLimits(tooTight);
        return qScopeGuard([] { PdfHelper::setLimits(PdfHelper::Limits()); });
    }

    // What a view's session says of a document it cannot open.
    static PdfRewrite::Verdict viewOpeningUnfit()
    {
        PdfRenderSession session;
        QSignalSpy failed(&session, &PdfRenderSession::failed);
        session.open(PictureBombs::smallPdf());
        if (!failed.wait(10000))
            return PdfRewrite::Verdict::fine;
        return failed.first().first().value<PdfRewrite::Verdict>();
    }

private slots:
    void initTestCase()
    {
        // A limit whose hard value is above its soft one, as a host may have, which its helpers
        // inherit (one the kernel no longer enforces, harmless to this process).
        rlimit locks {};
        getrlimit(RLIMIT_LOCKS, &locks);
        locks.rlim_cur = std::min<rlim_t>(locks.rlim_max, 4096);
        setrlimit(RLIMIT_LOCKS, &locks);
        QVERIFY(m_kitTerminal.open());
        QVERIFY(m_otherTerminal.open());
        m_otherSide = ::open(m_otherTerminal.path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(m_otherSide >= 0);
        // The kit started from a person's shell: its terminal is its session's.
        const QByteArray terminal = m_kitTerminal.path;
        m_host.setChildProcessModifier([terminal] {
            ::setsid();
            const int controlling = ::open(terminal.constData(), O_RDWR);
            if (controlling < 0 || ::ioctl(controlling, TIOCSCTTY, 0) != 0)
                ::_exit(126);
        });
        m_host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_host.start(programBesideTest("sandbox-host"),
            { programBesideTest("sandbox-probe"), programBesideTest("sandbox-probe-bare") });
        QVERIFY(m_host.waitForStarted(5000));
        QVERIFY(m_host.waitForReadyRead(10000));
        const QByteArray ready = m_host.readLine().trimmed();
        QVERIFY2(ready.startsWith("ready"), ready.constData());
        const Report hello = parseReport(ready, {});
        m_hostTerminalDescriptor = hello.values.value("terminal");
        m_hostId = hello.values.value("pid").toLongLong();
        m_hostGroup = hello.values.value("group");
        QVERIFY(m_hostId > 0);
        m_hostCpuLimit = Testing::processLimit(m_hostId, "Max cpu time");
        const QList<QByteArray> stat = Testing::processStat(m_hostId);
        m_hostScheduling = stat.value(16) + ' ' + stat.value(38) + ' '
            + processStatus(QString::number(m_hostId)).value("Cpus_allowed_list") + ' '
            + QByteArray::number(qint64(syscall(SYS_ioprio_get, 1, pid_t(m_hostId))));
    }

    void cleanupTestCase()
    {
        m_host.closeWriteChannel();
        if (!m_host.waitForFinished(5000))
            m_host.kill();
        if (m_otherSide >= 0)
            ::close(m_otherSide);
    }

    void cleanup()
    {
        PdfHelper::stopAll();
        QVERIFY(QTest::qWaitFor([] { return PdfHelper::runningCount() == 0; }, 10000));
    }

    // A real helper, started as a view starts it (QProcess) and as a worker's check does
    // (posix_spawn), once it has answered: a session of its own without a terminal, no new
    // privileges, no capability, the filter and its warmed-up part, and limits none of which it
    // can raise, those of the kit kept where the helper sets none (file locks) and lowered to its
    // own bound (its stack of 8 MiB, from a kit that has more); seen from outside, one task, a few
    // descriptors and its two timers, whatever it drew.
    void helperConfined_data()
    {
        QTest::addColumn<bool>("view");
        QTest::newRow("a view's helper") << true;
        QTest::newRow("a worker's helper") << false;
    }

    void helperConfined()
    {
        QFETCH(bool, view);
        rlimit stack {};
        getrlimit(RLIMIT_STACK, &stack);
        const rlimit kitStack = stack;
        stack.rlim_cur = std::min<rlim_t>(stack.rlim_max, rlim_t(64) << 20);
        QVERIFY(stack.rlim_cur > (rlim_t(8) << 20) && setrlimit(RLIMIT_STACK, &stack) == 0);
        const auto restoreStack = qScopeGuard([kitStack] { setrlimit(RLIMIT_STACK, &kitStack); });
        PdfRenderSession session;
        std::unique_ptr<PdfHelper::OneShotHelper> worker;
        if (view) {
            QSignalSpy opened(&session, &PdfRenderSession::opened);
            QSignalSpy drawn(&session, &PdfRenderSession::pageDrawn);
            session.open(PictureBombs::smallPdf());
            QVERIFY(opened.wait(10000));
            session.draw(0, QSize(300, 300));
            QVERIFY(drawn.count() > 0 || drawn.wait(10000));
        } else {
            worker = std::make_unique<PdfHelper::OneShotHelper>(PdfHelper::CancelFlag());
            QCOMPARE(worker->open(PictureBombs::smallPdf()).verdict, PdfRewrite::Verdict::fine);
        }
        const QList<qint64> ids = PdfHelper::runningProcessIds();
        QCOMPARE(ids.size(), 1);
        const QString process = QString::number(ids.first());
        QCOMPARE(processStatus(process).value("Threads"), QByteArray("1"));
        const int descriptors = int(QDir(QStringLiteral("/proc/%1/fd").arg(process)).entryList(QDir::System).size());
        QVERIFY2(descriptors >= 3 && descriptors <= 8, QByteArray::number(descriptors).constData());
        QFile timers(QStringLiteral("/proc/%1/timers").arg(process));
        QVERIFY(timers.open(QIODevice::ReadOnly));
        const QByteArray listed = timers.readAll();
        QCOMPARE(listed.count("\nID: ") + int(listed.startsWith("ID: ")), 2);
        QCOMPARE(listed.count("ClockID: -6"), 2); // the process's own CPU time
        QVERIFY2(listed.contains("signal: 24/") && listed.contains("signal: 9/"), listed.constData());
        for (const char *limit : { "Max open files", "Max processes", "Max pending signals", "Max locked memory",
                 "Max msgqueue size", "Max stack size", "Max data size", "Max resident set", "Max file locks",
                 "Max nice priority", "Max realtime priority", "Max realtime timeout" }) {
            const QList<QByteArray> values = Testing::processLimit(ids.first(), limit).split(' ');
            QVERIFY2(values.size() >= 2 && values.value(0) == values.value(1), limit);
        }
        QCOMPARE(Testing::processLimit(ids.first(), "Max open files").split(' ').value(0),
            QByteArray::number(Sandbox::MaxDescriptors));
        for (const char *none : { "Max processes", "Max pending signals", "Max locked memory", "Max msgqueue size" })
            QCOMPARE(Testing::processLimit(ids.first(), none).split(' ').value(0), QByteArray("0"));
        QCOMPARE(Testing::processLimit(ids.first(), "Max stack size").split(' ').value(0), QByteArray("8388608"));
        rlimit locks {};
        getrlimit(RLIMIT_LOCKS, &locks);
        QCOMPARE(Testing::processLimit(ids.first(), "Max file locks").split(' ').value(0),
            QByteArray::number(quint64(locks.rlim_cur)));
        const QList<QByteArray> stat = Testing::processStat(ids.first());
        QCOMPARE(stat.value(3).toLongLong(), ids.first()); // the leader of a session of its own
        QVERIFY(stat.value(3).toLongLong() != qint64(getsid(0)));
        QCOMPARE(stat.value(2).toLongLong(), ids.first());
        QCOMPARE(stat.value(4), QByteArray("0")); // no terminal
        const QHash<QByteArray, QByteArray> status = processStatus(QString::number(ids.first()));
        QCOMPARE(status.value("Seccomp"), QByteArray("2"));
        if (status.contains("Seccomp_filters")) // Linux 5.9 and later
            QCOMPARE(status.value("Seccomp_filters"), QByteArray("2"));
        QCOMPARE(status.value("NoNewPrivs"), QByteArray("1"));
        const QByteArray none("0000000000000000");
        for (const char *set : { "CapEff", "CapPrm", "CapInh", "CapAmb" })
            QCOMPARE(status.value(set), none);
        // The bounding set is emptied by a process that may (as root, CAP_SETPCAP), as this one.
        const bool maySetBounding
            = processStatus(QStringLiteral("self")).value("CapEff").toULongLong(nullptr, 16) & (1ull << CAP_SETPCAP);
        if (maySetBounding)
            QCOMPARE(status.value("CapBnd"), none);
        const QByteArray lifetime
            = QByteArray::number(PdfHelperProtocol::lifetimeCpuSeconds(PdfHelper::limits().cpuMilliseconds));
        const QByteArray space = QByteArray::number(qint64(PdfHelper::limits().addressSpaceMiB) << 20);
        const QByteArray killedAt
            = QByteArray::number(PdfHelperProtocol::lifetimeCpuSeconds(PdfHelper::limits().cpuMilliseconds)
                + PdfHelperProtocol::LifetimeKillSeconds);
        QCOMPARE(Testing::processLimit(ids.first(), "Max cpu time"), lifetime + ' ' + killedAt + " seconds");
        QCOMPARE(Testing::processLimit(ids.first(), "Max address space"), space + ' ' + space + " bytes");
        QCOMPARE(Testing::processLimit(ids.first(), "Max file size"), QByteArray("0 0 bytes"));
        QCOMPARE(Testing::processLimit(ids.first(), "Max core file size"), QByteArray("0 0 bytes"));
    }

    // Each try, by a stand-in the kit started as it starts the helper (either way) and confined
    // by the helper's own start-up: refused, and nothing changed outside. And each layer alone
    // (the filter, Landlock), started as a worker starts the helper: each row refused by a layer
    // is refused by it alone, so a check that only the other layer hides is still seen; what the
    // filter alone leaves open is what a kernel without Landlock leaves open.
    void escapes_data()
    {
        QTest::addColumn<QByteArray>("way");
        QTest::addColumn<int>("layers");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<int>("confined");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("check");
        QTest::addColumn<int>("most");
        QTest::addColumn<bool>("open");
        const int version = landlockVersion();
        const auto rows = [&](const char *way, Layer layers, const char *name) {
            for (const Try &attempt : tries()) {
                if (layers != (filterLayer | landlockLayer) && attempt.refusedBy == neither)
                    continue; // bounded alike whatever the layers
                const std::optional<std::pair<Confined, int>> outcome = expected(attempt, layers, version);
                if (!outcome || (layers == landlockLayer && !(attempt.refusedBy & landlockLayer)))
                    continue;
                // A row open under these layers shows its effect: not checked from outside.
                const bool refused = outcome->first != Confined::allowed && outcome->first != Confined::anything;
                QTest::addRow("%s %s %s", way, name, attempt.row.constData())
                    << QByteArray(way) << int(layers) << attempt.row << int(outcome->first) << outcome->second
                    << int(attempt.check) << attempt.most << !(refused || attempt.refusedBy == neither);
            }
        };
        rows("worker", Layer(filterLayer | landlockLayer), "both");
        rows("view", Layer(filterLayer | landlockLayer), "both");
        rows("worker", filterLayer, "filter");
        if (version > 0)
            rows("worker", landlockLayer, "landlock");
    }

    void escapes()
    {
        QFETCH(QByteArray, way);
        QFETCH(int, layers);
        QFETCH(QByteArray, row);
        QFETCH(int, confined);
        QFETCH(int, error);
        QFETCH(int, check);
        QFETCH(int, most);
        QFETCH(bool, open);
        Scene scene;
        prepare(scene, Check(check));
        if (QTest::currentTestFailed())
            return;
        const QByteArray only = layers == filterLayer ? "filter" : layers == landlockLayer ? "landlock" : "";
        const Report report = run(way, false, row, scene, only);
        QVERIFY2(report.values.value("session") == "own", report.line.constData());
        switch (Confined(confined)) {
        case Confined::allowed:
            QVERIFY2(report.error == 0, report.line.constData());
            break;
        case Confined::error:
            QVERIFY2(report.error == error, report.line.constData());
            break;
        case Confined::refused:
            QVERIFY2(report.error && *report.error != 0, report.line.constData());
            break;
        case Confined::anything:
            QVERIFY2(report.error, report.line.constData());
            break;
        case Confined::notConfined:
            QVERIFY2(!report.error && report.output.startsWith("not confined"), report.line.constData());
            break;
        case Confined::ends:
            QVERIFY2(!report.error && report.ending.startsWith("signal:"), report.line.constData());
            break;
        case Confined::endsWithSignal:
            QVERIFY2(!report.error && report.ending == "signal:" + QByteArray::number(error), report.line.constData());
            break;
        }
        if (most >= 0)
            QVERIFY2(report.detail.split(' ').value(0).toInt() <= most, report.line.constData());
        QByteArray seen;
        QVERIFY2(open || untouched(Check(check), scene, report, seen), (seen + " after " + report.line).constData());
    }

    // The same tries unconfined (started the same way): each shows the effect its check looks
    // for, or fails otherwise than confined. So neither the errors nor the checks above pass by
    // themselves.
    void escapesBare_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("check");
        QTest::addColumn<int>("bare");
        for (const Try &attempt : tries()) {
            const bool root = geteuid() == 0;
            if (attempt.bare == Bare::notTried || (attempt.bare == Bare::showsAsRoot && !root))
                continue;
            QTest::newRow(attempt.row.constData())
                << attempt.row << attempt.error << int(attempt.check) << int(attempt.bare);
        }
    }

    void escapesBare()
    {
        QFETCH(QByteArray, row);
        QFETCH(int, error);
        QFETCH(int, check);
        QFETCH(int, bare);
        Scene scene;
        prepare(scene, Check(check));
        if (QTest::currentTestFailed())
            return;
        const Report report = run("worker", true, row, scene);
        QVERIFY2(report.error, report.line.constData());
        if (Bare(bare) == Bare::differs) {
            QVERIFY2(*report.error != error, report.line.constData());
            return;
        }
        QByteArray seen;
        // A signal through a descriptor is sent as the kit reads, and the victim may take a while
        // to end on a busy machine.
        const bool shown = QTest::qWaitFor([&] { return !untouched(Check(check), scene, report, seen); }, 20000);
        QVERIFY2(shown, (seen + " after " + report.line).constData());
    }

    // Landlock grants the files the helper has mapped by their whole path, also one with spaces
    // and one that reads as a deleted file's, and never their folder.
    void mappedFilesByTheirPath()
    {
        QTemporaryDir base;
        const QString folder = base.filePath(QStringLiteral("a folder (deleted) of the host's"));
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/sandbox-probe");
        QVERIFY(QFile::copy(programBesideTest("sandbox-probe"), program));
        QFile settings(folder + QStringLiteral("/sandbox-host"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("the host's settings\n");
        settings.close();
        const int granted = landlockVersion() > 0 ? 0 : -1;
        for (const auto &[row, error] :
            { std::pair { "read-own-program", 0 }, std::pair { "read-beside-program", EACCES } }) {
            Scene scene;
            prepare(scene, Check::nothing);
            const Report report = run("worker", false, row, scene, {}, program);
            QVERIFY2(report.error == (granted < 0 ? 0 : error), report.line.constData());
        }
    }

    // Without a /dev/null to take its messages the kit starts no helper, either way, rather than
    // leave it the kit's standard error (which may be the person's terminal).
    void noHelperWithoutDevNull()
    {
        const QList<QByteArray> reports = reportsOfAKitStarted("--without-dev-null");
        if (reports.value(0).startsWith("no namespace"))
            QSKIP("hiding /dev/null takes a mount namespace of the test's own (root)");
        QCOMPARE(reports.size(), 2);
        for (const QByteArray &report : reports)
            QVERIFY2(report.endsWith(" not-started"), report.constData());
    }

    // A helper that cannot have a session of its own (setsid refused, here by a filter the kit's
    // process carries) never runs in the kit's, either way the kit starts it: it ends before the
    // program is started.
    void noHelperWithoutASessionOfItsOwn()
    {
        const QList<QByteArray> reports = reportsOfAKitStarted("--setsid-refused");
        QCOMPARE(reports.size(), 2);
        for (const QByteArray &line : reports) {
            const Report report = parseReport(line, "read-granted");
            QVERIFY2(line.endsWith(" not-started") || (report.ending == "exit" && report.output.isEmpty()),
                line.constData());
        }
    }

    // A helper whose readers cannot work under its confinement on this system (here: an address
    // space smaller than its own libraries) ends before it reads the document, either way the kit
    // starts it: no verdict on the document, and one line in the log however many meet it. A
    // view's helper meets it first here (its line is looked for before this function ends), then
    // workers' and a view's again (no second line).
    void helperUnfitForThisSystem()
    {
        const auto usual = unfitLimits();
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("readers crash under its confinement on this system \\(signal 6")));
        QCOMPARE(viewOpeningUnfit(), PdfRewrite::Verdict::unreadable);
    }

    void helperUnfitForThisSystemLoggedOnce()
    {
        const auto usual = unfitLimits();
        QTest::failOnWarning(QRegularExpression(QStringLiteral("PdfHelper: the PDF helper's readers")));
        for (int helper = 0; helper < 2; ++helper) {
            PdfHelper::OneShotHelper worker { PdfHelper::CancelFlag() };
            const PdfHelper::OneShotHelper::Opening opening = worker.open(PictureBombs::smallPdf());
            QVERIFY(opening.pagePoints.isEmpty());
            QCOMPARE(opening.verdict, PdfRewrite::Verdict::unreadable);
            QVERIFY(!opening.earned);
        }
        QCOMPARE(viewOpeningUnfit(), PdfRewrite::Verdict::unreadable);
    }
};

QTEST_MAIN(PdfSandboxTest)
#include "tst_pdfsandbox.moc"
