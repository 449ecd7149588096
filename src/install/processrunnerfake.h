#pragma once

#include "install/processrunner.h"
#include "install/scriptedrun.h"

// A ProcessRunner that starts nothing: each call takes the next queued ScriptedReply and is
// recorded, so a test can check what would have run (program, arguments, input, environment).
class ScriptedProcessRunner : public ProcessRunner
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
        std::optional<QByteArray> input;
        std::optional<QMap<QString, QString>> environment;
        std::optional<std::chrono::milliseconds> timeout;
    };

    void enqueue(ScriptedReply reply) { m_runs.enqueue(std::move(reply)); }
    ScriptedRuns &runs() { return m_runs; }
    const QList<Call> &calls() const { return m_calls; }

    QCoro::Task<ShellRunner::Outcome> stream(QString program, QStringList arguments, ShellRunner::Options options,
                                             ShellRunner::LineHandler onLine) override;

private:
    ScriptedRuns m_runs;
    QList<Call> m_calls;
};
