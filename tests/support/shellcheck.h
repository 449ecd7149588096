#pragma once

#include <QProcess>
#include <QString>

// Lints a generated script with the real shellcheck, every severity counted.
// Empty when the script is clean; otherwise shellcheck's report (or why it could
// not run: a missing shellcheck is a failure, never a skip).
inline QString shellcheckProblems(const QString &script, const QString &shell)
{
    QProcess shellcheck;
    shellcheck.setProcessChannelMode(QProcess::MergedChannels);
    shellcheck.start(QStringLiteral("/usr/bin/shellcheck"), {QStringLiteral("--shell=") + shell, QStringLiteral("-")});
    if (!shellcheck.waitForStarted())
        return QStringLiteral("/usr/bin/shellcheck is missing: run scripts/install-deps.sh");
    shellcheck.write(script.toUtf8());
    shellcheck.closeWriteChannel();
    if (!shellcheck.waitForFinished(60000))
        return QStringLiteral("shellcheck did not finish");
    if (shellcheck.exitStatus() != QProcess::NormalExit || shellcheck.exitCode() != 0)
        return QString::fromUtf8(shellcheck.readAll()) + QStringLiteral("\n--- script ---\n") + script;
    return {};
}
