// A stand-in for the PDF helper, for tests/platform/tst_pdfexhaustion.cpp: confined and watched by
// the helper's own start-up (Sandbox::enter, then Sandbox::answerExhaustion, the very functions),
// it then ends as its first argument says, as a document could make the helper end: its stack
// overflowing in a recursion no bound catches, poppler's allocator refused its memory, an abort
// or a fault that is neither. What it writes on its output and how it ends are the test's to see.
#include "Sandbox.h"

#include <goo/gmem.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Each level keeps a frame of its own that the next level's result is added to.
[[gnu::noinline]] int deeper(int level)
{
    volatile char frame[256];
    frame[level % sizeof frame] = char(level);
    if (level == INT_MAX)
        return frame[0];
    return deeper(level + 1) + frame[level % sizeof frame];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const char *why = nullptr;
    NimbraPro::Sandbox::Options options;
    options.addressSpaceMiB = 1024;
    options.cpuMilliseconds = 5000;
    if (!NimbraPro::Sandbox::enter(options, &why) || !NimbraPro::Sandbox::warmedUp(&why)) {
        std::fprintf(stderr, "exhaustion-probe: %s\n", why);
        return 2;
    }
    NimbraPro::Sandbox::startAnswer(options.cpuMilliseconds);
    NimbraPro::Sandbox::answerExhaustion();
    const char *ending = argv[1];
    if (std::strcmp(ending, "overflow") == 0)
        return deeper(0);
    if (std::strcmp(ending, "refused-allocation") == 0)
        return gmalloc(size_t(4) << 30) != nullptr; // over the address space: poppler aborts
    if (std::strcmp(ending, "abort") == 0)
        std::abort();
    if (std::strcmp(ending, "mapping-refused") == 0) {
        // As an allocator that maps its memory itself (Qt PDF's) gives up on a refused mapping.
        if (mmap(nullptr, size_t(4) << 30, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED)
            std::abort();
        return 2;
    }
    if (std::strcmp(ending, "abort-after-refusal-handled") == 0
        || std::strcmp(ending, "abort-an-answer-after-a-refusal") == 0) {
        // A refusal its caller handled, then other work (in the next answer, or not), then an abort.
        void *refused = std::malloc(size_t(4) << 30);
        void *granted = std::malloc(64);
        std::free(granted);
        std::fprintf(stderr, "exhaustion-probe: %p %p\n", refused, granted);
        if (std::strcmp(ending, "abort-an-answer-after-a-refusal") == 0)
            NimbraPro::Sandbox::startAnswer(options.cpuMilliseconds);
        std::abort();
    }
    if (std::strcmp(ending, "fault") == 0) {
        volatile std::uintptr_t nowhere = 16; // in page zero, which no process maps
        *reinterpret_cast<volatile int *>(nowhere) = 1;
    }
    return 2;
}
