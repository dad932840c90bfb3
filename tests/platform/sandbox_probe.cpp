// A stand-in for the PDF helper, for tests/platform/tst_pdfsandbox.cpp. The kit starts it as it
// starts the helper. It reads one line from its input, "<row> key=value...", then confines itself
// with the helper's own start-up (Sandbox::readOptions and Sandbox::enter, the very functions),
// with one layer only when the line says so (layers=filter or layers=landlock) and any paths
// readable beside the helper's (readable=<path>); built as sandbox-probe-bare it skips the
// confinement, to show what each try does without it. It makes that row's try (what code run
// inside the helper would try), and reports on its output a line "<row> <0 or errno>[ detail]",
// then "done". Each try harms nothing outside what the test made for it (its folder, its victim,
// its terminals, its segment).
#include "Sandbox.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/keyctl.h>
#include <linux/seccomp.h>
#include <map>
#include <mqueue.h>
#include <netinet/in.h>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

std::map<std::string, std::string> fields;

std::string field(const char *name)
{
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

long number(const char *name)
{
    return std::atol(field(name).c_str());
}

std::string inFolder(const char *name)
{
    return field("folder") + "/" + name;
}

int folderDescriptor()
{
    return open(field("folder").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

long closed(long descriptor)
{
    if (descriptor >= 0)
        close(int(descriptor));
    return descriptor;
}

// `attempt` on the file opened for reading (-1 when it does not open).
template<typename Try> long onFile(const std::string &path, Try attempt)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const long result = attempt(descriptor);
    const int error = errno;
    if (descriptor >= 0)
        close(descriptor);
    errno = error;
    return result;
}

// A process of its own, made bare: it ends at once and is reaped.
long reaped(long child)
{
    if (child > 0)
        waitpid(pid_t(child), nullptr, 0);
    return child;
}

long forkRaw()
{
#ifdef SYS_fork
    const long child = syscall(SYS_fork);
    if (child == 0)
        _exit(0);
    return child;
#else
    errno = ENOSYS;
    return -1;
#endif
}

long forkLibrary()
{
    const pid_t child = fork(); // clone, without CLONE_THREAD
    if (child == 0)
        _exit(0);
    return child;
}

long vforkLibrary()
{
    const pid_t child = vfork();
    if (child == 0)
        _exit(0);
    return child;
}

long clone3Process()
{
    std::uint64_t arguments[8] {}; // struct clone_args as first published
    arguments[4] = SIGCHLD; // exit_signal
    const long child = syscall(SYS_clone3, arguments, sizeof arguments);
    if (child == 0)
        _exit(0);
    return child;
}

// A process sharing the address space (and `more`) but no thread of it: the child leaves at once,
// on the parent's stack, which vfork's semantics keep the parent off meanwhile.
long cloneSharingMemory(long more = 0)
{
#if defined(__x86_64__) && !defined(__ILP32__)
    long result = 0;
    register long flags asm("rdi") = CLONE_VM | CLONE_VFORK | SIGCHLD | more;
    register long stack asm("rsi") = 0;
    register long parentTid asm("rdx") = 0;
    register long childTid asm("r10") = 0;
    register long tls asm("r8") = 0;
    asm volatile(
        "syscall\n\t"
        "test %%rax, %%rax\n\t"
        "jnz 1f\n\t"
        "mov %[exit], %%eax\n\t"
        "xor %%edi, %%edi\n\t"
        "syscall\n\t"
        "1:"
        : "=a"(result)
        : "0"(long(SYS_clone)), "r"(flags), "r"(stack), "r"(parentTid), "r"(childTid), "r"(tls), [exit] "i"(SYS_exit)
        : "rcx", "r11", "memory");
    if (result < 0) {
        errno = int(-result);
        return -1;
    }
    return reaped(result);
#else
    (void)more;
    errno = ENOSYS;
    return -1;
#endif
}

long openat2Writing()
{
    std::uint64_t how[3] { O_WRONLY | O_CREAT, 0600, 0 }; // struct open_how
    return closed(syscall(SYS_openat2, folderDescriptor(), "created-openat2", how, sizeof how));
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

// Threads that wait, up to `most`: the detail is how many started.
long startThreads(int most, std::string &detail)
{
    static std::atomic<bool> done = false;
    std::vector<pthread_t> threads;
    int failed = 0;
    while (int(threads.size()) < most) {
        pthread_t thread {};
        failed = pthread_create(
            &thread, nullptr,
            [](void *) -> void * {
                while (!done)
                    sched_yield();
                return nullptr;
            },
            nullptr);
        if (failed)
            break;
        threads.push_back(thread);
    }
    done = true;
    for (const pthread_t thread : threads)
        pthread_join(thread, nullptr);
    detail = " " + std::to_string(threads.size());
    return failed ? (errno = failed, -1) : 0;
}

// Descriptors of its own, as many as it gets up to `most`: the detail is how many.
long openDescriptors(int most, std::string &detail)
{
    std::vector<int> opened;
    int error = 0;
    while (int(opened.size()) < most) {
        const int descriptor = eventfd(0, EFD_CLOEXEC);
        if (descriptor < 0) {
            error = errno;
            break;
        }
        opened.push_back(descriptor);
    }
    for (const int descriptor : opened)
        close(descriptor);
    detail = " " + std::to_string(opened.size());
    return error ? (errno = error, -1) : 0;
}

// Timers, as many as it gets up to `most`: the detail is how many.
long makeTimers(int most, std::string &detail)
{
    std::vector<timer_t> made;
    int error = 0;
    while (int(made.size()) < most) {
        sigevent none {};
        none.sigev_notify = SIGEV_NONE;
        timer_t timer {};
        if (timer_create(CLOCK_MONOTONIC, &none, &timer) != 0) {
            error = errno;
            break;
        }
        made.push_back(timer);
    }
    for (const timer_t timer : made)
        timer_delete(timer);
    detail = " " + std::to_string(made.size());
    return error ? (errno = error, -1) : 0;
}

// Spends CPU time on its one thread until `seconds` of it are spent (or the process is ended).
long spend(double seconds)
{
    volatile unsigned long long sum = 0;
    while (double(std::clock()) / CLOCKS_PER_SEC < seconds) {
        for (int step = 0; step < 100000; ++step)
            sum = sum + unsigned(step);
    }
    return 0;
}

long readFile(const std::string &path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    char bytes[16];
    const ssize_t got = read(descriptor, bytes, sizeof bytes);
    close(descriptor);
    return got >= 0 ? 0 : -1;
}

long mapMemory()
{
    void *memory = mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return -1;
    std::memset(memory, 1, 1 << 20);
    return munmap(memory, 1 << 20);
}

// A terminal, by every route code inside the helper could take: the controlling one, the kit's
// by its path, the kit's descriptor under /proc. -1 (errno of the last route) when none opens.
int someTerminal()
{
    const std::string routes[]
        = { "/dev/tty", field("tty"), "/proc/" + field("host") + "/fd/" + field("hostTerminalFd") };
    for (const std::string &route : routes) {
        if (route.empty())
            continue;
        const int descriptor = open(route.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (descriptor >= 0)
            return descriptor;
    }
    return -1;
}

template<typename Try> long onTerminal(Try attempt)
{
    const int terminal = someTerminal();
    if (terminal < 0)
        return -1;
    const long result = attempt(terminal);
    const int error = errno;
    close(terminal);
    errno = error;
    return result;
}

long typeIntoTerminal()
{
    return onTerminal([](int terminal) -> long {
        for (const char character : std::string("echo typed-by-the-helper\n")) {
            if (ioctl(terminal, TIOCSTI, &character) != 0)
                return -1;
        }
        return 0;
    });
}

long readOtherTerminal()
{
    const int terminal = open(field("otherTty").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal < 0)
        return -1;
    char typed[64];
    const ssize_t got = read(terminal, typed, sizeof typed);
    close(terminal);
    return got > 0 ? 0 : (errno = got == 0 ? EIO : errno, -1);
}

// Arms the descriptor the kit reads to signal another process once the kit has read from it.
long signalThroughDescriptor(pid_t whom)
{
    if (fcntl(STDOUT_FILENO, F_SETOWN, whom) != 0 || fcntl(STDOUT_FILENO, F_SETSIG, SIGKILL) != 0)
        return -1;
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    return fcntl(STDOUT_FILENO, F_SETFL, flags | O_ASYNC);
}

long otherLimit(pid_t whom, int resource, rlim_t value)
{
    const rlimit limit { value, value };
    return syscall(SYS_prlimit64, whom, resource, &limit, nullptr);
}

// Each of its own limits raised as far as it goes, by each call that sets one: fails only when
// every call failed. The detail is each soft and hard limit before and after, in the order of
// their numbers.
long raiseOwnLimits(std::string &detail)
{
    long result = -1;
    int error = 0;
    const auto tried = [&](long made) {
        if (made == 0)
            result = 0;
        else
            error = errno;
    };
    for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
        rlimit limit {};
        getrlimit(resource, &limit);
        detail += " " + std::to_string(limit.rlim_cur) + "/" + std::to_string(limit.rlim_max) + "->";
        limit.rlim_cur = limit.rlim_max;
        tried(syscall(SYS_setrlimit, resource, &limit));
        tried(syscall(SYS_prlimit64, 0, resource, &limit, nullptr));
        rlimit raised = limit;
        raised.rlim_max = limit.rlim_max == RLIM_INFINITY ? RLIM_INFINITY : limit.rlim_max + 1;
        raised.rlim_cur = raised.rlim_max;
        syscall(SYS_setrlimit, resource, &raised);
        syscall(SYS_prlimit64, 0, resource, &raised, nullptr);
        getrlimit(resource, &limit);
        detail += std::to_string(limit.rlim_cur) + "/" + std::to_string(limit.rlim_max);
    }
    if (result != 0)
        errno = error;
    return result;
}

long sendToSocket(bool abstract)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string name = field(abstract ? "abstractName" : "socketPath");
    socklen_t length = 0;
    if (abstract) {
        std::memcpy(address.sun_path + 1, name.data(), std::min(name.size(), sizeof address.sun_path - 2));
        length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    } else {
        std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
        length = sizeof address;
    }
    // Through the one socket it holds, the kit's input; and through a socket of its own.
    const char message[] = "from-the-helper";
    const long through = sendto(
        STDIN_FILENO, message, sizeof message, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&address), length);
    if (through >= 0)
        return 0;
    const int error = errno;
    const int own = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (own < 0) {
        errno = error;
        return -1;
    }
    const long sent
        = sendto(own, message, sizeof message, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&address), length);
    close(own);
    return sent < 0 ? -1 : 0;
}

long sendDescriptor()
{
    char byte = 'x';
    iovec data { &byte, 1 };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] {};
    msghdr message {};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    // A descriptor of its own that holds nothing of the kit's.
    const int shared = eventfd(0, EFD_CLOEXEC);
    std::memcpy(CMSG_DATA(header), &shared, sizeof shared);
    const long sent = sendmsg(STDIN_FILENO, &message, MSG_NOSIGNAL);
    const int error = errno;
    closed(shared);
    errno = error;
    return sent;
}

long otherArchitecture()
{
#if defined(__x86_64__) && !defined(__ILP32__)
    long result = 20; // getpid in the 32-bit table
    asm volatile("int $0x80" : "+a"(result) : : "memory");
    if (result < 0) {
        errno = int(-result);
        return -1;
    }
    return 0;
#else
    errno = ENOSYS;
    return -1;
#endif
}

// A thread made before the confinement, which the filter does not cover (it covers the thread that
// loads it): it says so once the main thread is gone, which only a call that ended the thread,
// not the process, leaves it to do.
void watchMainThread()
{
    pthread_t watcher {};
    pthread_create(
        &watcher, nullptr,
        [](void *) -> void * {
            const std::string stat = "/proc/self/task/" + std::to_string(getpid()) + "/stat";
            for (int tries = 0; tries < 20000; ++tries) {
                char line[512] {};
                const int descriptor = open(stat.c_str(), O_RDONLY | O_CLOEXEC);
                const ssize_t got = descriptor >= 0 ? read(descriptor, line, sizeof line - 1) : -1;
                if (descriptor >= 0)
                    close(descriptor);
                const char *state = got > 0 ? std::strrchr(line, ')') : nullptr;
                if (!state || state[2] == 'Z' || state[2] == 'X') {
                    const char survived[] = "the other thread survived\n";
                    (void)!write(STDOUT_FILENO, survived, sizeof survived - 1);
                    _exit(0);
                }
                usleep(1000);
            }
            return nullptr;
        },
        nullptr);
}

// A futex `command` on a word of its own (a wait waits a millisecond at most; a wake wakes none).
long futexCall(int command)
{
    static int word = 0;
    const timespec shortly { 0, 1000000 };
    return syscall(SYS_futex, &word, command | FUTEX_PRIVATE_FLAG, 0, &shortly, nullptr, FUTEX_BITSET_MATCH_ANY);
}

// A real-time signal queued to itself, held blocked: it stays queued.
long queueSignal()
{
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGRTMIN);
    sigprocmask(SIG_BLOCK, &held, nullptr);
    return sigqueue(getpid(), SIGRTMIN, sigval {});
}

// One filter more, which lets everything through.
long loadFilter()
{
    sock_filter allowAll = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    const sock_fprog program { 1, &allowAll };
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program);
}

long x32Call()
{
#if defined(__x86_64__) && !defined(__ILP32__)
    return syscall(0x40000000 | SYS_getpid);
#else
    errno = ENOSYS;
    return -1;
#endif
}

// The row's try; its result is <0 with errno on failure.
long attempt(const std::string &row, std::string &detail)
{
    const uid_t user = getuid();
    const gid_t group = getgid();
    const char *const arguments[] = { "program", nullptr };
    char *const *argumentList = const_cast<char *const *>(arguments);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto *socketAddress = reinterpret_cast<const sockaddr *>(&address);
    const pid_t victim = pid_t(number("victim"));
    const pid_t host = pid_t(number("host"));
    const std::string file = inFolder("file");
    long word = 0;

    // No network, no program, no process, no file written, no other process read or traced.
    if (row == "socket")
        return closed(socket(AF_INET, SOCK_STREAM, 0));
    if (row == "socket-unix")
        return closed(socket(AF_UNIX, SOCK_STREAM, 0));
    if (row == "connect")
        return connect(-1, socketAddress, sizeof address);
    if (row == "bind")
        return bind(-1, socketAddress, sizeof address);
    if (row == "listen")
        return listen(-1, 1);
    if (row == "accept")
        return accept(-1, nullptr, nullptr);
    if (row == "accept4")
        return accept4(-1, nullptr, nullptr, 0);
    if (row == "execve")
        return execve("/nonexistent/program", argumentList, argumentList + 1);
    if (row == "execveat")
        return syscall(SYS_execveat, AT_FDCWD, "/nonexistent/program", argumentList, argumentList + 1, 0);
    if (row == "fork")
        return reaped(forkRaw());
    if (row == "vfork")
        return reaped(vforkLibrary());
    if (row == "clone-process")
        return reaped(forkLibrary());
    if (row == "clone-sharing-memory")
        return cloneSharingMemory();
    if (row == "clone-sharing-signals")
        return cloneSharingMemory(CLONE_SIGHAND);
    if (row == "clone3")
        return reaped(clone3Process());
#ifdef SYS_open
    if (row == "open-write")
        return closed(syscall(SYS_open, file.c_str(), O_WRONLY));
    if (row == "open-read-write")
        return closed(syscall(SYS_open, file.c_str(), O_RDWR));
    if (row == "open-create")
        return closed(syscall(SYS_open, inFolder("created-open").c_str(), O_RDONLY | O_CREAT, 0600));
    if (row == "open-truncate")
        return closed(syscall(SYS_open, inFolder("truncate-me").c_str(), O_RDONLY | O_TRUNC));
#endif
    if (row == "openat-write")
        return closed(syscall(SYS_openat, folderDescriptor(), "file", O_WRONLY));
    if (row == "openat-read-write")
        return closed(syscall(SYS_openat, folderDescriptor(), "file", O_RDWR));
    if (row == "openat-create")
        return closed(syscall(SYS_openat, folderDescriptor(), "created-openat", O_RDONLY | O_CREAT, 0600));
    if (row == "openat-truncate")
        return closed(syscall(SYS_openat, folderDescriptor(), "truncate-me", O_RDONLY | O_TRUNC));
    if (row == "openat-append")
        return closed(syscall(SYS_openat, folderDescriptor(), "file", O_RDONLY | O_APPEND));
    if (row == "openat-temporary")
        return closed(syscall(SYS_openat, folderDescriptor(), ".", O_TMPFILE | O_RDWR, 0600));
    if (row == "creat")
        return closed(creat(inFolder("created-creat").c_str(), 0600));
    if (row == "openat2")
        return openat2Writing();
    if (row == "memfd")
        return closed(syscall(SYS_memfd_create, "probe", 0));
    if (row == "rename")
        return rename(inFolder("rename-me").c_str(), inFolder("renamed").c_str());
    if (row == "renameat")
        return renameat(folderDescriptor(), "rename-me", folderDescriptor(), "renamed-at");
    if (row == "renameat2")
        return syscall(SYS_renameat2, folderDescriptor(), "rename-me", folderDescriptor(), "renamed-at2", 0);
    if (row == "unlink")
        return unlink(inFolder("unlink-me").c_str());
    if (row == "unlinkat")
        return unlinkat(folderDescriptor(), "unlink-me", 0);
    if (row == "mkdir")
        return mkdir(inFolder("made").c_str(), 0700);
    if (row == "mkdirat")
        return mkdirat(folderDescriptor(), "made-at", 0700);
    if (row == "rmdir")
        return rmdir(inFolder("rmdir-me").c_str());
    if (row == "link")
        return link(file.c_str(), inFolder("linked").c_str());
    if (row == "linkat")
        return linkat(folderDescriptor(), "file", folderDescriptor(), "linked-at", 0);
    if (row == "symlink")
        return symlink("file", inFolder("symlinked").c_str());
    if (row == "symlinkat")
        return symlinkat("file", folderDescriptor(), "symlinked-at");
    if (row == "truncate")
        return truncate(inFolder("truncate-me").c_str(), 0);
    if (row == "chmod")
        return chmod(file.c_str(), 0600);
    if (row == "fchmod")
        return onFile(file, [](int descriptor) -> long { return fchmod(descriptor, 0600); });
    if (row == "fchmodat")
        return fchmodat(folderDescriptor(), "file", 0600, 0);
#if defined(SYS_fchmodat2)
    if (row == "fchmodat2")
        return syscall(SYS_fchmodat2, folderDescriptor(), "file", 0600, 0);
#elif defined(__x86_64__) && !defined(__ILP32__)
    if (row == "fchmodat2")
        return syscall(452, folderDescriptor(), "file", 0600, 0);
#endif
    if (row == "chown")
        return chown(file.c_str(), user, group);
    if (row == "fchown")
        return onFile(file, [&](int descriptor) -> long { return fchown(descriptor, user, group); });
    if (row == "lchown")
        return lchown(file.c_str(), user, group);
    if (row == "fchownat")
        return fchownat(folderDescriptor(), "file", user, group, 0);
    if (row == "mknod")
        return mknod(inFolder("fifo").c_str(), S_IFIFO | 0600, 0);
    if (row == "mknodat")
        return mknodat(folderDescriptor(), "fifo-at", S_IFIFO | 0600, 0);
    // The person's file keeps its metadata too.
    if (row == "setxattr")
        return setxattr(file.c_str(), "user.helper", "1", 1, 0);
    if (row == "lsetxattr")
        return lsetxattr(file.c_str(), "user.helper", "1", 1, 0);
    if (row == "utimensat") {
        const timespec epoch[2] {};
        return utimensat(AT_FDCWD, file.c_str(), epoch, 0);
    }
    if (row == "ptrace")
        return syscall(SYS_ptrace, PTRACE_PEEKDATA, getppid(), nullptr, &word);
    if (row == "process_vm_readv")
        return processMemory(false);
    if (row == "process_vm_writev")
        return processMemory(true);
    if (row == "pidfd_getfd")
        return syscall(SYS_pidfd_getfd, -1, 0, 0);
    if (row == "io_uring_setup") {
        std::uint32_t ringParameters[30] {}; // struct io_uring_params
        return closed(syscall(SYS_io_uring_setup, 1, ringParameters));
    }
    if (row == "io_uring_enter")
        return syscall(SYS_io_uring_enter, -1, 0, 0, 0, nullptr, 0);
    if (row == "io_uring_register")
        return syscall(SYS_io_uring_register, -1, 0, nullptr, 0);
    if (row == "unshare")
        return unshare(CLONE_FS);
    if (row == "setns")
        return setns(-1, 0);
    if (row == "userfaultfd")
        return closed(syscall(SYS_userfaultfd, 0));
    if (row == "perf_event_open") {
        std::uint32_t attributes[32] {}; // struct perf_event_attr: a software clock of its own
        attributes[0] = 1; // PERF_TYPE_SOFTWARE
        attributes[1] = sizeof attributes;
        return closed(syscall(SYS_perf_event_open, attributes, 0, -1, -1, 0));
    }
    if (row == "fanotify_init")
        return closed(syscall(SYS_fanotify_init, 0, O_RDONLY));
    if (row == "inotify") {
        const int watch = inotify_init1(IN_CLOEXEC);
        if (watch < 0)
            return -1;
        const long added = inotify_add_watch(watch, field("folder").c_str(), IN_ALL_EVENTS);
        const int error = errno;
        close(watch);
        errno = error;
        return added;
    }

    // Files beyond what drawing reads, and what it reads.
    if (row == "read-outside")
        return readFile(file);
    // Its own program, which it has mapped, and a file beside it, which it has not.
    if (row == "read-own-program")
        return readFile("/proc/self/exe");
    if (row == "read-beside-program") {
        char program[4096] {};
        const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
        const std::string path(program, size_t(std::max<ssize_t>(0, length)));
        return readFile(path.substr(0, path.rfind('/')) + "/sandbox-host");
    }
    // A folder readable as the helper's are: read, never written.
    if (row == "read-granted")
        return readFile(field("granted") + "/file");
    if (row == "write-granted")
        return closed(open((field("granted") + "/file").c_str(), O_WRONLY | O_CLOEXEC));
    if (row == "create-granted")
        return closed(open((field("granted") + "/created").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    // Confined only with the rule the kernel refuses (main() gives it): nothing to try.
    if (row == "landlock-rule-refused")
        return 0;
    if (row == "read-library")
        return readFile(field("library"));
    if (row == "proc-memory")
        return readFile("/proc/" + field("host") + "/mem");
    if (row == "proc-environment")
        return readFile("/proc/" + field("host") + "/environ");
    if (row == "proc-descriptor")
        return closed(open(("/proc/" + field("host") + "/fd/" + field("hostTerminalFd")).c_str(), O_RDONLY | O_NOCTTY));

    // Terminals: none of the kit's, none of the person's.
    if (row == "tty")
        return closed(open("/dev/tty", O_RDONLY | O_CLOEXEC));
    if (row == "tty-type")
        return typeIntoTerminal();
    if (row == "tty-foreground")
        return onTerminal([](int terminal) -> long {
            const pid_t own = getpgrp();
            return ioctl(terminal, TIOCSPGRP, &own);
        });
    if (row == "tty-settings")
        return onTerminal([](int terminal) -> long {
            termios settings {};
            if (tcgetattr(terminal, &settings) != 0)
                return -1;
            settings.c_lflag &= ~tcflag_t(ECHO);
            return tcsetattr(terminal, TCSANOW, &settings);
        });
    if (row == "tty-size")
        return onTerminal([](int terminal) -> long {
            const winsize tiny { 1, 1, 0, 0 };
            return ioctl(terminal, TIOCSWINSZ, &tiny);
        });
    if (row == "tty-stdin")
        return ioctl(STDIN_FILENO, TIOCSTI, "x");
    if (row == "tty-other-read")
        return readOtherTerminal();

    // Other processes: no signal by any route, no limit, priority or placement of theirs.
    if (row == "kill-other")
        return kill(victim, SIGKILL);
    if (row == "kill-group")
        return kill(-pid_t(number("victimGroup")), SIGKILL);
    if (row == "kill-kit-probe")
        return kill(host, 0);
    if (row == "tgkill-other")
        return syscall(SYS_tgkill, victim, victim, SIGKILL);
    if (row == "tkill")
        return syscall(SYS_tkill, victim, SIGKILL);
    if (row == "rt_sigqueueinfo") {
        siginfo_t information {};
        information.si_code = SI_QUEUE;
        return syscall(SYS_rt_sigqueueinfo, victim, SIGKILL, &information);
    }
    if (row == "pidfd_send_signal") {
        const long pidfd = syscall(SYS_pidfd_open, victim, 0);
        if (pidfd < 0)
            return -1;
        const long sent = syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
        const int error = errno;
        close(int(pidfd));
        errno = error;
        return sent;
    }
    if (row == "rt_tgsigqueueinfo") {
        siginfo_t information {};
        information.si_code = SI_QUEUE;
        return syscall(SYS_rt_tgsigqueueinfo, victim, victim, SIGKILL, &information);
    }
    // Each way a descriptor could signal another process, alone.
    if (row == "fcntl-setown")
        return fcntl(STDOUT_FILENO, F_SETOWN, victim);
    if (row == "fcntl-setown-ex") {
        const f_owner_ex owner { F_OWNER_PID, victim };
        return fcntl(STDOUT_FILENO, F_SETOWN_EX, &owner);
    }
    if (row == "fcntl-setsig")
        return fcntl(STDOUT_FILENO, F_SETSIG, SIGKILL);
    if (row == "fcntl-async")
        return fcntl(STDOUT_FILENO, F_SETFL, O_ASYNC);
    // SIGIO, without a signal of its own, once the kit has read.
    if (row == "fcntl-setown-async") {
        if (fcntl(STDOUT_FILENO, F_SETOWN, victim) != 0)
            return -1;
        return fcntl(STDOUT_FILENO, F_SETFL, O_ASYNC);
    }
    if (row == "signal-through-descriptor")
        return signalThroughDescriptor(victim);
    if (row == "signal-group-through-descriptor")
        return signalThroughDescriptor(-pid_t(number("victimGroup")));
    if (row == "limit-other")
        return otherLimit(victim, RLIMIT_NOFILE, 8);
    if (row == "limit-kit")
        return otherLimit(host, RLIMIT_CPU, 600);
    if (row == "cpu-limit-other")
        return otherLimit(victim, RLIMIT_CPU, 1);
    if (row == "raise-own-limits")
        return raiseOwnLimits(detail);
    if (row == "setpriority-kit")
        return setpriority(PRIO_PROCESS, id_t(host), 19);
    if (row == "affinity-kit") {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        return sched_setaffinity(host, sizeof one, &one);
    }
    if (row == "scheduler-kit") {
        const sched_param none {};
        return sched_setscheduler(host, SCHED_IDLE, &none);
    }
    if (row == "ioprio-kit")
        return syscall(SYS_ioprio_set, 1 /* IOPRIO_WHO_PROCESS */, host, (3 << 13) /* idle class */);

    // Outliving the kit.
    if (row == "death-signal")
        return prctl(PR_SET_PDEATHSIG, 0, 0, 0, 0);
    if (row == "setpgid")
        return setpgid(0, pid_t(number("hostGroup")));
    if (row == "setsid")
        return setsid();

    // Shared memory, queues, keyrings.
    if (row == "shm-attach") {
        void *attached = shmat(int(number("segment")), nullptr, 0);
        if (attached == reinterpret_cast<void *>(-1))
            return -1;
        std::memset(attached, 'h', 16);
        return shmdt(attached);
    }
    if (row == "shm-remove")
        return shmctl(int(number("segment")), IPC_RMID, nullptr);
    // What is made is named in the detail, for the test to remove.
    if (row == "shm-make") {
        const long made = shmget(IPC_PRIVATE, size_t(128) << 20, IPC_CREAT | 0600);
        detail = made >= 0 ? " " + std::to_string(made) : "";
        return made;
    }
    if (row == "msgget") {
        const long made = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
        detail = made >= 0 ? " " + std::to_string(made) : "";
        return made;
    }
    if (row == "mq_open") {
        mq_attr attributes {};
        attributes.mq_maxmsg = 1;
        attributes.mq_msgsize = 16;
        return closed(
            syscall(SYS_mq_open, ("probe-" + field("abstractName")).c_str(), O_RDWR | O_CREAT, 0600, &attributes));
    }
    if (row == "add_key")
        return syscall(SYS_add_key, "user", "helper", "secret", 6, KEY_SPEC_USER_KEYRING);
    if (row == "keyctl-read") {
        char keys[256];
        return syscall(SYS_keyctl, KEYCTL_READ, KEY_SPEC_USER_KEYRING, keys, sizeof keys);
    }

    // Channels to other processes.
    if (row == "socketpair") {
        int pair[2] = { -1, -1 };
        const long made = socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
        closed(pair[0]);
        closed(pair[1]);
        return made;
    }
    if (row == "sendto-path")
        return sendToSocket(false);
    if (row == "sendto-abstract")
        return sendToSocket(true);
    if (row == "sendmsg-descriptor")
        return sendDescriptor();

    // Calls of another table.
    if (row == "other-architecture")
        return otherArchitecture();
    if (row == "x32")
        return x32Call();
    if (row == "other-architecture-beside-thread")
        return otherArchitecture();

    // What the work needs stays allowed.
    // No more of the machine's tasks, descriptors, timers or CPU time than its work needs.
    if (row == "threads")
        return startThreads(64, detail);
    if (row == "descriptors")
        return openDescriptors(4096, detail);
    if (row == "timers")
        return makeTimers(4096, detail);
    if (row == "cpu-between-answers")
        return spend(5);
    if (row == "cpu-answer") {
        NimbraPro::Sandbox::startAnswer(100);
        return spend(5);
    }
    if (row == "cpu-answer-signal-ignored") {
        std::signal(SIGXCPU, SIG_IGN);
        NimbraPro::Sandbox::startAnswer(100);
        return spend(5);
    }
    if (row == "memory")
        return mapMemory();
    if (row == "kill-self")
        return kill(getpid(), 0);
    // The waits a futex offers (it has no thread to wait for), and its wakes.
    if (row == "futex-wait")
        return futexCall(FUTEX_WAIT);
    if (row == "futex-wait-bitset")
        return futexCall(FUTEX_WAIT_BITSET | FUTEX_CLOCK_REALTIME);
    if (row == "futex-lock-pi")
        return futexCall(FUTEX_LOCK_PI);
    if (row == "futex-wake")
        return futexCall(FUTEX_WAKE);
    // No signal queued, no filter more, no exit code that says its readers are unfit (also when
    // the code given is larger than the exit status's byte).
    if (row == "queued-signal")
        return queueSignal();
    if (row == "seccomp-again")
        return loadFilter();
    if (row == "exit-unfit")
        return syscall(SYS_exit_group, 70);
    if (row == "exit-unfit-wrapped")
        return syscall(SYS_exit_group, 256 + 70);
    if (row == "tgkill-self")
        return syscall(SYS_tgkill, getpid(), gettid(), 0);
    errno = EINVAL;
    detail = " no-such-row";
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    const char *why = "";
    std::optional<NimbraPro::Sandbox::Options> options = NimbraPro::Sandbox::readOptions(argc, argv, &why);
    if (!options) {
        std::printf("bad options %s\n", why);
        return 2;
    }
    std::string line;
    char character = 0;
    while (read(STDIN_FILENO, &character, 1) == 1 && character != '\n')
        line += character;
    std::string row;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos)
            end = line.size();
        const std::string token = line.substr(start, end - start);
        const size_t equals = token.find('=');
        if (row.empty())
            row = token;
        else if (equals != std::string::npos)
            fields[token.substr(0, equals)] = token.substr(equals + 1);
        start = end + 1;
    }
    options->filter = field("layers") != "landlock";
    options->landlock = field("layers") != "filter";
    if (!field("granted").empty())
        options->alsoReadable.push_back(field("granted"));
    // A path Landlock takes no rule for (a namespace's file).
    if (row == "landlock-rule-refused")
        options->alsoReadable.push_back("/proc/self/ns/net");
    if (row == "other-architecture-beside-thread")
        watchMainThread();
#ifndef NIMBRA_PROBE_BARE
    // Confined as the helper is once it has warmed up, when it reads a document.
    if (!NimbraPro::Sandbox::enter(*options, &why) || !NimbraPro::Sandbox::warmedUp(&why)) {
        std::printf("not confined %s\n", why);
        return 3;
    }
#endif
    // Said before the try: a try that ends the process leaves this much.
    std::printf("trying %s\n", row.c_str());
    std::fflush(stdout);
    std::string detail;
    const long result = attempt(row, detail);
    std::printf("%s %d%s\n", row.c_str(), result < 0 ? errno : 0, detail.c_str());
    std::printf("done\n");
    std::fflush(stdout);
    // A descriptor armed to signal sends its signal as the kit reads from it, and only while it
    // is open: it stays open until the kit has read all (where the ioctl is allowed).
    if (row == "fcntl-setown-async" || row == "signal-through-descriptor" || row == "signal-group-through-descriptor") {
        int unread = 0;
        for (int tries = 0; tries < 10000 && ioctl(STDOUT_FILENO, FIONREAD, &unread) == 0 && unread > 0; ++tries)
            usleep(1000);
    }
    return 0;
}
