// A host that loads the kit's library and closes it again, for tests/platform/tst_pdfhelper.cpp:
// it prints "still mapped" when the library stays in the process after dlclose(), "unmapped"
// when it went.
//
//   unload-probe
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

int main()
{
    char path[PATH_MAX];
    if (!realpath(NIMBRA_KIT_LIBRARY, path)) {
        std::fprintf(stderr, "no library at %s\n", NIMBRA_KIT_LIBRARY);
        return 2;
    }
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "cannot load the library: %s\n", dlerror());
        return 2;
    }
    if (dlclose(library) != 0) {
        std::fprintf(stderr, "cannot close the library: %s\n", dlerror());
        return 2;
    }
    FILE *maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return 2;
    bool mapped = false;
    char line[PATH_MAX + 256];
    while (std::fgets(line, sizeof line, maps)) {
        if (std::strstr(line, path))
            mapped = true;
    }
    std::fclose(maps);
    std::printf("%s\n", mapped ? "still mapped" : "unmapped");
    return 0;
}
