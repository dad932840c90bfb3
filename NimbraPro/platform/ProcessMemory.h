#pragma once

namespace NimbraPro::ProcessMemory {

// Hands the memory the allocator keeps free (after a verification's pictures and screens are
// gone) back to the system, so the host's process shrinks again. Main thread; takes a few
// milliseconds.
void releaseFreeMemory();

} // namespace NimbraPro::ProcessMemory
