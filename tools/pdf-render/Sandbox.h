#pragma once

// The PDF helper reaches nothing it does not need: it parses hostile documents with a large
// renderer, so what such a document could make of the process is kept small. Once confined, the
// process and every thread it starts:
// - gets no new privileges (no set-user-id program, no file capability) and has no capability
//   left (effective, permitted, inheritable, ambient; the bounding set emptied where the process
//   may do so, as root);
// - opens no socket, starts no program (execve, fork, a clone that is no thread), opens no file
//   for writing (nor creates or truncates one), renames, removes, links, makes or changes the
//   mode or owner of none, traces or reads into no other process, and makes no io_uring (whose
//   requests would pass the filter) nor namespace. Those calls fail with EACCES (opening for
//   writing) or EPERM, so a library that tries one (fontconfig writing its cache) only fails;
//   clone3 and openat2, whose arguments the filter cannot see, answer ENOSYS, after which the C
//   library starts threads with clone and opens with openat.
// Reading files, memory, threads, timers and writing to the descriptors it holds stay allowed.
namespace NimbraPro::Sandbox {

// Confines the calling process for the rest of its life; call it while the process has a single
// thread (capabilities are each thread's own). False when any part could not be set up: the
// caller must not go on.
bool confine();

} // namespace NimbraPro::Sandbox
