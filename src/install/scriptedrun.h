#pragma once

#include "install/shellrunner.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include <deque>
#include <functional>

// What a scripted fake answers for one run: shared by ScriptedProcessRunner and
// ScriptedRemoteShell. A reply is played on later turns of the event loop, never inside the call
// that started it, as a real program's output would arrive.
struct ScriptedReply
{
    QStringList lines;       // to the line handler, in order
    QStringList errorLines;  // to Options::onErrorLine with separate channels, else after `lines`
    int status = 0;
    // A run that never started: no lines, status -1, this error.
    std::optional<ShellRunner::ShellError> error;
    // Reported as stopped by the time-out (status 15).
    bool timedOut = false;
    // The run stays "running" after its lines until ScriptedRuns::release() or its owner goes.
    bool holds = false;

    static ScriptedReply ok(QStringList lines = {}) { return exit(0, std::move(lines)); }
    static ScriptedReply exit(int status, QStringList lines = {})
    {
        ScriptedReply reply;
        reply.lines = std::move(lines);
        reply.status = status;
        return reply;
    }
    static ScriptedReply launchFailure(QString reason)
    {
        ScriptedReply reply;
        reply.error = ShellRunner::ShellError{ShellRunner::ShellError::Kind::LaunchFailed, std::move(reason)};
        reply.status = ShellRunner::kLaunchFailedStatus;
        return reply;
    }
    static ScriptedReply held(QStringList lines = {})
    {
        ScriptedReply reply = ok(std::move(lines));
        reply.holds = true;
        return reply;
    }
};

// The queue of replies and the player. Replies are taken in call order; a call with nothing
// queued fails to launch with a sentence naming it, so a test that forgot a reply fails clearly.
class ScriptedRuns : public QObject
{
    Q_OBJECT
public:
    void enqueue(ScriptedReply reply) { m_replies.push_back(std::move(reply)); }
    qsizetype pending() const { return qsizetype(m_replies.size()); }
    // Ends every run holding now with its status; with none holding, the next run to hold
    // ends at once instead (so a test need not time its release).
    void release();
    // How many runs are playing now, and how many of them are holding.
    int running() const { return m_running; }
    int holding() const { return m_holding; }

    ScriptedReply take(const QString &what);
    // Plays `reply` to the handlers; throws OperationCancelled when `owner` was set and goes.
    QCoro::Task<ShellRunner::Outcome> play(ScriptedReply reply, bool separate, QPointer<QObject> owner, bool hasOwner,
                                           ShellRunner::LineHandler onLine, ShellRunner::LineHandler onErrorLine);

signals:
    void released();
    void runningChanged();

private:
    std::deque<ScriptedReply> m_replies;
    int m_running = 0;
    int m_holding = 0;
    int m_pendingReleases = 0;
};
