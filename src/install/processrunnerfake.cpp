/*
 * Records each call and answers it with the next scripted reply; a call made with nothing queued
 * is recorded too.
 */
#include "install/processrunnerfake.h"

QCoro::Task<ShellRunner::Outcome> ScriptedProcessRunner::stream(QString program, QStringList arguments,
                                                                ShellRunner::Options options,
                                                                ShellRunner::LineHandler onLine)
{
    m_calls.append(Call{program, arguments, options.input, options.environment, options.timeout});
    ScriptedReply reply = m_runs.take(program);
    // Whether an owner exists is noted now, because a null pointer later could mean either
    // "destroyed" or "never set".
    return m_runs.play(std::move(reply), options.channels == ShellRunner::Channels::Separate, options.owner,
                       !options.owner.isNull(), std::move(onLine), options.onErrorLine);
}
