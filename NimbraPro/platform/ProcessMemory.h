#pragma once

namespace NimbraPro::ProcessMemory {

// Hands the memory the allocator keeps free (after a verification's pictures and screens are
// gone) back to the system, so the host's process shrinks again. Main thread; takes a few
// milliseconds.
void releaseFreeMemory();

// From now on, blocks of 1 MiB and more (camera frames, pictures, request bodies) are mapped on
// their own and go back to the system as soon as they are freed. Without this glibc raises its
// mapping threshold after the first large block is freed, later pictures then stay in the
// arenas of the camera and worker threads that made them, and releaseFreeMemory() cannot
// shrink those. Free memory above 2 MiB at the top of a thread's arena goes back too. A setting
// of the whole process; made once, on the first verification.
void returnLargeBlocksWhenFreed();

} // namespace NimbraPro::ProcessMemory
