#pragma once

#include "install/processrunner.h"
#include "install/sshinstaller.h"

#include <QCoroTask>

// The seam in front of a Pi's shell. Models that work on a Pi take a RemoteShell, so tests hand
// them a ScriptedRemoteShell (install/remoteshellfake.h) and need no sshd or root; SSHSession, the
// real one, runs the system's ssh through a ProcessRunner and is tested against a real sshd.
//
// runSSH() has the contract of SSHInstaller::runSSH; run() and succeeds() those of
// SSHInstaller::run and SSHInstaller::succeeds. When `owner` is set and destroyed mid-run, the run
// stops and the call throws OperationCancelled.
class RemoteShell
{
public:
    virtual ~RemoteShell() = default;

    virtual QCoro::Task<ShellRunner::Outcome> runSSH(SSHInstaller::Target target, QString script,
                                                     std::optional<QByteArray> input,
                                                     std::optional<std::chrono::milliseconds> timeout,
                                                     ShellRunner::LineHandler onLine, QPointer<QObject> owner = {}) = 0;

    QCoro::Task<SSHInstaller::RunResult> run(SSHInstaller::Target target, QString script,
                                             std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                             QPointer<QObject> owner = {});
    QCoro::Task<bool> succeeds(SSHInstaller::Target target, QString script, QPointer<QObject> owner = {});

protected:
    // The sentence why no run can start at all (no ssh client), or empty.
    virtual QString unavailableProblem() const { return {}; }
};

class SSHSession : public RemoteShell
{
public:
    explicit SSHSession(ProcessRunner &runner = ProcessRunner::system()) : m_runner(runner) { }

    QCoro::Task<ShellRunner::Outcome> runSSH(SSHInstaller::Target target, QString script, std::optional<QByteArray> input,
                                             std::optional<std::chrono::milliseconds> timeout,
                                             ShellRunner::LineHandler onLine, QPointer<QObject> owner = {}) override;

    // The session of the app: the system's ssh through the system runner.
    static SSHSession &system();

protected:
    QString unavailableProblem() const override;

private:
    ProcessRunner &m_runner;
};
