#pragma once

#include <cstddef>

namespace NimbraPro::Testing {

// The largest block this thread asked of the C library's allocator (malloc, calloc, realloc)
// while the object lives: what the kit would leave in the arenas it shares with its host.
// Memory the kit maps itself is not counted. Watches nest. Where a sanitizer owns the
// allocator nothing is watched (available() is false).
class LargestAllocation
{
public:
    LargestAllocation();
    ~LargestAllocation();
    LargestAllocation(const LargestAllocation &) = delete;
    LargestAllocation &operator=(const LargestAllocation &) = delete;

    std::size_t bytes() const { return m_bytes; }
    static bool available();

private:
    std::size_t m_bytes = 0;
    std::size_t *m_outer = nullptr;
};

} // namespace NimbraPro::Testing
