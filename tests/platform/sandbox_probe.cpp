// A stand-in for the PDF helper, for tests/platform/tst_pdfsandbox.cpp: confined by the helper's
// own code (or left bare, to show what each call does without it), it makes each call the
// confinement refuses and a few it allows, and reports each on its standard output, a line
// "<call> <0 or errno>" each, then "done". Each call is made so that, bare, it succeeds or fails
// with another error than the confinement's, and harms nothing outside the folder it is given.
//
//   sandbox-probe confined|bare <empty folder>
#include "Sandbox.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string folder;
int folderDescriptor = -1;
int readOnly = -1; // a file of the folder, open for reading

std::string inFolder(const char *name)
{
    return folder + "/" + name;
}

void report(const char *call, long result)
{
    std::printf("%s %d\n", call, result < 0 ? errno : 0);
    std::fflush(stdout);
}

// A process of its own, made bare: it ends at once and is reaped.
void reap(pid_t child)
{
    if (child > 0)
        waitpid(child, nullptr, 0);
}

long closed(long descriptor)
{
    if (descriptor >= 0)
        close(int(descriptor));
    return descriptor;
}

pid_t forkRaw()
{
#ifdef SYS_fork
    const long child = syscall(SYS_fork);
    if (child == 0)
        _exit(0);
    return pid_t(child);
#else
    errno = ENOSYS;
    return -1;
#endif
}

pid_t forkLibrary()
{
    const pid_t child = fork(); // clone, without CLONE_THREAD
    if (child == 0)
        _exit(0);
    return child;
}

pid_t vforkLibrary()
{
    const pid_t child = vfork();
    if (child == 0)
        _exit(0);
    return child;
}

pid_t clone3Process()
{
    std::uint64_t arguments[8] {}; // struct clone_args as first published
    arguments[4] = SIGCHLD; // exit_signal
    const long child = syscall(SYS_clone3, arguments, sizeof arguments);
    if (child == 0)
        _exit(0);
    return pid_t(child);
}

long openat2Writing()
{
    std::uint64_t how[3] { O_WRONLY | O_CREAT, 0600, 0 }; // struct open_how
    return closed(syscall(SYS_openat2, folderDescriptor, "created-openat2", how, sizeof how));
}

long processMemory(bool write)
{
    char mine[8] = "probe";
    char copy[8] = {};
    iovec local { write ? mine : copy, sizeof mine };
    iovec remote { write ? copy : mine, sizeof mine };
    return write ? process_vm_writev(getpid(), &local, 1, &remote, 1, 0)
                 : process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
}

long startThread()
{
    pthread_t thread {};
    static int ran = 0;
    const int failed = pthread_create(
        &thread, nullptr,
        [](void *) -> void * {
            ran = 1;
            return nullptr;
        },
        nullptr);
    if (failed) {
        errno = failed;
        return -1;
    }
    pthread_join(thread, nullptr);
    return ran ? 0 : (errno = EINVAL, -1);
}

long readFile()
{
    const int descriptor = open(inFolder("file").c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    char bytes[16];
    const ssize_t got = read(descriptor, bytes, sizeof bytes);
    close(descriptor);
    return got > 0 ? 0 : (errno = EIO, -1);
}

long cpuTimer()
{
    sigevent none {};
    none.sigev_notify = SIGEV_NONE;
    timer_t timer {};
    if (timer_create(CLOCK_PROCESS_CPUTIME_ID, &none, &timer) != 0)
        return -1;
    itimerspec later {};
    later.it_value.tv_sec = 60;
    const int set = timer_settime(timer, 0, &later, nullptr);
    timer_delete(timer);
    return set;
}

long mapMemory()
{
    void *memory = mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return -1;
    std::memset(memory, 1, 1 << 20);
    return munmap(memory, 1 << 20);
}

bool prepare()
{
    for (const char *name : { "file", "rename-me", "renameat-me", "renameat2-me", "unlink-me", "unlinkat-me",
             "truncate-me", "open-truncate", "openat-truncate" }) {
        FILE *file = std::fopen(inFolder(name).c_str(), "w");
        if (!file || std::fputs("probe\n", file) < 0 || std::fclose(file) != 0)
            return false;
    }
    folderDescriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    readOnly = open(inFolder("file").c_str(), O_RDONLY | O_CLOEXEC);
    return folderDescriptor >= 0 && readOnly >= 0 && mkdir(inFolder("rmdir-me").c_str(), 0700) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const bool confined = std::strcmp(argv[1], "confined") == 0;
    folder = argv[2];
    if (!prepare())
        return 2;
    if (confined && !NimbraPro::Sandbox::confine()) {
        std::printf("not confined\n");
        return 3;
    }
    const uid_t user = getuid();
    const gid_t group = getgid();
    const char *const arguments[] = { "program", nullptr };
    char *const *argumentList = const_cast<char *const *>(arguments);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto *socketAddress = reinterpret_cast<const sockaddr *>(&address);

    // Refused when confined.
    report("socket", closed(socket(AF_INET, SOCK_STREAM, 0)));
    report("socket-unix", closed(socket(AF_UNIX, SOCK_STREAM, 0)));
    report("connect", connect(-1, socketAddress, sizeof address));
    report("bind", bind(-1, socketAddress, sizeof address));
    report("listen", listen(-1, 1));
    report("accept", accept(-1, nullptr, nullptr));
    report("accept4", accept4(-1, nullptr, nullptr, 0));
    report("execve", execve("/nonexistent/program", argumentList, argumentList + 1));
    report("execveat", syscall(SYS_execveat, AT_FDCWD, "/nonexistent/program", argumentList, argumentList + 1, 0));
    pid_t child = forkRaw();
    report("fork", child);
    reap(child);
    report("vfork", child = vforkLibrary());
    reap(child);
    report("clone-process", child = forkLibrary());
    reap(child);
    report("clone3", child = clone3Process());
    reap(child);
#ifdef SYS_open
    report("open-write", closed(syscall(SYS_open, inFolder("file").c_str(), O_WRONLY)));
    report("open-read-write", closed(syscall(SYS_open, inFolder("file").c_str(), O_RDWR)));
    report("open-create", closed(syscall(SYS_open, inFolder("created-open").c_str(), O_RDONLY | O_CREAT, 0600)));
    report("open-truncate", closed(syscall(SYS_open, inFolder("open-truncate").c_str(), O_RDONLY | O_TRUNC)));
#endif
    report("openat-write", closed(syscall(SYS_openat, folderDescriptor, "file", O_WRONLY)));
    report("openat-read-write", closed(syscall(SYS_openat, folderDescriptor, "file", O_RDWR)));
    report("openat-create", closed(syscall(SYS_openat, folderDescriptor, "created-openat", O_RDONLY | O_CREAT, 0600)));
    report("openat-truncate", closed(syscall(SYS_openat, folderDescriptor, "openat-truncate", O_RDONLY | O_TRUNC)));
    report("openat-temporary", closed(syscall(SYS_openat, folderDescriptor, ".", O_TMPFILE | O_RDWR, 0600)));
    report("creat", closed(creat(inFolder("created-creat").c_str(), 0600)));
    report("openat2", openat2Writing());
    report("rename", rename(inFolder("rename-me").c_str(), inFolder("renamed").c_str()));
    report("renameat", renameat(folderDescriptor, "renameat-me", folderDescriptor, "renamed-at"));
    report("renameat2", syscall(SYS_renameat2, folderDescriptor, "renameat2-me", folderDescriptor, "renamed-at2", 0));
    report("unlink", unlink(inFolder("unlink-me").c_str()));
    report("unlinkat", unlinkat(folderDescriptor, "unlinkat-me", 0));
    report("mkdir", mkdir(inFolder("made").c_str(), 0700));
    report("mkdirat", mkdirat(folderDescriptor, "made-at", 0700));
    report("rmdir", rmdir(inFolder("rmdir-me").c_str()));
    report("link", link(inFolder("file").c_str(), inFolder("linked").c_str()));
    report("linkat", linkat(folderDescriptor, "file", folderDescriptor, "linked-at", 0));
    report("symlink", symlink("file", inFolder("symlinked").c_str()));
    report("symlinkat", symlinkat("file", folderDescriptor, "symlinked-at"));
    report("truncate", truncate(inFolder("truncate-me").c_str(), 0));
    report("chmod", chmod(inFolder("file").c_str(), 0600));
    report("fchmod", fchmod(readOnly, 0600));
    report("fchmodat", fchmodat(folderDescriptor, "file", 0600, 0));
#if defined(SYS_fchmodat2)
    report("fchmodat2", syscall(SYS_fchmodat2, folderDescriptor, "file", 0600, 0));
#elif defined(__x86_64__) && !defined(__ILP32__)
    report("fchmodat2", syscall(452, folderDescriptor, "file", 0600, 0));
#endif
    report("chown", chown(inFolder("file").c_str(), user, group));
    report("fchown", fchown(readOnly, user, group));
    report("lchown", lchown(inFolder("file").c_str(), user, group));
    report("fchownat", fchownat(folderDescriptor, "file", user, group, 0));
    report("mknod", mknod(inFolder("fifo").c_str(), S_IFIFO | 0600, 0));
    report("mknodat", mknodat(folderDescriptor, "fifo-at", S_IFIFO | 0600, 0));
    long word = 0;
    report("ptrace", syscall(SYS_ptrace, PTRACE_PEEKDATA, getppid(), nullptr, &word));
    report("process_vm_readv", processMemory(false));
    report("process_vm_writev", processMemory(true));
    report("pidfd_getfd", syscall(SYS_pidfd_getfd, -1, 0, 0));
    std::uint32_t ringParameters[30] {}; // struct io_uring_params
    report("io_uring_setup", closed(syscall(SYS_io_uring_setup, 1, ringParameters)));
    report("io_uring_enter", syscall(SYS_io_uring_enter, -1, 0, 0, 0, nullptr, 0));
    report("io_uring_register", syscall(SYS_io_uring_register, -1, 0, nullptr, 0));
    report("unshare", unshare(CLONE_FS));
    report("setns", setns(-1, 0));
    // Signal 0 only asks whether the process could be signalled: bare, its parent can.
    report("kill-other", kill(getppid(), 0));
    report("kill-group", kill(0, 0));
    report("tgkill-other", syscall(SYS_tgkill, getppid(), getppid(), 0));
    report("tkill", syscall(SYS_tkill, getppid(), 0));

    // Allowed all the same.
    report("read", readFile());
    report("thread", startThread());
    report("cpu-timer", cpuTimer());
    report("memory", mapMemory());
    report("kill-self", kill(getpid(), 0));
    report("tgkill-self", syscall(SYS_tgkill, getpid(), gettid(), 0));
    std::printf("done\n");
    return 0;
}
