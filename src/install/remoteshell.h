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

// One ssh client configuration (SSHInstaller::ClientSettings) and the runner its programs go
// through. The app's session, system(), uses the default settings; a test lab points a session
// (or the app's, with setSettings) at its own configuration, known hosts and helper.
class SSHSession : public RemoteShell
{
public:
    explicit SSHSession(ProcessRunner &runner = ProcessRunner::system(), SSHInstaller::ClientSettings settings = {})
        : m_runner(runner)
        , m_settings(std::move(settings))
    {
    }

    const SSHInstaller::ClientSettings &settings() const { return m_settings; }
    // Applies to runs that start afterwards.
    void setSettings(SSHInstaller::ClientSettings settings) { m_settings = std::move(settings); }

    QCoro::Task<ShellRunner::Outcome> runSSH(SSHInstaller::Target target, QString script, std::optional<QByteArray> input,
                                             std::optional<std::chrono::milliseconds> timeout,
                                             ShellRunner::LineHandler onLine, QPointer<QObject> owner = {}) override;

    // Forgets the recorded identity keys of `hosts` (empty texts skipped) in this session's
    // known-hosts file, one after the other, with ssh-keygen. Failures are ignored: the next
    // sign-in is then refused again.
    QCoro::Task<void> forgetHostKeys(QStringList hosts);

    // The session of the app: the system's ssh through the system runner.
    static SSHSession &system();

protected:
    QString unavailableProblem() const override;

private:
    ProcessRunner &m_runner;
    SSHInstaller::ClientSettings m_settings;
};
