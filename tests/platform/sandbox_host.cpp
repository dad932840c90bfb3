// A kit with a terminal, for tests/platform/tst_pdfsandbox.cpp: started with a pseudo-terminal as
// its controlling terminal (as a host started from a person's shell has), it starts the probe
// given as the PDF helper through the kit's own two ways of starting one (a worker's, a view's),
// hands it the instruction, and reports what came of it, seen from outside.
//
//   sandbox-host <probe program> <bare probe program> [--without-dev-null | --setsid-refused]
// Prints "ready terminal=<descriptor> pid=<id> group=<id>", then for each input line
// "<worker|view> <confined|bare|a program's percent-encoded path> <instruction>" one line:
//   report ending=<exit|signal:N> pid=<the probe's> session=<own|kit> tty=<number> typed=<bytes> foreground=<same|changed>
//          settings=<same|changed> size=<same|changed> output=<the probe's lines, joined by '|'>
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfHelperProcess.h"
#include "NimbraPro/platform/PdfSpawnedHelper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

using namespace NimbraPro;

namespace {

struct TerminalState
{
    int typed = 0;
    pid_t foreground = -1;
    tcflag_t localFlags = 0;
    winsize size {};
};

TerminalState terminalState(int terminal)
{
    TerminalState state;
    ioctl(terminal, FIONREAD, &state.typed);
    state.foreground = tcgetpgrp(terminal);
    termios settings {};
    tcgetattr(terminal, &settings);
    state.localFlags = settings.c_lflag;
    ioctl(terminal, TIOCGWINSZ, &state.size);
    return state;
}

// Puts the terminal back as it was, so that the next instruction starts from the same.
void restore(int terminal, const TerminalState &state)
{
    tcflush(terminal, TCIFLUSH);
    tcsetpgrp(terminal, state.foreground);
    termios settings {};
    tcgetattr(terminal, &settings);
    settings.c_lflag = state.localFlags;
    tcsetattr(terminal, TCSANOW, &settings);
    ioctl(terminal, TIOCSWINSZ, &state.size);
}

// The session and terminal of a process, from /proc/<id>/stat.
QByteArray sessionOf(qint64 id)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
    if (!stat.open(QIODevice::ReadOnly))
        return "session=gone tty=gone";
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    const bool own = fields.value(3).toLongLong() != qint64(getsid(0));
    return "pid=" + QByteArray::number(id) + " session=" + QByteArray(own ? "own" : "kit") + " tty=" + fields.value(4);
}

QByteArray runWorker(const QByteArray &instruction, QByteArray &ending)
{
    if (!PdfHelper::Process::Slots::tryAcquire())
        return "no-slot";
    std::unique_ptr<PdfHelper::SpawnedHelper> helper = PdfHelper::SpawnedHelper::start();
    if (!helper)
        return "not-started";
    const QByteArray session = sessionOf(helper->id());
    helper->write(instruction + '\n');
    QByteArray output;
    bool ended = false;
    const QDeadlineTimer deadline(10000);
    while (!ended && !deadline.hasExpired())
        output += helper->read(100, &ended);
    const int signal = ended ? helper->endingSignal() : 0;
    ending = !ended ? "hung" : signal ? "signal:" + QByteArray::number(signal) : "exit";
    return session + " output=" + output.trimmed().replace('\n', '|');
}

QByteArray runView(const QByteArray &instruction, QByteArray &ending)
{
    QProcess process;
    PdfHelper::Process::start(process);
    if (!process.waitForStarted(5000))
        return "not-started";
    const qint64 id = process.processId();
    const QByteArray session = sessionOf(id);
    process.write(instruction + '\n');
    const bool finished = process.waitForFinished(10000);
    const QByteArray output = process.readAllStandardOutput();
    if (!finished)
        ending = "hung";
    else if (process.exitStatus() == QProcess::CrashExit)
        ending = "signal:" + QByteArray::number(process.exitCode());
    else
        ending = "exit";
    PdfHelper::Process::kill(process);
    process.waitForFinished(1000);
    PdfHelper::Process::forget(id);
    return session + " output=" + output.trimmed().replace('\n', '|');
}

} // namespace

// /dev/null made unwritable for this process alone (a mount namespace of its own, as root).
bool hideDevNull()
{
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && mount("/dev/null", "/dev/null", nullptr, MS_BIND, nullptr) == 0
        && mount(nullptr, "/dev/null", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NODEV, nullptr) == 0
        && open("/dev/null", O_WRONLY | O_CLOEXEC) < 0;
}

// setsid() refused to this process and whatever it starts (a filter of its own).
bool refuseSetsid()
{
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_setsid, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program { std::size(code), code };
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

int main(int argc, char **argv)
{
    // --without-dev-null: no /dev/null to write to; --setsid-refused: no session of its own for
    // what it starts. Neither needs a terminal.
    const bool withoutDevNull = argc == 4 && std::strcmp(argv[3], "--without-dev-null") == 0;
    const bool setsidRefused = argc == 4 && std::strcmp(argv[3], "--setsid-refused") == 0;
    if (withoutDevNull && !hideDevNull()) {
        std::printf("no namespace\n");
        return 4;
    }
    if (setsidRefused && !refuseSetsid()) {
        std::printf("no filter\n");
        return 4;
    }
    QCoreApplication application(argc, argv);
    if (argc != 3 && !withoutDevNull && !setsidRefused)
        return 2;
    // A limit whose hard value is above its soft one, as a host may have: the helper inherits
    // it, and must not be able to raise it (a limit the kernel no longer enforces, harmless).
    rlimit locks {};
    getrlimit(RLIMIT_LOCKS, &locks);
    locks.rlim_cur = std::min<rlim_t>(locks.rlim_max, 4096);
    setrlimit(RLIMIT_LOCKS, &locks);
    // And a stack limit above the helper's own bound, as a host may have.
    rlimit stack {};
    getrlimit(RLIMIT_STACK, &stack);
    stack.rlim_cur = std::min<rlim_t>(stack.rlim_max, rlim_t(64) << 20);
    setrlimit(RLIMIT_STACK, &stack);
    const QString confined = QString::fromLocal8Bit(argv[1]);
    const QString bare = QString::fromLocal8Bit(argv[2]);
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 && !withoutDevNull && !setsidRefused) {
        std::printf("no terminal\n");
        return 3;
    }
    std::printf("ready terminal=%d pid=%d group=%d\n", terminal, int(getpid()), int(getpgrp()));
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QList<QByteArray> words = QByteArray::fromStdString(line).split(' ');
        const QByteArray way = words.value(0);
        // A program of its own: its path, percent-encoded.
        const QByteArray which = words.value(1);
        PdfHelper::setProgram(which == "bare" ? bare
                : which == "confined"         ? confined
                                              : QFile::decodeName(QByteArray::fromPercentEncoding(which)));
        const QByteArray instruction = words.mid(2).join(' ');
        const TerminalState before = terminalState(terminal);
        QByteArray ending;
        const QByteArray ran = way == "view" ? runView(instruction, ending) : runWorker(instruction, ending);
        const TerminalState after = terminalState(terminal);
        const auto same = [](bool equal) { return equal ? "same" : "changed"; };
        std::printf("report ending=%s typed=%d foreground=%s settings=%s size=%s %s\n", ending.constData(), after.typed,
            same(after.foreground == before.foreground), same(after.localFlags == before.localFlags),
            same(after.size.ws_row == before.size.ws_row && after.size.ws_col == before.size.ws_col), ran.constData());
        std::fflush(stdout);
        restore(terminal, before);
    }
    return 0;
}
