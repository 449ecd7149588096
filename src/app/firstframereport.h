// The first-frame report bench/startup reads from Corvel and from its own bare window.
#pragma once

#include <QQuickWindow>
#include <QTextStream>

#include <memory>
#include <sys/resource.h>
#include <time.h>

namespace firstframe {

inline qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// When the environment names a launch time (CORVEL_LAUNCH_NS, monotonic nanoseconds), prints
// once, at the window's first swapped frame, one line:
//   first-frame-ms <since launch> cpu-ms <process CPU time> minflt <minor faults> majflt <major faults>
// CPU time and faults count every thread of the process, from exec on; they suffer far less
// than wall time from other work on the machine.
inline void reportTo(QQuickWindow *window)
{
    if (!window || !qEnvironmentVariableIsSet("CORVEL_LAUNCH_NS"))
        return;
    const qint64 launched = qEnvironmentVariable("CORVEL_LAUNCH_NS").toLongLong();
    auto reported = std::make_shared<bool>(false);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [launched, reported] {
        if (*reported)
            return;
        *reported = true;
        const qint64 now = monotonicNs();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        QTextStream(stdout) << "first-frame-ms " << (now - launched) / 1e6 << " cpu-ms " << cpuMs << " minflt "
                            << usage.ru_minflt << " majflt " << usage.ru_majflt << Qt::endl;
    }, Qt::DirectConnection);
}

} // namespace firstframe
