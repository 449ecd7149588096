#pragma once

// Peak resident memory of this process, for the benchmarks' memory figures.

#include <QByteArray>
#include <QFile>

// Peak resident memory (VmHWM) in KiB, or -1 when it cannot be read.
inline qint64 peakKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Resets the peak: writing "5" to clear_refs starts VmHWM afresh.
inline void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}
