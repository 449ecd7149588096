// Linked into every test program of the sanitizer build (tests/CMakeLists.txt).
//
// A test that draws through GL starts with the sanitizer's runtime and the GL driver preloaded
// (CORVEL_GL_PRELOAD). The dynamic loader has used LD_PRELOAD by the time this runs; taking it out
// of the environment here keeps the programs the test starts (the accessibility walker's Python,
// ssh, scripts) outside the sanitizer, as a user runs them: the leak check would otherwise report
// the interpreter's own allocations as this test's failure. The preload stays readable as
// CORVEL_SANITIZER_PRELOAD for a test that starts one of this build's own programs drawing
// through GL, which needs the driver preloaded for the same reason the test does.
#include <cstdlib>

namespace {

__attribute__((constructor)) void keepPreloadToThisProgram()
{
    const char *preload = std::getenv("LD_PRELOAD");
    if (!preload)
        return;
    setenv("CORVEL_SANITIZER_PRELOAD", preload, 1);
    unsetenv("LD_PRELOAD");
}

} // namespace
