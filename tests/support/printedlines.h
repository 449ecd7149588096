#pragma once

// What a program under test printed, read as it comes.

#include <QProcess>
#include <QString>

// Appends what `process` printed on `channel` to `printed` until it holds `until`, or until
// `quietMs` passed without output (or the program ended); returns `printed`.
inline const QString &readPrintedUntil(QProcess &process, QProcess::ProcessChannel channel, const QString &until,
                                       QString &printed, int quietMs = 10000)
{
    process.setReadChannel(channel);
    for (;;) {
        printed += QString::fromUtf8(channel == QProcess::StandardOutput ? process.readAllStandardOutput()
                                                                         : process.readAllStandardError());
        if (printed.contains(until) || !process.waitForReadyRead(quietMs))
            return printed;
    }
}
