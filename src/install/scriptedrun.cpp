/*
 * Plays queued replies as if programs were running. take() removes a reply from the queue; play()
 * counts it as running, waits for a later event loop turn, hands out the lines and may then hold.
 * release() and play() share two counters that decide whether a release wakes the holding runs or
 * is saved for a later one. A running event loop is needed for any reply to finish.
 */
#include "install/scriptedrun.h"

#include "platform/cancellation.h"

#include <QTimer>

#include <QCoroSignal>

namespace {

// Wakes once on a later turn of the event loop, or when the owner goes or the runs are released.
class Turn : public QObject
{
    Q_OBJECT
signals:
    void woken();
};

} // namespace

void ScriptedRuns::release()
{
    // Saved releases add up: two early calls let the next two holding replies pass without
    // waiting.
    if (m_holding > 0)
        emit released();
    else
        ++m_pendingReleases;
}

ScriptedReply ScriptedRuns::take(const QString &what)
{
    if (m_replies.empty())
        return ScriptedReply::launchFailure(QStringLiteral("no scripted reply for ") + what);
    ScriptedReply reply = std::move(m_replies.front());
    m_replies.pop_front();
    return reply;
}

QCoro::Task<ShellRunner::Outcome> ScriptedRuns::play(ScriptedReply reply, bool separate, QPointer<QObject> owner,
                                                     bool hasOwner, ShellRunner::LineHandler onLine,
                                                     ShellRunner::LineHandler onErrorLine)
{
    // This object may be destroyed while the coroutine is suspended, so finish() touches the
    // counter only through this pointer.
    QPointer<ScriptedRuns> self(this);
    ++m_running;
    emit runningChanged();
    const auto finish = [&] {
        if (self) {
            --self->m_running;
            emit self->runningChanged();
        }
    };
    const auto ownerGone = [&] { return hasOwner && !owner; };

    ShellRunner::Outcome outcome;
    {
        // The zero timer fires only once control is back in the event loop, so no handler runs
        // inside the caller's call.
        Turn turn;
        QTimer::singleShot(0, &turn, &Turn::woken);
        co_await qCoro(&turn, &Turn::woken);
    }
    if (ownerGone()) {
        finish();
        throw OperationCancelled{};
    }
    if (reply.error) {
        outcome.error = reply.error;
        outcome.status = ShellRunner::kLaunchFailedStatus;
        finish();
        co_return outcome;
    }
    for (const QString &line : std::as_const(reply.lines)) {
        // Asked again before each line, because a handler may itself destroy the owner. The break
        // leads to the throw at the end.
        if (ownerGone())
            break;
        if (onLine)
            onLine(line);
    }
    for (const QString &line : std::as_const(reply.errorLines)) {
        if (ownerGone())
            break;
        const ShellRunner::LineHandler &handler = separate ? onErrorLine : onLine;
        if (handler)
            handler(line);
    }
    if (reply.holds && self && !ownerGone()) {
        if (m_pendingReleases > 0) {
            --m_pendingReleases;
        } else {
            // One signal to await for two causes, release or loss of the owner; both connections
            // end with this object.
            Turn turn;
            QObject::connect(self, &ScriptedRuns::released, &turn, &Turn::woken);
            if (owner)
                QObject::connect(owner, &QObject::destroyed, &turn, &Turn::woken);
            ++m_holding;
            co_await qCoro(&turn, &Turn::woken);
            if (self)
                --self->m_holding;
        }
    }
    // Comes before the throw, so a cancelled run also leaves the running count.
    finish();
    if (ownerGone())
        throw OperationCancelled{};
    outcome.timedOut = reply.timedOut;
    outcome.status = reply.timedOut ? ShellRunner::kTimedOutStatus : reply.status;
    co_return outcome;
}

#include "scriptedrun.moc"
