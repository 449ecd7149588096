#pragma once

// HubStatusMonitor: whether each claimed hub answers now, what it last said about itself, and
// when it last answered.
//
// A sweep asks every hub of its list for its identity (GET "api/v1/hub" without a token) at the
// same moment; a failed attempt is retried once, a pause after the failure. A run sweeps its
// list again and again, each sweep starting an interval after the previous one ended. Results are
// applied on the main thread in the order the probes finish. Nothing is reported as an error:
// a hub that does not answer is simply offline, and keeps its last answer and answer time.
//
// The monitor belongs to the screen that made it. Destroying it, cancelRun() or a new run()
// cancels the running sweep: its probes stop waiting at once, their late results are dropped,
// and the count of running sweeps still comes back down. A request already on the wire runs to
// its own time-out in the background and is then forgotten.
//
// Durations, the clock of `lastAnswered` and the sleeps are injectable so tests run in
// milliseconds. Sleeps count on the boot clock, which keeps counting while the machine sleeps.

#include "records/hubinfo.h"
#include "records/hubs.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>


namespace hubstatus_detail {

// A cancellation shared by a sweep and its probes. Waiters hear of it through a queued
// connection, so cancelling never re-enters the caller.
class CancelFlag : public QObject
{
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel();
    // The context of the flag's sleeps (sleepFor): destroyed by cancel(), null after it.
    QObject *context() const { return m_context.get(); }

signals:
    void fired();

private:
    bool m_cancelled = false;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

// One wake-up for a suspended coroutine; whatever fires first wakes it.
class Waiter : public QObject
{
    Q_OBJECT
signals:
    void woken();
};

} // namespace hubstatus_detail

class HubStatusMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)

public:
    // A hub's reachability. Checking: nothing known yet (also for a hub without an entry).
    enum class Connection { Checking, Online, Offline };
    Q_ENUM(Connection)

    struct Timing
    {
        std::chrono::milliseconds probeTimeout{5000};  // one attempt's time-out
        std::chrono::milliseconds retryDelay{1000};    // pause before the one retry
        std::chrono::milliseconds sweepInterval{20000}; // from the end of a sweep to the next
    };

    // One probe's outcome: no connection when the probe was cancelled.
    struct ProbeResult
    {
        std::optional<Connection> connection;
        std::optional<HubInfo> info;
    };

    using Clock = std::function<QDateTime()>;

    explicit HubStatusMonitor(QObject *parent = nullptr);
    ~HubStatusMonitor() override;

    void setTiming(const Timing &timing) { m_timing = timing; }
    Timing timing() const { return m_timing; }
    // The clock that stamps `lastAnswered`; UTC now by default.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Sweeps `hubs` until cancelled (cancelRun(), another run(), or destruction). Starting a run
    // cancels the one before. The list is fixed for the run's life; restart it to change it.
    QCoro::Task<> run(QList<KnownHub> hubs);
    void cancelRun();
    // Probes every hub of the list once, all at once, and stores the results.
    QCoro::Task<> sweep(QList<KnownHub> hubs);
    // One hub's probe with its retry; no address (not a valid URL) is offline at once.
    QCoro::Task<ProbeResult> probe(std::optional<QUrl> address);

    // "http://" + host + ":" + port, or nothing when that does not form a valid hub URL.
    static std::optional<QUrl> addressOf(const KnownHub &hub);

    Connection connection(const KnownHub &hub) const { return connectionOf(hub.hubID); }
    std::optional<HubInfo> info(const KnownHub &hub) const;
    std::optional<QDateTime> lastAnswered(const KnownHub &hub) const;
    // True when the identity answered at the hub's address names another hub.
    bool isReplaced(const KnownHub &hub) const { return isReplacedId(hub.hubID); }
    std::optional<HubInfo> replacement(const KnownHub &hub) const;

    // The same queries by hub id. Screens read these through HubStatusModel's roles, which
    // bindings can follow.
    Connection connectionOf(const QString &hubID) const;
    bool isReplacedId(const QString &hubID) const;
    QDateTime lastAnsweredOf(const QString &hubID) const;

    const QHash<QString, Connection> &connections() const { return m_connections; }
    const QHash<QString, HubInfo> &infos() const { return m_infos; }
    const QHash<QString, QDateTime> &lastAnsweredTimes() const { return m_lastAnswered; }
    bool isChecking() const { return m_isChecking; }

signals:
    void connectionsChanged();
    void infosChanged();
    void lastAnsweredChanged();
    void isCheckingChanged();

private:
    using Flag = std::shared_ptr<hubstatus_detail::CancelFlag>;

    Flag makeFlag();
    QCoro::Task<> sweepWith(QList<KnownHub> hubs, Flag flag);
    static QCoro::Task<> probeAndApply(QPointer<HubStatusMonitor> self, QString hubID, std::optional<QUrl> address,
                                       Timing timing, Flag flag, std::shared_ptr<int> outstanding,
                                       std::shared_ptr<hubstatus_detail::Waiter> allDone);
    static QCoro::Task<ProbeResult> probeWith(std::optional<QUrl> address, Timing timing, Flag flag);
    void apply(const QString &hubID, const ProbeResult &result);
    void setChecking(bool checking);

    Timing m_timing;
    Clock m_clock;
    QHash<QString, Connection> m_connections;
    QHash<QString, HubInfo> m_infos;
    QHash<QString, QDateTime> m_lastAnswered;
    bool m_isChecking = false;
    int m_sweepsOut = 0;
    Flag m_runFlag;
    QList<std::weak_ptr<hubstatus_detail::CancelFlag>> m_flags;
};

using HubConnection = HubStatusMonitor::Connection;
