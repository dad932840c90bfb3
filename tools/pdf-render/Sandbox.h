#pragma once

#include <optional>
#include <string>
#include <vector>

// The PDF helper parses hostile documents with a large renderer, so whatever a document makes of
// the process is treated as running there: once the helper has started, it reaches only its own
// work. It:
// - runs in a session of its own (the kit starts it so), with no terminal, and ends with the
//   process that started it (--parent); it cannot leave the group, the session or that end;
// - gets no new privileges and has no capability left (the bounding set emptied where the
//   process may do so, as root);
// - makes only the system calls its work makes (an allow-list; see Sandbox.cpp), with the
//   arguments checked of those that could reach beyond the process: files opened for reading
//   only, signals to itself only, its own limits read only, futex wakes and no wait (it has no
//   thread to wait for: only its input). It starts no thread and no process, makes no timer and
//   changes no limit. Anything else fails with EPERM (opening for writing with EACCES; clone3
//   and openat2, whose arguments a filter cannot see, with ENOSYS). A call of another
//   architecture ends the process. Once warmed up (warmedUp()) it loads no filter more and
//   exits with none of the codes that say its readers are unfit for this system;
// - where the kernel has Landlock, reads only the files it has loaded (not their folders) and
//   what drawing reads (Qt's plugins, fonts and their configuration and cache, the C library's
//   locales and character sets), writes, makes or removes nothing, and (from Landlock's sixth
//   version) signals no process and reaches no abstract socket outside itself; Landlock also
//   keeps every other process's /proc entries out of its reach. Landlock covers contents only:
//   any path's metadata (size, owner, times, a link's target) stays visible;
// - has every limit fixed with its hard limit equal to its soft one before the filter, so none
//   can be raised: the address space, a few descriptors, no task, pending signal, locked memory
//   or message queue of its own, no core file and no file grown; but the CPU time of its whole
//   life, whose soft limit ends it with SIGXCPU a second before the hard one (the filter keeps
//   it from raising either);
// - holds two CPU-time timers, made before the filter (below): each answer's budget, and one
//   that ends it from outside its document when it spends beyond an answer or between answers.
namespace NimbraPro::Sandbox {

struct Options
{
    int addressSpaceMiB = 0;
    // The CPU time of each answer; the whole life has LifetimeCpuAnswers of them.
    long long cpuMilliseconds = 0;
    // The process that started it, which it ends with (0: none named).
    long parent = 0;
    // For the tests only (no command line sets them): a layer left out, to see what the other
    // refuses alone, and paths readable beside what drawing reads.
    bool filter = true;
    bool landlock = true;
    std::vector<std::string> alsoReadable;
};

// The most descriptors the helper holds: its work opens at most five beside its three.
inline constexpr int MaxDescriptors = 32;

// The helper's command line:
//   [--address-space-mb N] [--cpu-seconds N | --cpu-milliseconds N] [--parent ID]
// None, with the reason in `why`, for one it does not take.
std::optional<Options> readOptions(int argc, char **argv, const char **why);

// Confines the calling process for the rest of its life, as above, with `options`' bounds; call it
// first thing, while the process has a single thread. False, with the reason in `why`, when any
// part could not be set up: the caller must not go on. It leaves the process between answers.
bool enter(const Options &options, const char **why);
// The warm-up is over, and a document may be read from here: the filter (when enter() loaded one)
// closes what only the start needed. False, with the reason in `why`, when it could not.
bool warmedUp(const char **why);

// From here, an answer's budget of `milliseconds` of CPU time: the process ends with SIGXCPU
// once it has spent it, and with SIGKILL a little later.
void startAnswer(long long milliseconds);
// Answered: from here until the next startAnswer() it may spend only
// PdfHelperProtocol::BetweenAnswersCpuMilliseconds, or it ends with SIGKILL.
void endAnswer();

// From here, what exhausts the process answers the kit "refused, too large" and ends it: its stack
// overflowing (a fault just below the lowest address its stack may grow to, taken on a stack of
// its own), and an abort right after an allocation was refused (poppler's C allocator aborts on
// one; the program's malloc, calloc and realloc note it over the C library's). Any other fault or
// abort ends the process by its signal, as it would have. Call after enter().
void answerExhaustion();
// The kit's answer "refused, too large", written without allocating; then the process ends.
[[noreturn]] void answerTooLarge();

// The Landlock version the kernel offers; 0 without Landlock.
int landlockVersion();

} // namespace NimbraPro::Sandbox
