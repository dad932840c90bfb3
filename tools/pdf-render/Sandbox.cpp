#include "Sandbox.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <initializer_list>
#include <linux/capability.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace NimbraPro::Sandbox {

namespace {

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
        : m_context(seccomp_init(SCMP_ACT_ALLOW))
    { }
    ~Filter() { seccomp_release(m_context); }
    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;

    bool valid() const { return m_context != nullptr; }

    // `name` answers `error` (under all the conditions given, when any). A call this
    // architecture does not have (a pseudo number: libseccomp maps some, such as socket on
    // socketcall, and drops the rest) or this libseccomp does not know has no rule.
    bool refuse(const char *name, int error, std::initializer_list<scmp_arg_cmp> conditions = {})
    {
        const int call = seccomp_syscall_resolve_name(name);
        if (call == __NR_SCMP_ERROR)
            return true;
        const int added = seccomp_rule_add_array(
            m_context, SCMP_ACT_ERRNO(std::uint16_t(error)), call, unsigned(conditions.size()), conditions.begin());
        return added == 0 || call < 0;
    }

    bool load()
    {
        // A system call of another architecture (a 64-bit process may make 32-bit ones) passes
        // none of the rules above: it ends the process, not only the thread.
        return seccomp_attr_set(m_context, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) == 0
            && seccomp_load(m_context) == 0;
    }

private:
    scmp_filter_ctx m_context;
};

bool installFilter()
{
    Filter filter;
    if (!filter.valid())
        return false;
    // No network (no socket of any family, nor a use of one that came some other way); no
    // program started, no process of its own; no file written (none renamed, removed, linked,
    // made, shortened, or given another mode or owner, by name or by a descriptor, which one
    // open for reading will do; the 32 and 64 forms are 32-bit systems'); no other process
    // traced, read or written, nor its descriptors taken.
    // And no io_uring, whose requests (opening, connecting) are no system calls the filter sees,
    // nor a namespace of its own, which would hand the process capabilities again.
    const char *const refused[] = { "socket", "connect", "bind", "listen", "accept", "accept4", //
        "execve", "execveat", "fork", "vfork", //
        "rename", "renameat", "renameat2", "unlink", "unlinkat", "mkdir", "mkdirat", "rmdir", "link", "linkat",
        "symlink", "symlinkat", "truncate", "truncate64", "chmod", "fchmod", "fchmodat", "fchmodat2", "chown",
        "chown32", "fchown", "fchown32", "lchown", "lchown32", "fchownat", "mknod", "mknodat", //
        "ptrace", "process_vm_readv", "process_vm_writev", "pidfd_getfd", //
        "io_uring_setup", "io_uring_enter", "io_uring_register", "unshare", "setns" };
    bool ok = true;
    for (const char *name : refused)
        ok = ok && filter.refuse(name, EPERM);
    // Opened for reading only.
    ok = ok && filter.refuse("creat", EACCES);
    for (const scmp_datum_t flag : { O_WRONLY, O_RDWR, O_CREAT, O_TRUNC }) {
        ok = ok && filter.refuse("open", EACCES, { { 1, SCMP_CMP_MASKED_EQ, flag, flag } })
            && filter.refuse("openat", EACCES, { { 2, SCMP_CMP_MASKED_EQ, flag, flag } });
    }
    // No signal but to itself (its own threads, its own timer's): the kit, the host and every
    // other process of the same user are out of its reach.
    const scmp_datum_t self = scmp_datum_t(getpid());
    ok = ok && filter.refuse("kill", EPERM, { { 0, SCMP_CMP_NE, self, 0 } })
        && filter.refuse("tgkill", EPERM, { { 0, SCMP_CMP_NE, self, 0 } })
        && filter.refuse("rt_sigqueueinfo", EPERM, { { 0, SCMP_CMP_NE, self, 0 } })
        && filter.refuse("rt_tgsigqueueinfo", EPERM, { { 0, SCMP_CMP_NE, self, 0 } }) && filter.refuse("tkill", EPERM)
        && filter.refuse("pidfd_send_signal", EPERM);
    // Threads only. The arguments of clone3 and openat2 are in memory the filter cannot read:
    // "no such call" sends the C library to clone and openat, whose are seen.
    ok = ok && filter.refuse("clone", EPERM, { { CloneFlags, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0 } })
        && filter.refuse("clone3", ENOSYS) && filter.refuse("openat2", ENOSYS);
    return ok && filter.load();
}

} // namespace

bool confine()
{
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && dropCapabilities() && installFilter();
}

} // namespace NimbraPro::Sandbox
