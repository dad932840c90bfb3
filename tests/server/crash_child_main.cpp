#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

// The crash child's entry; the program itself lives in the library with the kit (crash_child.cpp).
int crashChildMain(int argc, char **argv);

// In the sanitized build the crash signals go to the kit's handlers, which this program is for,
// not to AddressSanitizer's own.
extern "C" const char *__asan_default_options()
{
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}

int main(int argc, char **argv)
{
    const int status = crashChildMain(argc, argv);
    // A crash of the host's own, outside the kit, with the kit's handlers installed.
    const std::string_view mode = argc > 2 ? argv[2] : "";
    if (mode == "host-segv") {
        volatile std::uintptr_t unmapped = 16; // read at run time, so the compiler cannot see the fault
        *reinterpret_cast<volatile int *>(std::uintptr_t(unmapped)) = 1;
    } else if (mode == "host-abort") {
        std::abort();
    } else if (mode == "host-exception" || mode == "host-exception-only") {
        throw std::runtime_error("the host's own");
    }
    return status;
}
