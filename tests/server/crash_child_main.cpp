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
    return crashChildMain(argc, argv);
}
