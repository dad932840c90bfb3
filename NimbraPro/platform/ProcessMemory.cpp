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
    static const bool applied = [] { return mallopt(M_MMAP_THRESHOLD, LargeBlockBytes) == 1; }();
    Q_UNUSED(applied);
#endif
}

} // namespace NimbraPro::ProcessMemory
