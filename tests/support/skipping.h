#pragma once

// A test that cannot run here skips as a skip, not a pass.
//
// ctest reads exit code 77 as "skipped" on tests registered with SKIP_RETURN_CODE 77. A test
// program that may skip calls skipWholeTest() before any case runs (in initTestCase), and only
// for a reason outside the project's control: not root, or no X server. A missing tool is never
// a reason to skip: it fails, so a missing install step turns CI red.

#include <QString>

#include <cstdio>
#include <cstdlib>

inline constexpr int kSkipExitCode = 77;

[[noreturn]] inline void skipWholeTest(const QString &why)
{
    std::fprintf(stdout, "SKIP   : %s\n", qPrintable(why));
    std::fflush(stdout);
    std::_Exit(kSkipExitCode);
}
