/*
 * Answers remote runs from the scripted queue, after the same target check as the real session.
 */
#include "install/remoteshellfake.h"

QCoro::Task<ShellRunner::Outcome> ScriptedRemoteShell::runSSH(SSHInstaller::Target target, QString script,
                                                              std::optional<QByteArray> input,
                                                              std::optional<std::chrono::milliseconds> timeout,
                                                              ShellRunner::LineHandler onLine, QPointer<QObject> owner)
{
    // Comes before the recording, so a refused target does not show up in calls().
    const QString problem = SSHInstaller::targetProblem(target);
    if (!problem.isEmpty()) {
        ShellRunner::Outcome refused;
        refused.error = ShellRunner::ShellError{ShellRunner::ShellError::Kind::Refused, problem};
        co_return refused;
    }
    m_calls.append(Call{target, script, input, timeout});
    // The text matters only when the queue is empty: it then names the call in the launch failure.
    ScriptedReply reply = m_runs.take(QStringLiteral("ssh ") + target.user + QLatin1Char('@') + target.host);
    // With `separate` false, error lines go to onLine as well.
    co_return co_await m_runs.play(std::move(reply), false, owner, !owner.isNull(), std::move(onLine), {});
}
