#pragma once

#include "install/shellrunner.h"

#include <QCoroTask>

// The seam in front of local programs. Models that start programs take a ProcessRunner, so
// tests hand them a ScriptedProcessRunner (install/processrunnerfake.h) and run without the
// programs, root or a network; the system runner is tested against real programs.
//
// stream() keeps ShellRunner::stream's contract: lines on the main thread as they arrive, the
// time-out, the input, and the owner (Options::owner): when the owner is destroyed the program
// is stopped and the call throws OperationCancelled, so nothing after the caller's co_await runs.
class ProcessRunner
{
public:
    virtual ~ProcessRunner() = default;

    virtual QCoro::Task<ShellRunner::Outcome> stream(QString program, QStringList arguments, ShellRunner::Options options,
                                                     ShellRunner::LineHandler onLine) = 0;

    // stream() collecting the output, standard input on the null device, no time-out.
    QCoro::Task<ShellRunner::Collected> run(QString program, QStringList arguments,
                                            std::optional<QMap<QString, QString>> environment = std::nullopt,
                                            QString currentDirectory = {},
                                            ShellRunner::Channels channels = ShellRunner::Channels::Merged,
                                            QPointer<QObject> owner = {});

    // Runs real programs through ShellRunner (QProcess). One for the whole app.
    static ProcessRunner &system();
};

class SystemProcessRunner : public ProcessRunner
{
public:
    QCoro::Task<ShellRunner::Outcome> stream(QString program, QStringList arguments, ShellRunner::Options options,
                                             ShellRunner::LineHandler onLine) override;
};
