#pragma once

// Peak resident memory of this process, for the benchmarks' memory figures.

#include <QByteArray>
#include <QFile>

// A memory figure of this process from /proc/self/status ("VmHWM:", "VmRSS:") in KiB, or -1.
inline qint64 statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key(field);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// This process's threads now ("Threads:"), or -1 when they cannot be read.
inline qint64 threadCount()
{
    return statusKiB("Threads:");
}

// Peak resident memory (VmHWM) in KiB, or -1 when it cannot be read.
inline qint64 peakKiB()
{
    return statusKiB("VmHWM:");
}

// Resident memory now (VmRSS) in KiB, or -1 when it cannot be read.
inline qint64 residentKiB()
{
    return statusKiB("VmRSS:");
}

// Resets the peak: writing "5" to clear_refs starts VmHWM afresh.
inline void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}
