#include "Sandbox.h"

#include "NimbraPro/platform/PdfHelperProtocol.h"

#include <QLibraryInfo>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <linux/capability.h>
#include <sched.h>
#include <seccomp.h>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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

constexpr std::uint64_t FsExecute = 1ull << 0;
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

// Where drawing reads: the folders of the files mapped into the process now (its libraries and
// their data, whatever their prefix), Qt's plugins, the fonts a renderer looks for (with the
// character maps some font folders link to) and fontconfig's configuration and cache, and the C
// library's locales.
std::set<std::string> readableFolders()
{
    std::set<std::string> folders { "/usr/share/fonts", "/usr/local/share/fonts", "/usr/share/X11/fonts", "/etc/fonts",
        "/usr/share/fontconfig", "/var/cache/fontconfig", "/usr/share/poppler", "/usr/lib/locale", "/usr/share/locale",
        QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() };
    if (FILE *maps = std::fopen("/proc/self/maps", "re")) {
        char line[4096];
        while (std::fgets(line, sizeof line, maps)) {
            const char *path = std::strchr(line, '/');
            const char *end = path ? std::strrchr(path, '/') : nullptr;
            // A file's folder; none for a file deleted since.
            if (end && end > path && !std::strstr(path, " (deleted)"))
                folders.emplace(path, end);
        }
        std::fclose(maps);
    }
    folders.erase(std::string());
    return folders;
}

// Confines reading to readableFolders(), writing to nothing, and (from version 6) signals and
// abstract sockets to the process's own domain. Without Landlock it does nothing.
bool restrictFiles()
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
    for (const std::string &folder : readableFolders()) {
        const int descriptor = open(folder.c_str(), O_PATH | O_CLOEXEC | O_DIRECTORY);
        if (descriptor < 0)
            continue; // not on this machine
        const PathBeneath rule { FsReadFile | FsReadDir, descriptor };
        ok = ok && syscall(SYS_landlock_add_rule, ruleset, RulePathBeneath, &rule, 0) == 0;
        close(descriptor);
    }
    ok = ok && syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    close(int(ruleset));
    return ok;
}

// --- the system-call filter ---------------------------------------------------------------------

// The argument that holds clone's flags.
#if defined(__s390__) || defined(__CRIS__)
constexpr unsigned CloneFlags = 1;
#else
constexpr unsigned CloneFlags = 0;
#endif

class Filter
{
public:
    Filter()
        : m_context(seccomp_init(SCMP_ACT_ERRNO(EPERM)))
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

    bool load()
    {
        // A system call of another architecture (a 64-bit process may make 32-bit ones) passes
        // none of the rules: it ends the process, not only the thread.
        return seccomp_attr_set(m_context, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) == 0
            && seccomp_load(m_context) == 0;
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

scmp_arg_cmp equals(unsigned argument, scmp_datum_t value)
{
    return { argument, SCMP_CMP_EQ, value, 0 };
}

// True when none of `bits` is set in the argument.
scmp_arg_cmp noneOf(unsigned argument, scmp_datum_t bits)
{
    return { argument, SCMP_CMP_MASKED_EQ, bits, 0 };
}

bool installFilter()
{
    Filter filter;
    if (!filter.valid())
        return false;
    bool ok = true;
    // What the helper's work calls (the C library, Qt Core and Gui, the PDF renderer, qpdf), seen
    // over every request of the protocol and every document the tests and benchmarks give it,
    // and what threads of its own would need. Memory, its own descriptors, its own time and
    // signals, reading files.
    for (const char *name : { "read", "readv", "pread64", "write", "writev", "lseek", "close", "close_range", //
             "brk", "mmap", "munmap", "mremap", "mprotect", "madvise", //
             "fstat", "newfstatat", "statx", "access", "faccessat", "faccessat2", "readlink", "readlinkat",
             "getdents64", "getcwd", //
             "futex", "set_robust_list", "rseq", "set_tid_address", "sched_yield", "exit", "exit_group", //
             "nanosleep", "clock_nanosleep", "clock_gettime", "clock_getres", "gettimeofday", //
             "timer_create", "timer_settime", "timer_gettime", "timer_getoverrun", "timer_delete", //
             "getrusage", "times", "getrlimit", "setrlimit", //
             "rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "sigaltstack", "restart_syscall", //
             "getpid", "gettid", "getppid", "getuid", "geteuid", "getgid", "getegid", //
             "eventfd2", "poll", "ppoll", "uname", "sysinfo", "getrandom" })
        ok = ok && filter.allow(name);

    // Files opened for reading only; opening for writing, creating or shortening one answers
    // EACCES, so a library that tries (fontconfig writing its cache) only fails.
    const scmp_datum_t writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | (O_TMPFILE & ~O_DIRECTORY);
    ok = ok && filter.allow("open", { noneOf(1, writing) }) && filter.allow("openat", { noneOf(2, writing) });
    for (const scmp_datum_t flag : { scmp_datum_t(O_WRONLY), scmp_datum_t(O_RDWR), scmp_datum_t(O_CREAT),
             scmp_datum_t(O_TRUNC), scmp_datum_t(O_APPEND), scmp_datum_t(O_TMPFILE & ~O_DIRECTORY) }) {
        ok = ok && filter.answer(EACCES, "open", { { 1, SCMP_CMP_MASKED_EQ, flag, flag } })
            && filter.answer(EACCES, "openat", { { 2, SCMP_CMP_MASKED_EQ, flag, flag } });
    }
    ok = ok && filter.answer(EACCES, "creat");

    // Its descriptors' flags, but no owner or signal of their own (which would signal another
    // process when ready) and no asynchronous mode.
    for (const int command : { F_DUPFD, F_DUPFD_CLOEXEC, F_GETFD, F_SETFD, F_GETFL, F_GETPIPE_SZ, F_SETPIPE_SZ })
        ok = ok && filter.allow("fcntl", { equals(1, scmp_datum_t(command)) });
    ok = ok && filter.allow("fcntl", { equals(1, F_SETFL), noneOf(2, O_ASYNC) });

    // Its own limits only: with hard limits equal to soft ones none can be raised.
    ok = ok && filter.allow("prlimit64", { equals(0, 0) });
    ok = ok && filter.allow("sched_getaffinity", { equals(0, 0) });
    // A thread's name, nothing else of prctl (not the signal it gets when the kit goes).
    ok = ok && filter.allow("prctl", { equals(0, PR_SET_NAME) }) && filter.allow("prctl", { equals(0, PR_GET_NAME) });

    // Signals to itself only (its own threads, the C library's abort).
    const scmp_datum_t self = scmp_datum_t(getpid());
    for (const char *name : { "kill", "tgkill", "rt_sigqueueinfo", "rt_tgsigqueueinfo" })
        ok = ok && filter.allow(name, { equals(0, self) });

    // Threads, no process: a clone sharing the address space, signal handlers and thread group.
    const scmp_datum_t thread = CLONE_VM | CLONE_SIGHAND | CLONE_THREAD;
    ok = ok && filter.allow("clone", { { CloneFlags, SCMP_CMP_MASKED_EQ, thread, thread } });
    // The arguments of clone3 and openat2 are in memory the filter cannot read: "no such call"
    // sends the C library to clone and openat, whose are seen.
    ok = ok && filter.answer(ENOSYS, "clone3") && filter.answer(ENOSYS, "openat2");
    return ok && filter.load();
}

// --- limits ------------------------------------------------------------------------------------

bool setLimit(int resource, rlim_t value)
{
    const rlimit limit { value, value };
    return setrlimit(resource, &limit) == 0;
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
        else if (std::strcmp(argv[index], "--warm") == 0)
            options.warm = std::strcmp(value, "1") == 0;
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
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !dropCapabilities())
        return fail(why, "cannot give up its privileges");
    if (!restrictFiles())
        return fail(why, "cannot confine its files");
    if (!installFilter())
        return fail(why, "cannot filter its system calls");
    // Bounded once confined: setting up the filter takes memory that an address space sized for
    // documents may not leave.
    const auto lifetime = rlim_t(Protocol::lifetimeCpuSeconds(options.cpuMilliseconds));
    if (!setLimit(RLIMIT_AS, rlim_t(options.addressSpaceMiB) << 20) || !setLimit(RLIMIT_CPU, lifetime)
        || !setLimit(RLIMIT_CORE, 0) || !setLimit(RLIMIT_FSIZE, 0))
        return fail(why, "cannot set its limits");
    return true;
}

} // namespace NimbraPro::Sandbox
