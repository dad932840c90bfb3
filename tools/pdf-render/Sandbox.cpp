#include "Sandbox.h"

#include "NimbraPro/platform/PdfHelperProtocol.h"

#include <QLibraryInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace NimbraPro::Sandbox {

namespace Protocol = PdfHelperProtocol;

namespace {

// --- capabilities ------------------------------------------------------------------------------

using Capabilities = __user_cap_data_struct[_LINUX_CAPABILITY_U32S_3];

bool capabilities(Capabilities &into)
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    return syscall(SYS_capget, &header, into) == 0;
}

bool dropCapabilities()
{
    Capabilities held {};
    if (!capabilities(held))
        return false;
    // The bounding set first: emptying it takes CAP_SETPCAP, given up below. A process without
    // it (not root) keeps its bounding set, from which, with nothing permitted and no new
    // privileges, it gains nothing.
    if (held[CAP_TO_INDEX(CAP_SETPCAP)].effective & CAP_TO_MASK(CAP_SETPCAP)) {
        for (unsigned long capability = 0; prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0; ++capability) {
            if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
                return false;
        }
    }
    // Kernels before 4.3 have no ambient set.
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return false;
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    Capabilities none {};
    if (syscall(SYS_capset, &header, none) != 0)
        return false;
    Capabilities left {};
    if (!capabilities(left))
        return false;
    for (const __user_cap_data_struct &part : left) {
        if (part.effective || part.permitted || part.inheritable)
            return false;
    }
    return true;
}

// --- Landlock ----------------------------------------------------------------------------------

// The kernel's interface, as far as this code uses it (the C library's headers may be older than
// the kernel: each version's additions are named here).
struct RulesetAttributes
{
    std::uint64_t handledAccessFs = 0;
    std::uint64_t handledAccessNet = 0; // from version 4
    std::uint64_t scoped = 0; // from version 6
};

struct PathBeneath
{
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
} __attribute__((packed));

constexpr unsigned CreateRulesetVersion = 1u << 0;
constexpr int RulePathBeneath = 1;

constexpr std::uint64_t FsReadFile = 1ull << 2;
constexpr std::uint64_t FsReadDir = 1ull << 3;
// Every right of the first version, then REFER (2), TRUNCATE (3), IOCTL_DEV (5).
constexpr std::uint64_t FsVersion1 = (1ull << 13) - 1;
constexpr std::uint64_t FsRefer = 1ull << 13;
constexpr std::uint64_t FsTruncate = 1ull << 14;
constexpr std::uint64_t FsIoctlDevice = 1ull << 15;
constexpr std::uint64_t NetBindTcp = 1ull << 0;
constexpr std::uint64_t NetConnectTcp = 1ull << 1;
constexpr std::uint64_t ScopeAbstractUnixSocket = 1ull << 0;
constexpr std::uint64_t ScopeSignal = 1ull << 1;

long landlockCreateRuleset(const RulesetAttributes *attributes, size_t size, unsigned flags)
{
#ifdef SYS_landlock_create_ruleset
    return syscall(SYS_landlock_create_ruleset, attributes, size, flags);
#else
    errno = ENOSYS;
    return -1;
#endif
}

// The path of a line of /proc/self/maps: everything after its fifth field (a path may hold
// spaces); empty for memory that is no file's, or a file deleted since.
std::string mappedPath(const std::string &line)
{
    int start = 0;
    if (std::sscanf(line.c_str(), "%*s %*s %*s %*s %*s %n", &start) < 0 || start <= 0
        || std::size_t(start) >= line.size() || line[std::size_t(start)] != '/')
        return {};
    std::string path = line.substr(std::size_t(start));
    static const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        return {};
    return path;
}

// What drawing reads: the files mapped into the process now (its program, libraries and their
// data, whatever their folder: not the folder, which may hold a host's settings and logs), Qt's
// plugins, the fonts a renderer looks for (with the character maps some font folders link to)
// and fontconfig's configuration and cache, and the C library's locales and character sets.
std::set<std::string> readablePaths(const std::vector<std::string> &also)
{
    std::set<std::string> paths { "/usr/share/fonts", "/usr/local/share/fonts", "/usr/share/X11/fonts", "/etc/fonts",
        "/usr/share/fontconfig", "/var/cache/fontconfig", "/usr/share/poppler", "/usr/lib/locale", "/usr/share/locale",
        QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() };
    paths.insert(also.begin(), also.end());
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::string path = mappedPath(line);
        if (path.empty())
            continue;
        paths.insert(path);
        // The C library's character sets sit beside it.
        const std::size_t slash = path.rfind('/');
        if (path.compare(slash + 1, 8, "libc.so.") == 0)
            paths.insert(path.substr(0, slash) + "/gconv");
    }
    return paths;
}

// Confines reading to readablePaths(), writing to nothing, and (from version 6) signals and
// abstract sockets to the process's own domain. Without Landlock it does nothing.
bool restrictFiles(const std::vector<std::string> &also)
{
    const int version = landlockVersion();
    if (version <= 0)
        return true;
    RulesetAttributes attributes;
    attributes.handledAccessFs = FsVersion1;
    if (version >= 2)
        attributes.handledAccessFs |= FsRefer;
    if (version >= 3)
        attributes.handledAccessFs |= FsTruncate;
    if (version >= 5)
        attributes.handledAccessFs |= FsIoctlDevice;
    if (version >= 4)
        attributes.handledAccessNet = NetBindTcp | NetConnectTcp;
    if (version >= 6)
        attributes.scoped = ScopeAbstractUnixSocket | ScopeSignal;
    const long ruleset = landlockCreateRuleset(&attributes, sizeof attributes, 0);
    if (ruleset < 0)
        return false;
    bool ok = true;
    for (const std::string &path : readablePaths(also)) {
        const int descriptor = open(path.c_str(), O_PATH | O_CLOEXEC);
        if (descriptor < 0)
            continue; // not on this machine
        struct stat status
        { };
        const bool folder = fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
        const PathBeneath rule { folder ? FsReadFile | FsReadDir : FsReadFile, descriptor };
        ok = ok && syscall(SYS_landlock_add_rule, ruleset, RulePathBeneath, &rule, 0) == 0;
        close(descriptor);
    }
    ok = ok && syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    close(int(ruleset));
    return ok;
}

// --- the system-call filter ---------------------------------------------------------------------

using Program = std::vector<sock_filter>;

class Filter
{
public:
    // Every call passes `otherwise` unless a rule says otherwise.
    explicit Filter(std::uint32_t otherwise)
        : m_context(seccomp_init(otherwise))
    { }
    ~Filter() { seccomp_release(m_context); }
    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;

    bool valid() const { return m_context != nullptr; }

    // `name` passes (under all the conditions given, when any). A call this architecture does not
    // have (a pseudo number, or one this libseccomp does not know) has no rule.
    bool allow(const char *name, std::initializer_list<scmp_arg_cmp> conditions = {})
    {
        return add(SCMP_ACT_ALLOW, name, conditions);
    }

    // `name` answers `error` (under all the conditions given, when any) instead of the default.
    bool answer(int error, const char *name, std::initializer_list<scmp_arg_cmp> conditions = {})
    {
        return add(SCMP_ACT_ERRNO(std::uint16_t(error)), name, conditions);
    }

    // The program the kernel runs, built now and loaded later (load()): building it takes memory
    // that the limits set in between may no longer leave.
    bool build(Program &program)
    {
        // A system call of another architecture (a 64-bit process may make 32-bit ones) passes
        // none of the rules: it ends the process, not only the thread.
        if (seccomp_attr_set(m_context, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) != 0)
            return false;
        int pipe[2] = { -1, -1 };
        if (pipe2(pipe, O_CLOEXEC) != 0)
            return false;
        // A program has at most 4,096 instructions of 8 bytes: the pipe holds it whole.
        const bool exported = seccomp_export_bpf(m_context, pipe[1]) == 0;
        close(pipe[1]);
        sock_filter instruction {};
        while (exported && read(pipe[0], &instruction, sizeof instruction) == ssize_t(sizeof instruction))
            program.push_back(instruction);
        close(pipe[0]);
        return exported && !program.empty();
    }

private:
    bool add(std::uint32_t action, const char *name, std::initializer_list<scmp_arg_cmp> conditions)
    {
        const int call = seccomp_syscall_resolve_name(name);
        if (call == __NR_SCMP_ERROR)
            return true;
        const int added
            = seccomp_rule_add_array(m_context, action, call, unsigned(conditions.size()), conditions.begin());
        return added == 0 || call < 0;
    }

    scmp_filter_ctx m_context;
};

bool load(Program &program)
{
    const sock_fprog loaded { static_cast<unsigned short>(program.size()), program.data() };
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &loaded) == 0;
}

scmp_arg_cmp equals(unsigned argument, scmp_datum_t value)
{
    return { argument, SCMP_CMP_EQ, value, 0 };
}

// True when none of `bits` is set in the argument.
scmp_arg_cmp noneOf(unsigned argument, scmp_datum_t bits)
{
    return { argument, SCMP_CMP_MASKED_EQ, bits, 0 };
}

// True when the argument's bits under `mask` are `value`.
scmp_arg_cmp masked(unsigned argument, scmp_datum_t mask, scmp_datum_t value)
{
    return { argument, SCMP_CMP_MASKED_EQ, mask, value };
}

bool buildFilter(Program &program)
{
    Filter filter(SCMP_ACT_ERRNO(EPERM));
    if (!filter.valid())
        return false;
    bool ok = true;
    // What the helper's work calls once confined (the C library, Qt Core and Gui, the PDF
    // renderer, qpdf), traced over every request of the protocol and every document the tests
    // and benchmarks give it and hundreds of real ones: reading files and their metadata, memory,
    // its own descriptors, its own CPU timers, who it is; then what abort() calls; and eight that
    // the same C library functions make on other systems: fstat, faccessat, faccessat2,
    // readlinkat, getrlimit and prlimit64 (below) to read its own limits, clock_gettime and
    // gettimeofday where the clock cannot be read without the kernel.
    for (const char *name : { "read", "write", "lseek", "close", //
             "brk", "mmap", "munmap", "mprotect", "madvise", //
             "newfstatat", "fstat", "statx", "access", "faccessat", "faccessat2", "readlink", "readlinkat",
             "getdents64", //
             "eventfd2", "timer_settime", "getpid", "gettid", "getuid", "geteuid", "sysinfo", //
             "rt_sigaction", "rt_sigprocmask", "exit_group", //
             "getrandom", //
             "getrlimit", "clock_gettime", "gettimeofday" })
        ok = ok && filter.allow(name);

    // Futex wakes only (its one thread never waits on another: a lock it holds is never
    // contended), and no wait: with a timeout, a wait is a sleep between bursts of work that
    // holds a request while its CPU time barely moves.
    ok = ok
        && filter.allow(
            "futex", { masked(1, ~scmp_datum_t(FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME) & 0xffffffff, FUTEX_WAKE) });

    // Files opened for reading only; opening for writing, creating or shortening one answers
    // EACCES, so a library that tries (fontconfig writing its cache) only fails.
    const scmp_datum_t writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | (O_TMPFILE & ~O_DIRECTORY);
    ok = ok && filter.allow("openat", { noneOf(2, writing) });
    for (const scmp_datum_t flag : { scmp_datum_t(O_WRONLY), scmp_datum_t(O_RDWR), scmp_datum_t(O_CREAT),
             scmp_datum_t(O_TRUNC), scmp_datum_t(O_APPEND), scmp_datum_t(O_TMPFILE & ~O_DIRECTORY) })
        ok = ok && filter.answer(EACCES, "openat", { { 2, SCMP_CMP_MASKED_EQ, flag, flag } });

    // Its own limits, read only: they were fixed before the filter.
    ok = ok && filter.allow("prlimit64", { equals(0, 0), equals(2, 0) });
    // A signal to itself only: abort().
    ok = ok && filter.allow("tgkill", { equals(0, scmp_datum_t(getpid())) });

    // The arguments of clone3 and openat2 are in memory the filter cannot read: "no such call"
    // sends the C library to clone (refused: no thread, no process) and openat.
    ok = ok && filter.answer(ENOSYS, "clone3") && filter.answer(ENOSYS, "openat2");

    // One filter more, with no flag (no listener, no other thread), loaded at the warm-up's end.
    ok = ok && filter.allow("seccomp", { equals(0, SECCOMP_SET_MODE_FILTER), equals(1, 0) });
    return ok && filter.build(program);
}

// Laid over the first once the warm-up is over and before any document is read: no filter more,
// and none of the exit codes that say the readers are unfit for this system (UnfitExitBase and
// the 31 after it, as the exit status's low byte), which only the warm-up gives: nothing a
// document makes of the helper plants them.
bool buildWarmedUpFilter(Program &program)
{
    Filter filter(SCMP_ACT_ALLOW);
    static_assert(Protocol::UnfitExitBase % 32 == 0);
    return filter.valid() && filter.answer(EPERM, "seccomp")
        && filter.answer(EPERM, "exit_group", { masked(0, 0xff & ~scmp_datum_t(31), Protocol::UnfitExitBase) })
        && filter.build(program);
}

Program warmedUpProgram;

// --- limits ------------------------------------------------------------------------------------

bool setLimit(int resource, rlim_t value)
{
    const rlimit limit { value, value };
    return setrlimit(resource, &limit) == 0;
}

// Every limit with its hard limit lowered to its soft one, then those of the helper's bounds.
bool fixLimits(const Options &options)
{
    for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
        rlimit limit {};
        if (getrlimit(resource, &limit) != 0 || !setLimit(resource, limit.rlim_cur))
            return false;
    }
    rlimit stack {};
    getrlimit(RLIMIT_STACK, &stack);
    // Its life's end is SIGXCPU, the sign of a document over its bounds; the kernel's SIGKILL a
    // second later ends only a helper that set that signal aside.
    const auto lifetime = rlim_t(Protocol::lifetimeCpuSeconds(options.cpuMilliseconds));
    const rlimit cpu { lifetime, lifetime + rlim_t(Protocol::LifetimeKillSeconds) };
    // No task beside itself (a user's processes are counted, the kernel does not hold root to
    // it: the filter refuses every new task), no queued signal or locked memory of its own.
    return setLimit(RLIMIT_AS, rlim_t(options.addressSpaceMiB) << 20) && setrlimit(RLIMIT_CPU, &cpu) == 0
        && setLimit(RLIMIT_NOFILE, MaxDescriptors) && setLimit(RLIMIT_NPROC, 0) && setLimit(RLIMIT_SIGPENDING, 0)
        && setLimit(RLIMIT_MEMLOCK, 0) && setLimit(RLIMIT_MSGQUEUE, 0)
        && setLimit(RLIMIT_STACK, std::min<rlim_t>(stack.rlim_cur, rlim_t(8) << 20)) && setLimit(RLIMIT_CORE, 0)
        && setLimit(RLIMIT_FSIZE, 0);
}

// Only the pipes to the kit stay open; whatever else the process inherited is closed.
void closeOtherDescriptors()
{
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0)
        return;
#endif
    const long most = std::min(sysconf(_SC_OPEN_MAX), 65536L);
    for (int descriptor = 3; descriptor < most; ++descriptor)
        close(descriptor);
}

// --- exhaustion ---------------------------------------------------------------------------------

// Whether the allocator refused an allocation during this answer. An abort that follows is taken as
// its consequence, wherever the refusal was caught: a reader that meets a refused allocation may
// free and allocate more before it gives up (a picture's pixels refused, then abort()). The
// process has one thread.
volatile sig_atomic_t allocationRefused = 0;

// The lowest address the stack may grow to (its top less its limit), and the signals' own stack.
std::uintptr_t stackFloor = 0;
alignas(16) char exhaustionStack[64 * 1024];

// A fault this far below the floor is still the stack's: the kernel keeps as much unmapped below a
// stack, and no frame of the readers is larger.
constexpr std::uintptr_t StackGuardBytes = std::uintptr_t(1) << 20;

// The top of the main thread's stack, as the kernel maps it.
std::uintptr_t stackTop()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        if (line.find("[stack]") != std::string::npos && std::sscanf(line.c_str(), "%llx-%llx", &start, &end) == 2)
            return std::uintptr_t(end);
    }
    return 0;
}

bool prepareStackOverflow(std::uintptr_t top)
{
    rlimit stack {};
    if (top == 0 || getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur >= top)
        return false;
    stackFloor = top - std::uintptr_t(stack.rlim_cur);
    stack_t own {};
    own.ss_sp = exhaustionStack;
    own.ss_size = sizeof exhaustionStack;
    return sigaltstack(&own, nullptr) == 0;
}

void onExhaustion(int signal, siginfo_t *info, void *)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const bool overflow = signal == SIGSEGV && info->si_code == SEGV_MAPERR && stackFloor != 0 && address < stackFloor
        && stackFloor - address <= StackGuardBytes;
    if (overflow || (signal == SIGABRT && allocationRefused))
        answerTooLarge();
    // Otherwise as the signal would have ended it: the handler was reset on entry.
    raise(signal);
    std::_Exit(2);
}

void writeNumber(char *to, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        to[shift / 8] = char((value >> shift) & 0xff);
}

// --- CPU budgets -------------------------------------------------------------------------------

// Both on the process's CPU time. The answer's ends it with SIGXCPU, the kit's sign of a
// document over its bounds; the other with SIGKILL, which the kit counts as an ending from
// outside the document (below its whole life's CPU time).
timer_t answerTimer {};
timer_t outsideTimer {};

bool makeTimer(int signal, timer_t *timer)
{
    sigevent expiry {};
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = signal;
    return timer_create(CLOCK_PROCESS_CPUTIME_ID, &expiry, timer) == 0;
}

void setTimer(timer_t timer, long long milliseconds)
{
    itimerspec budget {};
    budget.it_value.tv_sec = time_t(milliseconds / 1000);
    budget.it_value.tv_nsec = long(milliseconds % 1000) * 1000000L;
    if (timer_settime(timer, 0, &budget, nullptr) != 0)
        std::_Exit(2);
}

bool fail(const char **why, const char *reason)
{
    if (why)
        *why = reason;
    return false;
}

} // namespace

std::optional<Options> readOptions(int argc, char **argv, const char **why)
{
    Options options;
    options.addressSpaceMiB = Protocol::DefaultAddressSpaceMiB;
    options.cpuMilliseconds = Protocol::DefaultCpuSeconds * 1000LL;
    if (argc % 2 == 0) {
        fail(why, "an option without a value");
        return std::nullopt;
    }
    for (int index = 1; index + 1 < argc; index += 2) {
        const char *value = argv[index + 1];
        if (std::strcmp(argv[index], "--address-space-mb") == 0)
            options.addressSpaceMiB = std::atoi(value);
        else if (std::strcmp(argv[index], "--cpu-seconds") == 0)
            options.cpuMilliseconds = std::atoi(value) * 1000LL;
        else if (std::strcmp(argv[index], "--cpu-milliseconds") == 0)
            options.cpuMilliseconds = std::atoi(value);
        else if (std::strcmp(argv[index], "--parent") == 0)
            options.parent = std::atol(value);
        else {
            fail(why, "unknown option");
            return std::nullopt;
        }
    }
    if (options.addressSpaceMiB <= 0 || options.cpuMilliseconds <= 0) {
        fail(why, "limits must be positive");
        return std::nullopt;
    }
    return options;
}

int landlockVersion()
{
    const long version = landlockCreateRuleset(nullptr, 0, CreateRulesetVersion);
    return version > 0 ? int(version) : 0;
}

bool enter(const Options &options, const char **why)
{
    // Nothing to draw for once the kit has gone, also when it went before this line.
    if (options.parent > 0 && (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != pid_t(options.parent)))
        return fail(why, "the kit has gone");
    // Each answer's budget ends the process with SIGXCPU, as the CPU limit does: whatever the
    // process that started it ignored or blocked, the helper takes it as the system's default.
    struct sigaction cpuSignal
    { };
    cpuSignal.sa_handler = SIG_DFL;
    sigset_t cpu;
    sigemptyset(&cpu);
    sigaddset(&cpu, SIGXCPU);
    if (sigaction(SIGXCPU, &cpuSignal, nullptr) != 0 || sigprocmask(SIG_UNBLOCK, &cpu, nullptr) != 0)
        return fail(why, "cannot take the CPU signal");
    closeOtherDescriptors();
    // Its timers now: the filter refuses making any, and each holds a queued signal, which its
    // limits will not leave.
    if (!makeTimer(SIGXCPU, &answerTimer) || !makeTimer(SIGKILL, &outsideTimer))
        return fail(why, "cannot make its CPU timers");
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !dropCapabilities())
        return fail(why, "cannot give up its privileges");
    // Where the stack ends, read before Landlock closes /proc.
    const std::uintptr_t top = stackTop();
    if (options.landlock && !restrictFiles(options.alsoReadable))
        return fail(why, "cannot confine its files");
    Program program;
    if (options.filter && !(buildFilter(program) && buildWarmedUpFilter(warmedUpProgram)))
        return fail(why, "cannot filter its system calls");
    if (!fixLimits(options))
        return fail(why, "cannot set its limits");
    // The filter leaves no sigaltstack.
    if (!prepareStackOverflow(top))
        return fail(why, "cannot find its stack");
    if (options.filter && !load(program))
        return fail(why, "cannot filter its system calls");
    endAnswer();
    return true;
}

bool warmedUp(const char **why)
{
    if (!warmedUpProgram.empty() && !load(warmedUpProgram))
        return fail(why, "cannot filter its system calls");
    return true;
}

void answerExhaustion()
{
    struct sigaction action
    { };
    action.sa_sigaction = onExhaustion;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGABRT, &action, nullptr);
}

void answerTooLarge()
{
    char refusal[12];
    writeNumber(refusal, std::uint32_t(Protocol::Answer::refused));
    writeNumber(refusal + 4, 4);
    writeNumber(refusal + 8, std::uint32_t(Protocol::Refusal::tooLarge));
    for (size_t written = 0; written < sizeof refusal;) {
        const ssize_t put = write(STDOUT_FILENO, refusal + written, sizeof refusal - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            std::_Exit(3); // the kit went away
        written += size_t(put);
    }
    std::_Exit(0);
}

void startAnswer(long long milliseconds)
{
    allocationRefused = 0;
    setTimer(outsideTimer, milliseconds + Protocol::BackstopCpuMilliseconds);
    setTimer(answerTimer, milliseconds);
}

void endAnswer()
{
    setTimer(answerTimer, 0);
    setTimer(outsideTimer, Protocol::BetweenAnswersCpuMilliseconds);
}

} // namespace NimbraPro::Sandbox

// Defined in the program, these come before the C library's for the whole process (its readers'
// libraries included); each hands the request on to it and notes whether it was refused.
extern "C" {
void *__libc_malloc(size_t bytes);
void *__libc_calloc(size_t count, size_t bytes);
void *__libc_realloc(void *block, size_t bytes);

// Mappings of memory, which some readers' allocators (Qt PDF's) take directly: one the address
// space refuses is a refused allocation as malloc's are. As the C library maps on this system.
void *mmap(void *address, size_t length, int protection, int flags, int descriptor, off_t offset)
{
    if (offset & off_t(sysconf(_SC_PAGESIZE) - 1)) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    const long mapped = syscall(SYS_mmap, address, length, protection, flags, descriptor, offset);
    if (mapped == -1) {
        if (errno == ENOMEM && (flags & MAP_ANONYMOUS))
            NimbraPro::Sandbox::allocationRefused = 1;
        return MAP_FAILED;
    }
    return reinterpret_cast<void *>(mapped);
}

void *mmap64(void *address, size_t length, int protection, int flags, int descriptor, off64_t offset)
{
    return mmap(address, length, protection, flags, descriptor, off_t(offset));
}

void *malloc(size_t bytes)
{
    void *block = __libc_malloc(bytes);
    if (block == nullptr)
        NimbraPro::Sandbox::allocationRefused = 1;
    return block;
}

void *calloc(size_t count, size_t bytes)
{
    void *block = __libc_calloc(count, bytes);
    if (block == nullptr)
        NimbraPro::Sandbox::allocationRefused = 1;
    return block;
}

// Shrunk to nothing, a block is freed and none is returned.
void *realloc(void *block, size_t bytes)
{
    void *moved = __libc_realloc(block, bytes);
    if (moved == nullptr && bytes != 0)
        NimbraPro::Sandbox::allocationRefused = 1;
    return moved;
}
}
