#include "ProcessMemory.h"

#include <QtGlobal>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace NimbraPro::ProcessMemory {

namespace {
constexpr int LargeBlockBytes = 1024 * 1024;
} // namespace

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    // The allocator keeps freed blocks in its arenas (one per thread that allocated, image
    // workers included) and gives them back only when asked.
    malloc_trim(0);
#endif
}

void returnLargeBlocksWhenFreed()
{
#if defined(__GLIBC__)
    // Fixing the mapping threshold also freezes the trim threshold, at whatever glibc had raised
    // it to (up to 64 MiB); the arenas of worker threads then keep their free top for good, which
    // malloc_trim() does not shrink. Twice the mapping threshold is what glibc itself pairs it with.
    static const bool applied = [] {
        return mallopt(M_MMAP_THRESHOLD, LargeBlockBytes) == 1 && mallopt(M_TRIM_THRESHOLD, 2 * LargeBlockBytes) == 1;
    }();
    Q_UNUSED(applied);
#endif
}

} // namespace NimbraPro::ProcessMemory
