#pragma once

// The tests of an area are one program, tests/<area>, that runs the test named by its first
// argument (`tests/platform crypto -v2`); CTest calls it as <area>.<name>. Included after
// <QTest> (the tests' precompiled header, or -include): QTEST_MAIN and its kin then register
// the test under its file's name, tst_<name>.cpp, instead of defining main().

#include <QtTest/qtest.h>

namespace NimbraTestRunner {

using Run = int (*)(int argc, char *argv[]);

// Registers the test of `sourceFile`; returns true (for a static initialiser).
bool add(const char *sourceFile, Run run);

} // namespace NimbraTestRunner

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...) \
    static const bool nimbraTestRegistered##TestObject \
        = NimbraTestRunner::add(__FILE__, [](int argc, char *argv[]) -> int { \
              TESTLIB_SELFCOVERAGE_START(#TestObject) \
              QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
              __VA_ARGS__ \
              TestObject tc; \
              QTEST_SET_MAIN_SOURCE_PATH \
              return QTest::qExec(&tc, argc, argv); \
          });
