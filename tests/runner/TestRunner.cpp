/*
 * Runs one of the tests linked into this program, chosen by name. Static initialisers in the test
 * files call add before main starts, filling a map from short file name to function; main looks up
 * its first argument there and returns that function's result, or 2 if none can be chosen.
 */
#include "TestRunner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

std::map<std::string, NimbraTestRunner::Run> &tests()
{
    // Local to the function so that it is built on first use; a global might not exist yet when
    // another file's initialiser registers.
    static std::map<std::string, NimbraTestRunner::Run> registered;
    return registered;
}

// ".../tst_crypto.cpp" -> "crypto"
std::string testName(const char *sourceFile)
{
    std::string name = sourceFile;
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    if (name.rfind("tst_", 0) == 0)
        name.erase(0, 4);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

void listTests(std::FILE *to)
{
    for (const auto &[name, run] : tests())
        std::fprintf(to, "  %s\n", name.c_str());
}

} // namespace

bool NimbraTestRunner::add(const char *sourceFile, Run run)
{
    if (!tests().emplace(testName(sourceFile), run).second) {
        // Two files of one name would leave one of them never run.
        std::fprintf(stderr, "test %s registered twice\n", testName(sourceFile).c_str());
        std::abort();
    }
    return true;
}

int main(int argc, char *argv[])
{
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s <test> [Qt Test options]\ntests:\n", argv[0]);
        listTests(stderr);
        return 2;
    }
    const auto found = tests().find(argv[1]);
    if (found == tests().end()) {
        std::fprintf(stderr, "%s: no test '%s'; tests:\n", argv[0], argv[1]);
        listTests(stderr);
        return 2;
    }
    // The test sees the program's name and the options after its own name.
    argv[1] = argv[0];
    // `platform crypto -v2` reaches the test as `platform -v2`, with argc 2.
    return found->second(argc - 1, argv + 1);
}
