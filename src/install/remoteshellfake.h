#pragma once

#include "install/remoteshell.h"
#include "install/scriptedrun.h"

// A RemoteShell that signs in nowhere: each run takes the next queued ScriptedReply and is
// recorded (target, script, input, time-out), so install and sign-in models are tested without
// sshd or root. A target that SSHInstaller::targetProblem() refuses is refused as the real one
// does, without taking a reply.
class ScriptedRemoteShell : public RemoteShell
{
public:
    struct Call
    {
        SSHInstaller::Target target;
        QString script;
        std::optional<QByteArray> input;
        std::optional<std::chrono::milliseconds> timeout;
    };

    void enqueue(ScriptedReply reply) { m_runs.enqueue(std::move(reply)); }
    ScriptedRuns &runs() { return m_runs; }
    const QList<Call> &calls() const { return m_calls; }
    // Makes every run fail as when ssh is not installed.
    void setUnavailable(QString problem) { m_unavailable = std::move(problem); }

    QCoro::Task<ShellRunner::Outcome> runSSH(SSHInstaller::Target target, QString script, std::optional<QByteArray> input,
                                             std::optional<std::chrono::milliseconds> timeout,
                                             ShellRunner::LineHandler onLine, QPointer<QObject> owner = {}) override;

protected:
    QString unavailableProblem() const override { return m_unavailable; }

private:
    ScriptedRuns m_runs;
    QList<Call> m_calls;
    QString m_unavailable;
};
