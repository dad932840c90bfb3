#include "ProcessMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace NimbraPro::ProcessMemory {

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    // The allocator keeps freed blocks in its arenas (one per thread that allocated, image
    // workers included) and gives them back only when asked.
    malloc_trim(0);
#endif
}

} // namespace NimbraPro::ProcessMemory
