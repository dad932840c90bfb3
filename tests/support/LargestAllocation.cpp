#include "LargestAllocation.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NIMBRA_SANITIZER_OWNS_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define NIMBRA_SANITIZER_OWNS_MALLOC 1
#endif
#endif

namespace {
// The watch of this thread: nothing but a size, so noting a request allocates nothing (nor
// does reaching it: the program's own thread storage).
thread_local std::size_t *largest __attribute__((tls_model("initial-exec"))) = nullptr;

[[maybe_unused]] void note(std::size_t bytes)
{
    if (largest && bytes > *largest)
        *largest = bytes;
}
} // namespace

namespace NimbraPro::Testing {

LargestAllocation::LargestAllocation()
    : m_outer(largest)
{
    largest = &m_bytes;
}

LargestAllocation::~LargestAllocation()
{
    largest = m_outer;
    if (m_outer && m_bytes > *m_outer)
        *m_outer = m_bytes;
}

bool LargestAllocation::available()
{
#ifdef NIMBRA_SANITIZER_OWNS_MALLOC
    return false;
#else
    return true;
#endif
}

} // namespace NimbraPro::Testing

#ifndef NIMBRA_SANITIZER_OWNS_MALLOC
// Defined in the test program, these come before the C library's for the whole process; each
// hands the request on to it.
extern "C" {
void *__libc_malloc(std::size_t bytes);
void *__libc_calloc(std::size_t count, std::size_t bytes);
void *__libc_realloc(void *block, std::size_t bytes);

void *malloc(std::size_t bytes)
{
    note(bytes);
    return __libc_malloc(bytes);
}

void *calloc(std::size_t count, std::size_t bytes)
{
    note(count * bytes);
    return __libc_calloc(count, bytes);
}

void *realloc(void *block, std::size_t bytes)
{
    note(bytes);
    return __libc_realloc(block, bytes);
}
}
#endif
