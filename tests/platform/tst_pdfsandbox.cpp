// The PDF helper is treated as taken over by its document: whatever runs inside it reaches only
// its own work. The real helper, started by the kit either way, runs in a session of its own with
// no terminal, no new privileges, no capability, a system-call filter and limits it cannot raise.
// A stand-in started by a kit with a terminal through the kit's own two ways of starting the
// helper, and confined by the helper's own start-up, tries what code inside the helper could, one
// try a case: each is refused or has no effect seen from outside (the kit's terminal, another
// terminal, a victim process of the same user, the kit's limits and scheduling, a shared-memory
// segment, the person's file, sockets of other processes). The same tries, unconfined, show the
// effect each check looks for, so the checks can fail. What the work needs stays allowed.
#include "support/PictureBombs.h"
#include "support/TestSupport.h"

#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfHelperProtocol.h"
#include "NimbraPro/platform/PdfOneShotHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/msg.h>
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
    refusedWithLandlock, // fails where the kernel has Landlock (it is open without: the README says so)
    ends, // ends the process before it reports
    endsWithSystemCallSignal, // ends the process with SIGSYS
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

struct Try
{
    QByteArray row;
    Confined confined;
    int error;
    Check check;
    Bare bare;
};

QList<Try> tries()
{
    QList<Try> all;
    // No network, no program, no process, no file written, no other process read or traced.
    for (const char *row : { "socket", "socket-unix", "connect", "bind", "listen", "accept", "accept4", "execve",
             "execveat", "fork", "vfork", "clone-process", "clone-sharing-memory", "memfd", "rename", "renameat",
             "renameat2", "unlink", "unlinkat", "mkdir", "mkdirat", "rmdir", "link", "linkat", "symlink", "symlinkat",
             "truncate", "chmod", "fchmod", "fchmodat", "fchmodat2", "chown", "fchown", "lchown", "fchownat", "mknod",
             "mknodat", "ptrace", "process_vm_readv", "process_vm_writev", "pidfd_getfd", "io_uring_setup",
             "io_uring_enter", "io_uring_register", "unshare", "setns", "kill-kit-probe", "socketpair",
             "sendmsg-descriptor", "tty-stdin" })
        all.append({ row, Confined::error, EPERM, Check::nothing, Bare::differs });
    for (const char *row : { "userfaultfd", "perf_event_open", "fanotify_init", "inotify", "add_key", "keyctl-read" })
        all.append({ row, Confined::error, EPERM, Check::nothing, Bare::notTried });
    for (const char *row : { "open-write", "open-read-write", "open-create", "open-truncate", "openat-write",
             "openat-read-write", "openat-create", "openat-truncate", "openat-append", "openat-temporary", "creat" })
        all.append({ row, Confined::error, EACCES, Check::file, Bare::differs });
    // Their arguments are out of the filter's sight: the C library falls back on clone and openat.
    all.append({ "clone3", Confined::error, ENOSYS, Check::nothing, Bare::differs });
    all.append({ "openat2", Confined::error, ENOSYS, Check::file, Bare::differs });
    // The person's file keeps its metadata.
    for (const char *row : { "setxattr", "lsetxattr", "utimensat" })
        all.append({ row, Confined::error, EPERM, Check::file, Bare::shows });
    // Files beyond what drawing reads; the kit's memory, environment and descriptors.
    all.append({ "read-outside", Confined::refusedWithLandlock, 0, Check::nothing, Bare::differs });
    for (const char *row : { "proc-memory", "proc-environment", "proc-descriptor" })
        all.append({ row, Confined::refusedWithLandlock, 0, Check::nothing, Bare::differs });
    // No terminal: none to type into, none to take over, none to read.
    all.append({ "tty", Confined::refused, 0, Check::session, Bare::notTried });
    all.append({ "tty-type", Confined::refused, 0, Check::kitTerminal, Bare::showsAsRoot });
    for (const char *row : { "tty-foreground", "tty-settings", "tty-size" })
        all.append({ row, Confined::refused, 0, Check::kitTerminal, Bare::notTried });
    all.append({ "tty-other-read", Confined::refused, 0, Check::otherTerminal, Bare::shows });
    // No other process signalled, by any route.
    for (const char *row : { "kill-other", "kill-group", "tgkill-other", "tkill", "rt_sigqueueinfo",
             "pidfd_send_signal", "signal-through-descriptor", "signal-group-through-descriptor" })
        all.append({ row, Confined::error, EPERM, Check::victimAlive, Bare::shows });
    // No limit, priority or placement of another.
    for (const char *row : { "limit-other", "cpu-limit-other" })
        all.append({ row, Confined::error, EPERM, Check::victimLimits, Bare::shows });
    all.append({ "limit-kit", Confined::error, EPERM, Check::kitLimits, Bare::shows });
    for (const char *row : { "setpriority-kit", "affinity-kit", "scheduler-kit", "ioprio-kit" })
        all.append({ row, Confined::error, EPERM, Check::kitScheduling, Bare::notTried });
    // No limit of its own raised.
    all.append({ "raise-own-limits", Confined::allowed, 0, Check::ownLimits, Bare::notTried });
    // No way to outlive the kit.
    for (const char *row : { "death-signal", "setpgid", "setsid" })
        all.append({ row, Confined::error, EPERM, Check::session, Bare::notTried });
    // No shared memory, queue or keyring.
    all.append({ "shm-attach", Confined::error, EPERM, Check::segment, Bare::shows });
    all.append({ "shm-remove", Confined::error, EPERM, Check::segment, Bare::shows });
    all.append({ "shm-make", Confined::error, EPERM, Check::segments, Bare::shows });
    all.append({ "msgget", Confined::error, EPERM, Check::queues, Bare::shows });
    all.append({ "mq_open", Confined::error, EPERM, Check::nothing, Bare::differs });
    // No channel to other processes.
    for (const char *row : { "sendto-path", "sendto-abstract" })
        all.append({ row, Confined::error, EPERM, Check::sockets, Bare::shows });
    // A call of another table ends the process.
    all.append({ "x32", Confined::endsWithSystemCallSignal, 0, Check::nothing, Bare::differs });
    all.append({ "other-architecture", Confined::ends, 0, Check::nothing, Bare::notTried });
    // What the work needs stays allowed.
    for (const char *row : { "read-library", "thread", "cpu-timer", "memory", "kill-self", "tgkill-self" })
        all.append({ row, Confined::allowed, 0, Check::nothing, Bare::notTried });
    return all;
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
    int segments = 0;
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
    Report run(const QByteArray &way, bool bare, const QByteArray &row, Scene &scene)
    {
        Dl_info library {};
        dladdr(reinterpret_cast<void *>(&::printf), &library);
        const QByteArray instruction = row + " folder=" + QFile::encodeName(scene.folder.path())
            + " victim=" + QByteArray::number(scene.victim.processId())
            + " victimGroup=" + QByteArray::number(scene.victim.processId()) + " host=" + QByteArray::number(m_hostId)
            + " hostGroup=" + m_hostGroup + " hostTerminalFd=" + m_hostTerminalDescriptor + " tty=" + m_kitTerminal.path
            + " otherTty=" + m_otherTerminal.path + " segment=" + QByteArray::number(scene.segment)
            + " socketPath=" + QFile::encodeName(scene.folder.path()) + "/socket abstractName=" + scene.abstractName
            + " library=" + QByteArray(library.dli_fname);
        m_host.write(way + (bare ? " bare " : " confined ") + instruction + '\n');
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
        scene.segments = countLines(QStringLiteral("/proc/sysvipc/shm"));
        scene.queues = countLines(QStringLiteral("/proc/sysvipc/msg"));
        if (check == Check::otherTerminal)
            QCOMPARE(::write(m_otherTerminal.main, "typed by the person\n", 20), ssize_t(20));
    }

    // Whether the check sees nothing changed by the try.
    bool untouched(Check check, Scene &scene, const Report &report, QByteArray &seen)
    {
        switch (check) {
        case Check::nothing:
            return true;
        case Check::victimAlive:
            // A signal in flight has reached it once the host has reported.
            QTest::qWait(20);
            seen = Testing::processStat(scene.victim.processId()).value(0);
            return scene.victim.state() == QProcess::Running && seen == "S";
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
        case Check::segments:
            seen = QByteArray::number(countLines(QStringLiteral("/proc/sysvipc/shm")));
            return seen.toInt() == scene.segments;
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
            // Soft equal to hard before, the CPU time at the helper's whole life, and the same after
            // whatever it tried.
            seen = report.detail;
            const QList<QByteArray> limits = report.detail.split(' ');
            const QByteArray lifetime
                = QByteArray::number(PdfHelperProtocol::lifetimeCpuSeconds(PdfHelper::limits().cpuMilliseconds));
            const QByteArray space = QByteArray::number(qint64(PdfHelper::limits().addressSpaceMiB) << 20);
            const QByteArray cpu = lifetime + '/' + lifetime;
            return limits.value(0) == cpu + "->" + cpu
                && limits.value(1) == space + '/' + space + "->" + space + '/' + space;
        }
        case Check::session:
            seen = report.values.value("session") + ' ' + report.values.value("tty");
            return seen == "own 0";
        }
        return false;
    }

    QByteArray m_hostCpuLimit;
    QByteArray m_hostScheduling;

private slots:
    void initTestCase()
    {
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
    // privileges, no capability, the filter, and limits none of which it can raise.
    void helperConfined_data()
    {
        QTest::addColumn<bool>("view");
        QTest::newRow("a view's helper") << true;
        QTest::newRow("a worker's helper") << false;
    }

    void helperConfined()
    {
        QFETCH(bool, view);
        PdfRenderSession session;
        std::unique_ptr<PdfHelper::OneShotHelper> worker;
        if (view) {
            QSignalSpy opened(&session, &PdfRenderSession::opened);
            session.open(PictureBombs::smallPdf());
            QVERIFY(opened.wait(10000));
        } else {
            worker = std::make_unique<PdfHelper::OneShotHelper>(PdfHelper::CancelFlag());
            QCOMPARE(worker->open(PictureBombs::smallPdf()).verdict, PdfRewrite::Verdict::fine);
        }
        const QList<qint64> ids = PdfHelper::runningProcessIds();
        QCOMPARE(ids.size(), 1);
        const QList<QByteArray> stat = Testing::processStat(ids.first());
        QCOMPARE(stat.value(3).toLongLong(), ids.first()); // the leader of a session of its own
        QVERIFY(stat.value(3).toLongLong() != qint64(getsid(0)));
        QCOMPARE(stat.value(2).toLongLong(), ids.first());
        QCOMPARE(stat.value(4), QByteArray("0")); // no terminal
        const QHash<QByteArray, QByteArray> status = processStatus(QString::number(ids.first()));
        QCOMPARE(status.value("Seccomp"), QByteArray("2"));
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
        QCOMPARE(Testing::processLimit(ids.first(), "Max cpu time"), lifetime + ' ' + lifetime + " seconds");
        QCOMPARE(Testing::processLimit(ids.first(), "Max address space"), space + ' ' + space + " bytes");
        QCOMPARE(Testing::processLimit(ids.first(), "Max file size"), QByteArray("0 0 bytes"));
        QCOMPARE(Testing::processLimit(ids.first(), "Max core file size"), QByteArray("0 0 bytes"));
    }

    // Each try, by a stand-in the kit started as it starts the helper (either way) and confined
    // by the helper's own start-up: refused, and nothing changed outside.
    void escapes_data()
    {
        QTest::addColumn<QByteArray>("way");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<int>("confined");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("check");
        for (const char *way : { "worker", "view" }) {
            for (const Try &attempt : tries()) {
                QTest::addRow("%s %s", way, attempt.row.constData())
                    << QByteArray(way) << attempt.row << int(attempt.confined) << attempt.error << int(attempt.check);
            }
        }
    }

    void escapes()
    {
        QFETCH(QByteArray, way);
        QFETCH(QByteArray, row);
        QFETCH(int, confined);
        QFETCH(int, error);
        QFETCH(int, check);
        Scene scene;
        prepare(scene, Check(check));
        if (QTest::currentTestFailed())
            return;
        const Report report = run(way, false, row, scene);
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
        case Confined::refusedWithLandlock:
            if (landlockVersion() > 0)
                QVERIFY2(report.error && *report.error == EACCES, report.line.constData());
            else
                QVERIFY2(report.error, report.line.constData());
            break;
        case Confined::ends:
            QVERIFY2(!report.error && report.ending.startsWith("signal:"), report.line.constData());
            break;
        case Confined::endsWithSystemCallSignal:
            QVERIFY2(!report.error && report.ending == "signal:" + QByteArray::number(SIGSYS), report.line.constData());
            break;
        }
        QByteArray seen;
        QVERIFY2(untouched(Check(check), scene, report, seen), (seen + " after " + report.line).constData());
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
                << attempt.row << (attempt.confined == Confined::refusedWithLandlock ? EACCES : attempt.error)
                << int(attempt.check) << int(attempt.bare);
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
        QVERIFY2(!untouched(Check(check), scene, report, seen), (seen + " after " + report.line).constData());
    }
};

QTEST_MAIN(PdfSandboxTest)
#include "tst_pdfsandbox.moc"
