/*
 * Polls known hubs for their identity over HTTP and keeps, by hub id, whether each one answers,
 * what it last reported and when. A sweep first drops results for hubs not on its list, then
 * probes the listed hubs side by side, and each probe writes its result as soon as it has one.
 * run() repeats sweeps with a pause between them, sweep() does one, and probe() returns a result
 * without storing it. The coroutines can outlive the monitor, so each carries a shared cancel
 * flag, and those that touch the monitor again check a guarded pointer after waiting.
 */
#include "connection/hubstatusmonitor.h"

#include "connection/hubapiclient.h"
#include "platform/cancellation.h"
#include "platform/sleepfor.h"

#include <QCoroSignal>


using namespace Qt::StringLiterals;
using hubstatus_detail::CancelFlag;
using hubstatus_detail::Waiter;

namespace hubstatus_detail {

void CancelFlag::cancel()
{
    if (m_cancelled)
        return;
    // Set before the context goes and before fired(), so that whoever wakes through either already
    // reads isCancelled() as true.
    m_cancelled = true;
    m_context.reset();
    emit fired();
}

} // namespace hubstatus_detail

namespace {

// One GET of the hub's identity, reported through `done` so that a caller can stop waiting for
// it without ending it.
struct Attempt : QObject
{
    bool finished = false;
    std::optional<HubInfo> info;
    Waiter done;
};

QCoro::Task<> runAttempt(HubAPIClient client, std::shared_ptr<Attempt> attempt)
{
    try {
        attempt->info = co_await client.get<HubInfo>(u"api/v1/hub"_s);
    } catch (...) {
        // The monitor is gone: nothing waits for this attempt any more.
        rethrowIfCancelled(std::current_exception());
        // Any failure (no answer, a refusal, an answer that does not decode) is a miss.
    }
    // Must precede the signal: an attempt that ends before anyone is connected emits to nobody,
    // and the caller then learns of it from this flag alone.
    attempt->finished = true;
    emit attempt->done.woken();
}

// The identity at `client`'s address, or nothing; nothing as well when cancelled.
QCoro::Task<std::optional<HubInfo>> attemptUnlessCancelled(HubAPIClient client, std::shared_ptr<CancelFlag> flag)
{
    auto attempt = std::make_shared<Attempt>();
    // The request belongs to this frame: when the wait ends because the sweep was cancelled (the
    // monitor is gone or stopped), leaving the frame aborts the request instead of letting it
    // run out its time-out unowned.
    QObject owner;
    runAttempt(client.boundTo(&owner), attempt);
    if (!attempt->finished && !flag->isCancelled()) {
        Waiter waiter;
        QObject::connect(&attempt->done, &Waiter::woken, &waiter, &Waiter::woken);
        // Queued, so a cancelled wait resumes on a later turn of the event loop and not inside
        // cancel(), which may be running in the monitor's destructor.
        QObject::connect(flag.get(), &CancelFlag::fired, &waiter, &Waiter::woken, Qt::QueuedConnection);
        co_await qCoro(&waiter, &Waiter::woken);
    }
    co_return attempt->finished ? attempt->info : std::nullopt;
}

} // namespace

HubStatusMonitor::HubStatusMonitor(QObject *parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

HubStatusMonitor::~HubStatusMonitor()
{
    // Every waiting sweep and probe wakes on the next turn of the event loop, finds the monitor
    // gone and ends without touching it.
    for (const auto &weak : std::as_const(m_flags)) {
        if (auto flag = weak.lock())
            flag->cancel();
    }
}

HubStatusMonitor::Flag HubStatusMonitor::makeFlag()
{
    // The list holds weak pointers only; a flag lives as long as the run, sweep or probe using it.
    // Dropping expired ones here keeps the list from growing with each call.
    m_flags.removeIf([](const std::weak_ptr<CancelFlag> &weak) { return weak.expired(); });
    auto flag = std::make_shared<CancelFlag>();
    m_flags.append(flag);
    return flag;
}

std::optional<QUrl> HubStatusMonitor::addressOf(const KnownHub &hub)
{
    return HubAPIClient::makeBaseURL(hub.host, hub.port);
}

void HubStatusMonitor::cancelRun()
{
    if (m_runFlag) {
        m_runFlag->cancel();
        m_runFlag.reset();
    }
}

// A new run cancels the previous one. The interval counts from the end of a sweep, so slow probes
// push the next sweep back and sweeps of one run never overlap.
QCoro::Task<> HubStatusMonitor::run(QList<KnownHub> hubs)
{
    cancelRun();
    Flag flag = makeFlag();
    m_runFlag = flag;
    QPointer<HubStatusMonitor> self(this);
    while (!flag->isCancelled()) {
        co_await self->sweepWith(hubs, flag);
        if (!self || flag->isCancelled())
            co_return;
        try {
            co_await sleepFor(self->m_timing.sweepInterval, flag->context());
        } catch (const OperationCancelled &) {
            co_return;
        }
        if (!self)
            co_return;
    }
}

QCoro::Task<> HubStatusMonitor::sweep(QList<KnownHub> hubs)
{
    // This flag is not stored as the run's flag, so cancelRun() leaves a single sweep going; the
    // destructor still reaches it through the flag list.
    Flag flag = makeFlag();
    co_await sweepWith(std::move(hubs), flag);
}

QCoro::Task<HubStatusMonitor::ProbeResult> HubStatusMonitor::probe(std::optional<QUrl> address)
{
    return probeWith(std::move(address), m_timing, makeFlag());
}

QCoro::Task<> HubStatusMonitor::sweepWith(QList<KnownHub> hubs, Flag flag)
{
    QPointer<HubStatusMonitor> self(this);
    // Counts overlapping sweeps. If a run restarts during a sweep, the count goes 1, 2, 1, 0, and
    // checking turns off only at 0. Cancelled sweeps must therefore also reach the decrement
    // below.
    ++m_sweepsOut;
    setChecking(true);

    QSet<QString> ids;
    for (const KnownHub &hub : std::as_const(hubs))
        ids.insert(hub.hubID);
    // With results for hubs A and B, a sweep of A alone forgets B. Each map signals only if it
    // lost an entry.
    auto prune = [&ids](auto &map) {
        return map.removeIf([&ids](const auto &entry) { return !ids.contains(entry.key()); }) > 0;
    };
    if (prune(m_connections))
        emit connectionsChanged();
    if (prune(m_infos))
        emit infosChanged();
    if (prune(m_lastAnswered))
        emit lastAnsweredChanged();

    // Starts at the full count, so probes that finish during the loop cannot bring it to zero
    // early. If all do, or the list is empty, the wait below is skipped, since its signal would
    // never come again.
    auto outstanding = std::make_shared<int>(int(hubs.size()));
    auto allDone = std::make_shared<Waiter>();
    Waiter waiter;
    connect(allDone.get(), &Waiter::woken, &waiter, &Waiter::woken);
    // Every probe starts now; none waits for another.
    for (const KnownHub &hub : std::as_const(hubs))
        probeAndApply(self, hub.hubID, addressOf(hub), m_timing, flag, outstanding, allDone);
    if (*outstanding > 0)
        co_await qCoro(&waiter, &Waiter::woken);

    if (!self)
        co_return;
    --m_sweepsOut;
    setChecking(m_sweepsOut > 0);
}

QCoro::Task<> HubStatusMonitor::probeAndApply(QPointer<HubStatusMonitor> self, QString hubID, std::optional<QUrl> address,
                                              Timing timing, Flag flag, std::shared_ptr<int> outstanding,
                                              std::shared_ptr<Waiter> allDone)
{
    const ProbeResult result = co_await probeWith(std::move(address), timing, flag);
    if (self && !flag->isCancelled() && result.connection)
        self->apply(hubID, result);
    // Runs for cancelled probes too; otherwise the sweep would wait forever.
    if (--*outstanding == 0)
        emit allDone->woken();
}

// Offline takes two misses with a pause between, so one lost request does not change the state. A
// result without a connection means cancelled, and probeAndApply() discards it.
QCoro::Task<HubStatusMonitor::ProbeResult> HubStatusMonitor::probeWith(std::optional<QUrl> address, Timing timing, Flag flag)
{
    if (!address)
        co_return ProbeResult{Connection::Offline, std::nullopt};
    const double seconds = std::chrono::duration<double>(timing.probeTimeout).count();
    const HubAPIClient client(*address, std::nullopt, seconds);

    std::optional<HubInfo> info = co_await attemptUnlessCancelled(client, flag);
    if (info)
        co_return ProbeResult{Connection::Online, std::move(info)};
    if (flag->isCancelled())
        co_return ProbeResult{};
    try {
        co_await sleepFor(timing.retryDelay, flag->context());
    } catch (const OperationCancelled &) {
        co_return ProbeResult{};
    }
    info = co_await attemptUnlessCancelled(client, flag);
    if (info)
        co_return ProbeResult{Connection::Online, std::move(info)};
    if (flag->isCancelled())
        co_return ProbeResult{};
    co_return ProbeResult{Connection::Offline, std::nullopt};
}

// Needs a result whose connection is set. The connection signals only when it changes, the other
// two on every answer.
void HubStatusMonitor::apply(const QString &hubID, const ProbeResult &result)
{
    const auto previous = m_connections.constFind(hubID);
    if (previous == m_connections.cend() || *previous != *result.connection) {
        m_connections.insert(hubID, *result.connection);
        emit connectionsChanged();
    }
    // A failed probe leaves the last answer and its time as they were.
    if (result.info) {
        m_infos.insert(hubID, *result.info);
        emit infosChanged();
    }
    if (*result.connection == Connection::Online) {
        m_lastAnswered.insert(hubID, m_clock());
        emit lastAnsweredChanged();
    }
}

void HubStatusMonitor::setChecking(bool checking)
{
    if (m_isChecking == checking)
        return;
    m_isChecking = checking;
    emit isCheckingChanged();
}

std::optional<HubInfo> HubStatusMonitor::info(const KnownHub &hub) const
{
    const auto it = m_infos.constFind(hub.hubID);
    if (it == m_infos.cend())
        return std::nullopt;
    return *it;
}

std::optional<QDateTime> HubStatusMonitor::lastAnswered(const KnownHub &hub) const
{
    const auto it = m_lastAnswered.constFind(hub.hubID);
    if (it == m_lastAnswered.cend())
        return std::nullopt;
    return *it;
}

std::optional<HubInfo> HubStatusMonitor::replacement(const KnownHub &hub) const
{
    if (!isReplaced(hub))
        return std::nullopt;
    return m_infos.value(hub.hubID);
}

HubStatusMonitor::Connection HubStatusMonitor::connectionOf(const QString &hubID) const
{
    // A hub without a result yet counts as Checking, not Offline.
    return m_connections.value(hubID, Connection::Checking);
}

bool HubStatusMonitor::isReplacedId(const QString &hubID) const
{
    const auto it = m_infos.constFind(hubID);
    // Entries are keyed by the expected id: if the entry for "a" reports "b", another hub answers
    // there. This stays true through later failed probes, which keep the last answer.
    return it != m_infos.cend() && it->hubId != hubID;
}

QDateTime HubStatusMonitor::lastAnsweredOf(const QString &hubID) const
{
    // Gives an invalid QDateTime for a hub that has not answered.
    return m_lastAnswered.value(hubID);
}
