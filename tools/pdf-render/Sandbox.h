#pragma once

#include <optional>

// The PDF helper parses hostile documents with a large renderer, so whatever a document makes of
// the process is treated as running there: once the helper has started, it reaches only its own
// work. It and every thread it starts:
// - run in a session of their own (the kit starts it so), with no terminal, and end with the
//   process that started them (--parent); they cannot leave the group, the session or that end;
// - get no new privileges and have no capability left (the bounding set emptied where the
//   process may do so, as root);
// - make only the system calls the work needs (an allow-list; see Sandbox.cpp), with the
//   arguments checked of those that could reach beyond the process: files opened for reading
//   only, signals to itself only, no descriptor that signals another process, threads but no
//   process, its own limits only. Anything else fails with EPERM (opening for writing with
//   EACCES; clone3 and openat2, whose arguments a filter cannot see, with ENOSYS, after which the
//   C library falls back on clone and openat). A call of another architecture ends the process;
// - where the kernel has Landlock, read files only beneath what drawing reads (the folders of the
//   libraries it has loaded, Qt's plugins, fonts and their configuration and cache, the C
//   library's locales), write, make or remove none, and (from Landlock's sixth version) signal
//   no process and reach no abstract socket outside themselves; Landlock also keeps every
//   other process's /proc entries out of their reach;
// - have hard limits equal to their soft ones, so none can be raised: the address space, the CPU
//   time of the helper's whole life, no core file and no file grown.
namespace NimbraPro::Sandbox {

struct Options
{
    int addressSpaceMiB = 0;
    // The CPU time of each answer; the whole life has LifetimeCpuAnswers of them.
    long long cpuMilliseconds = 0;
    // The process that started it, which it ends with (0: none named).
    long parent = 0;
    bool warm = false;
};

// The helper's command line:
//   [--address-space-mb N] [--cpu-seconds N | --cpu-milliseconds N] [--parent ID] [--warm 0|1]
// None, with the reason in `why`, for one it does not take.
std::optional<Options> readOptions(int argc, char **argv, const char **why);

// Confines the calling process for the rest of its life, as above, with `options`' bounds; call it
// first thing, while the process has a single thread. False, with the reason in `why`, when any
// part could not be set up: the caller must not go on.
bool enter(const Options &options, const char **why);

// The Landlock version the kernel offers; 0 without Landlock.
int landlockVersion();

} // namespace NimbraPro::Sandbox
