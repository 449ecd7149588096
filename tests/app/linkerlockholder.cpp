// A library whose loading holds the dynamic linker's lock for as long as a test wants: its
// constructor, which the dynamic linker runs with the lock held, tells the test it has started
// and then waits for the test's word. The two pipe ends come in the environment as
// LINKER_LOCK_FDS="<write end> <read end>".
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

__attribute__((constructor)) static void holdTheLinkerLock()
{
    const char *fds = std::getenv("LINKER_LOCK_FDS");
    int started = -1;
    int release = -1;
    if (!fds || std::sscanf(fds, "%d %d", &started, &release) != 2)
        return;
    char byte = 1;
    if (write(started, &byte, 1) != 1)
        return;
    while (read(release, &byte, 1) < 0) {
    }
}
