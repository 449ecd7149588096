// The reachability sweep against simulators on loopback addresses, with durations shrunk to
// milliseconds.
#include "connection/hubstatusmonitor.h"
#include "coroutines.h"
#include "hubsim.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>
#include <QCoroTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using C = HubStatusMonitor::Connection;

namespace {

// The members stand for the attempt time-out, the pause before the retry and the interval between
// sweeps, in that order. A hub that stays silent therefore costs 300 + 100 + 300 = 700 ms per
// sweep, and the time bounds in the tests are built on that sum.
constexpr HubStatusMonitor::Timing kFast{300ms, 100ms, 200ms};

// The address and port are read from the simulator, so it must already be listening. The id is the
// caller's choice: sim.hubId() gives a record that matches the answer, while a made-up id is
// enough for tests that only look at the connection state.
KnownHub hubAt(const HubSim &sim, const QString &id)
{
    KnownHub h;
    h.hubID = id;
    h.name = u"Maple House"_s;
    h.host = sim.address().toString();
    h.port = sim.port();
    h.memberName = u"Computer"_s;
    h.createdAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    return h;
}

// Returns null when the address cannot be bound, and callers must check that before using the
// simulator. QVERIFY cannot stand in here because it expands to a bare return, which a function
// with a result does not allow.
std::unique_ptr<HubSim> startSim(const QString &address = u"127.0.0.1"_s)
{
    auto sim = std::make_unique<HubSim>();
    if (!sim->start(QHostAddress(address)))
        return nullptr;
    return sim;
}

// No limit is set on how often the script applies, so it covers the retry too. A test that wants
// only the first attempt to hang sets times to 1 on the result.
SimScript stall()
{
    SimScript s;
    s.fault = SimScript::Fault::Stall;
    return s;
}

// Takes the task by value so that the coroutine frame owns it until it ends. QCoro tasks start on
// the call, so the work is under way before the caller holds the result. The flag is written
// through a raw pointer and must outlive the returned task.
QCoro::Task<> thenMark(QCoro::Task<> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

// Sleeps on a timer instead of blocking the thread, so replies that fall due in the meantime are
// still delivered.
void waitMs(int ms)
{
    awaitTask(QCoro::sleepFor(std::chrono::milliseconds(ms)));
}

} // namespace

class TestHubStatusMonitor : public QObject
{
    Q_OBJECT

private slots:
    void neverProbedIsChecking();
    void answeringHubIsOnline();
    void failedFirstAttempt_data();
    void failedFirstAttempt();
    void silentHubKeepsLastAnswer();
    void invalidAddressIsOfflineAtOnce();
    void replacedHubFlagged();
    void removedHubPrunedAtNextSweep();
    void emptySweep();
    void overlappingSweepsKeepChecking();
    void sweepProbesConcurrently();
    void runWaitsIntervalAfterSweepEnds();
    void cancelledRunStoresNothing();
    void destroyedMidSweep();
};

// Checking as a hub's state means only that no result is stored for it. It is separate from
// isChecking(), which reports a sweep in progress and is false here.
void TestHubStatusMonitor::neverProbedIsChecking()
{
    HubStatusMonitor monitor;
    KnownHub hub;
    hub.hubID = u"hub-1"_s;
    QCOMPARE(monitor.connection(hub), C::Checking);
    QVERIFY(!monitor.info(hub));
    QVERIFY(!monitor.lastAnswered(hub));
    QVERIFY(!monitor.isReplaced(hub));
    QVERIFY(!monitor.isChecking());
}

void TestHubStatusMonitor::answeringHubIsOnline()
{
    auto sim = startSim();
    QVERIFY(sim);
    HubStatusMonitor monitor;
    monitor.setTiming(kFast);
    // A fixed clock lets the stored answer time be compared exactly instead of within a tolerance.
    const QDateTime stamp(QDate(2026, 12, 16), QTime(8, 30), Qt::UTC);
    monitor.setClock([stamp] { return stamp; });
    const KnownHub hub = hubAt(*sim, sim->hubId());

    QSignalSpy checking(&monitor, &HubStatusMonitor::isCheckingChanged);
    awaitTask(monitor.sweep({hub}));
    QCOMPARE(monitor.connection(hub), C::Online);
    QCOMPARE(monitor.info(hub)->name, u"Maple House"_s);
    QCOMPARE(monitor.lastAnswered(hub), stamp);
    QVERIFY(!monitor.isReplaced(hub));
    QVERIFY(!monitor.isChecking());
    // One change to true as the sweep begins and one back to false as it ends. The spy is
    // connected before sweep() is called because the task starts running within that call.
    QCOMPARE(checking.count(), 2);

    // The probe asks once and carries no token.
    const auto requests = sim->requestsTo("GET", u"api/v1/hub"_s);
    QCOMPARE(requests.size(), 1);
    QVERIFY(!requests.first().headers.contains("authorization"));
}

// Three ways for an attempt to fail: an error status, a 200 whose hubId is a number where text is
// expected, and silence. The test expects the same outcome from each, one retry and then online.
void TestHubStatusMonitor::failedFirstAttempt_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("stalls");

    QTest::addRow("500") << 500 << QByteArray("boom") << false;
    QTest::addRow("undecodable answer") << 200 << QByteArray(R"({"hubId":7})") << false;
    QTest::addRow("no answer in time") << 0 << QByteArray() << true;
}

void TestHubStatusMonitor::failedFirstAttempt()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, stalls);

    auto sim = startSim();
    QVERIFY(sim);
    // The fault is chosen first, then status, body and times are laid over it, which leaves a
    // Stall in place. With times at 1 the script is used up by the first request, and the retry
    // gets the simulator's normal answer.
    SimScript once = stalls ? stall() : SimScript{};
    once.status = status;
    once.body = body;
    once.times = 1;
    sim->script("GET", u"api/v1/hub"_s, once);

    QList<qint64> at;
    QElapsedTimer clock;
    clock.start();
    // The arrival times are taken at the simulator and counted from before the sweep, so at[1]
    // contains the first attempt, its time-out if it stalled, and the pause.
    connect(sim.get(), &HubSim::requestReceived, this, [&] { at.append(clock.elapsed()); });

    HubStatusMonitor monitor;
    monitor.setTiming(kFast);
    const KnownHub hub = hubAt(*sim, sim->hubId());
    awaitTask(monitor.sweep({hub}));

    // The retry answers: online, a pause after the first failure.
    QCOMPARE(monitor.connection(hub), C::Online);
    // This has to hold before at[0] and at[1] are read, since QCOMPARE leaves the test on a
    // mismatch.
    QCOMPARE(at.size(), 2);
    QVERIFY2(at[1] - at[0] >= 100, qPrintable(u"retry after %1 ms"_s.arg(at[1] - at[0])));
    // A silent first attempt is given up only after its time-out (timers may fire a little early).
    if (stalls)
        QVERIFY2(at[1] >= 300 + 100 - 20, qPrintable(u"retry at %1 ms"_s.arg(at[1])));
}

void TestHubStatusMonitor::silentHubKeepsLastAnswer()
{
    auto sim = startSim();
    QVERIFY(sim);
    HubStatusMonitor monitor;
    monitor.setTiming(kFast);
    int tick = 0;
    // The clock reads tick by reference, so changing the variable later moves the monitor's time
    // without replacing the clock.
    monitor.setClock([&tick] { return QDateTime::fromSecsSinceEpoch(1'800'000'000 + tick, Qt::UTC); });
    const KnownHub hub = hubAt(*sim, sim->hubId());

    awaitTask(monitor.sweep({hub}));
    QCOMPARE(monitor.connection(hub), C::Online);
    const QDateTime firstAnswer = *monitor.lastAnswered(hub);

    // Moves the clock a minute on. If the failed sweep stored a new answer time, it would be
    // 1'800'000'060 and differ from firstAnswer.
    tick = 60;
    sim->script("GET", u"api/v1/hub"_s, stall());
    QElapsedTimer took;
    took.start();
    awaitTask(monitor.sweep({hub}));
    QCOMPARE(monitor.connection(hub), C::Offline);
    // Two time-outs and the pause make 700 ms. The 50 ms taken off allow for timers that fire
    // early.
    QVERIFY(took.elapsed() >= 300 + 100 + 300 - 50);
    // One request from the sweep that was answered, then two attempts from the one that was not.
    QCOMPARE(sim->requestsTo("GET", u"api/v1/hub"_s).size(), 1 + 2);
    QCOMPARE(monitor.info(hub)->hubId, sim->hubId());
    QCOMPARE(*monitor.lastAnswered(hub), firstAnswer);
}

void TestHubStatusMonitor::invalidAddressIsOfflineAtOnce()
{
    HubStatusMonitor monitor;
    monitor.setTiming(kFast);
    KnownHub hub;
    hub.hubID = u"hub-1"_s;
    // The slash and the question mark keep this from being a plain host name. The port is valid,
    // so the host alone makes addressOf() return nothing.
    hub.host = u"hub.local/evil?x="_s;
    hub.port = 8420;
    QVERIFY(!HubStatusMonitor::addressOf(hub));

    QElapsedTimer took;
    took.start();
    awaitTask(monitor.sweep({hub}));
    QVERIFY(took.elapsed() < 250); // a request would have taken a time-out and more
    // Offline, not Checking: the sweep stores a result even for a hub it cannot send a request to.
    QCOMPARE(monitor.connection(hub), C::Offline);
    QVERIFY(!monitor.info(hub));
}

void TestHubStatusMonitor::replacedHubFlagged()
{
    auto sim = startSim(u"127.0.0.2"_s);
    QVERIFY(sim);
    HubStatusMonitor monitor;
    monitor.setTiming(kFast);
    // Taken before the simulator's id is changed, so the record keeps the id the hub had when it
    // was saved.
    const KnownHub saved = hubAt(*sim, sim->hubId());

    // Another hub now answers at the saved address.
    QJsonObject other = sim->hubInfo();
    other.insert(u"hubId"_s, u"hub-intruder"_s);
    other.insert(u"name"_s, u"Next Door"_s);
    sim->setHubInfo(other);
    awaitTask(monitor.sweep({saved}));
    // Online says only that something answered at the address. Whether it was the saved hub is
    // reported separately by isReplaced().
    QCOMPARE(monitor.connection(saved), C::Online);
    QVERIFY(monitor.isReplaced(saved));
    QCOMPARE(monitor.replacement(saved)->hubId, u"hub-intruder"_s);
    QCOMPARE(monitor.replacement(saved)->name, u"Next Door"_s);

    // It stays replaced while the address is silent...
    sim->script("GET", u"api/v1/hub"_s, stall());
    awaitTask(monitor.sweep({saved}));
    QCOMPARE(monitor.connection(saved), C::Offline);
    QVERIFY(monitor.isReplaced(saved));

    // ...until the right hub answers there again.
    sim->clearScripts();
    // Only the id is put back and the name stays "Next Door". The flag still clears, so a hub is
    // recognised by its id and not by its name.
    other.insert(u"hubId"_s, saved.hubID);
    sim->setHubInfo(other);
    awaitTask(monitor.sweep({saved}));
    QVERIFY(!monitor.isReplaced(saved));
    QVERIFY(!monitor.replacement(saved));
}

void TestHubStatusMonitor::removedHubPrunedAtNextSweep()
{
    auto a = startSim();
    auto b = startSim(u"127.0.0.3"_s);
    QVERIFY(a && b);
    HubStatusMonitor monitor;
    monitor.setTiming(kFast);
    const KnownHub hubA = hubAt(*a, u"hub-a"_s);
    const KnownHub hubB = hubAt(*b, u"hub-b"_s);
    awaitTask(monitor.sweep({hubA, hubB}));
    QCOMPARE(monitor.connections().size(), 2);

    // B leaves the list: its entries stay until the next sweep begins, which drops them before
    // any probe answers.
    b->script("GET", u"api/v1/hub"_s, stall());
    a->script("GET", u"api/v1/hub"_s, stall());
    QCOMPARE(monitor.connection(hubB), C::Online);
    // The call itself runs the sweep up to its first wait. The checks that follow run before any
    // reply can be handled, so they see the pruned state and A's Online from the previous sweep.
    auto task = monitor.sweep({hubA});
    QCOMPARE(monitor.connection(hubB), C::Checking);
    QVERIFY(!monitor.info(hubB));
    QVERIFY(!monitor.lastAnswered(hubB));
    QCOMPARE(monitor.connection(hubA), C::Online);
    awaitTask(std::move(task));
    QCOMPARE(monitor.connection(hubA), C::Offline);
}

void TestHubStatusMonitor::emptySweep()
{
    auto sim = startSim();
    QVERIFY(sim);
    HubStatusMonitor monitor;
    monitor.setTiming(kFast);
    awaitTask(monitor.sweep({hubAt(*sim, u"hub-a"_s)}));
    QCOMPARE(monitor.infos().size(), 1);
    // Drops the first sweep's request, so the check below sees only what the empty sweep sends.
    sim->clearRequests();

    awaitTask(monitor.sweep({}));
    QVERIFY(monitor.connections().isEmpty());
    QVERIFY(monitor.infos().isEmpty());
    QVERIFY(monitor.lastAnsweredTimes().isEmpty());
    QVERIFY(sim->requests().isEmpty());
    QVERIFY(!monitor.isChecking());
}

void TestHubStatusMonitor::overlappingSweepsKeepChecking()
{
    auto sim = startSim();
    QVERIFY(sim);
    HubStatusMonitor monitor;
    monitor.setTiming(kFast);
    const KnownHub hub = hubAt(*sim, sim->hubId());

    // Only the first request is held back, and its 250 ms stay under the 300 ms time-out, so it is
    // answered without a retry. The second sweep gets an immediate answer and overtakes the first.
    // The script replaces the normal answer, so it needs a body that decodes.
    SimScript slow;
    slow.delayMs = 250;
    slow.body = QJsonDocument(sim->hubInfo()).toJson();
    slow.times = 1;
    sim->script("GET", u"api/v1/hub"_s, slow);

    bool firstDone = false;
    bool secondDone = false;
    auto t1 = thenMark(monitor.sweep({hub}), &firstDone);
    auto t2 = thenMark(monitor.sweep({hub}), &secondDone);
    QVERIFY(monitor.isChecking());
    QTRY_VERIFY(secondDone);
    // The later sweep has ended while the earlier one still waits. The end of one sweep must not
    // clear the checking state while another is running.
    QVERIFY(!firstDone);
    QVERIFY(monitor.isChecking());
    QTRY_VERIFY(firstDone);
    QVERIFY(!monitor.isChecking());
}

void TestHubStatusMonitor::sweepProbesConcurrently()
{
    // Six silent hubs take one time-out, one pause and one time-out, not six of them.
    std::vector<std::unique_ptr<HubSim>> sims;
    QList<KnownHub> hubs;
    for (int i = 0; i < 6; ++i) {
        sims.push_back(startSim(u"127.0.1.%1"_s.arg(i + 1)));
        QVERIFY(sims.back());
        sims.back()->script("GET", u"api/v1/hub"_s, stall());
        hubs.append(hubAt(*sims.back(), u"hub-%1"_s.arg(i)));
    }
    HubStatusMonitor monitor;
    monitor.setTiming(kFast);
    QElapsedTimer took;
    took.start();
    awaitTask(monitor.sweep(hubs));
    // Probing together takes about 700 ms, one after another 6 * 700 = 4200 ms. A bound of 1400 ms
    // tells them apart and leaves room for a slow machine.
    QVERIFY2(took.elapsed() < 2 * 700, qPrintable(u"sweep took %1 ms"_s.arg(took.elapsed())));
    for (const KnownHub &hub : std::as_const(hubs))
        QCOMPARE(monitor.connection(hub), C::Offline);
}

void TestHubStatusMonitor::runWaitsIntervalAfterSweepEnds()
{
    auto fast = startSim();
    auto silent = startSim(u"127.0.0.4"_s);
    QVERIFY(fast && silent);
    silent->script("GET", u"api/v1/hub"_s, stall());

    // The sweeps' own starts and ends, as the monitor reports them: request latency (large and
    // uneven in slow builds) stays out of the figures.
    HubStatusMonitor monitor;
    monitor.setTiming(kFast);
    QList<qint64> starts;
    QList<qint64> ends;
    QElapsedTimer clock;
    clock.start();
    connect(&monitor, &HubStatusMonitor::isCheckingChanged, this,
            [&] { (monitor.isChecking() ? starts : ends).append(clock.elapsed()); });
    auto task = monitor.run({hubAt(*fast, u"hub-fast"_s), hubAt(*silent, u"hub-silent"_s)});
    // The fast hub answers at the first attempt, so its second request can only come from the
    // second sweep, and starts then holds two entries.
    QTRY_COMPARE_WITH_TIMEOUT(fast->requests().size(), 2, 10000); // the second sweep probed again
    // The run goes on sweeping until it is cancelled, so awaiting its task without this would not
    // return.
    monitor.cancelRun();
    awaitTask(std::move(task));
    QVERIFY(!monitor.isChecking());

    // A sweep lasts as long as its slowest probe (300 + 100 + 300 ms); the next one starts the
    // interval (200 ms) after that, not after the previous start. Timers never fire early by
    // more than a coarse timer's slack.
    QVERIFY(starts.size() >= 2 && !ends.isEmpty());
    const qint64 sweep = ends[0] - starts[0];
    const qint64 pause = starts[1] - ends[0];
    QVERIFY2(sweep >= 700 - 30, qPrintable(u"the first sweep took %1 ms"_s.arg(sweep)));
    QVERIFY2(pause >= 200 - 30, qPrintable(u"next sweep %1 ms after the first ended"_s.arg(pause)));
}

void TestHubStatusMonitor::cancelledRunStoresNothing()
{
    auto sim = startSim();
    QVERIFY(sim);
    SimScript slow;
    // The 250 ms delay is well inside the 1000 ms time-out set below. Without the cancel this
    // answer would count, so its absence at the end is due to the cancel alone.
    slow.delayMs = 250;
    slow.body = QJsonDocument(sim->hubInfo()).toJson();
    sim->script("GET", u"api/v1/hub"_s, slow);

    HubStatusMonitor monitor;
    monitor.setTiming({1000ms, 100ms, 200ms});
    const KnownHub hub = hubAt(*sim, sim->hubId());
    bool ended = false;
    auto task = thenMark(monitor.run({hub}), &ended);
    // Cancels only once the request has reached the simulator, so that an answer is really
    // outstanding.
    QTRY_COMPARE(sim->requests().size(), 1);
    QVERIFY(monitor.isChecking());
    monitor.cancelRun();
    QTRY_VERIFY_WITH_TIMEOUT(ended, 200); // long before the answer or a time-out
    QVERIFY(!monitor.isChecking());
    waitMs(400); // the answer arrives after the cancel and is dropped
    // Checking means that neither a success nor a failure was stored: a cancelled probe does not
    // turn the hub offline.
    QCOMPARE(monitor.connection(hub), C::Checking);
    QVERIFY(!monitor.info(hub));
}

void TestHubStatusMonitor::destroyedMidSweep()
{
    auto sim = startSim();
    QVERIFY(sim);
    sim->script("GET", u"api/v1/hub"_s, stall());
    QSignalSpy closed(sim.get(), &HubSim::stalledConnectionClosed);
    auto monitor = std::make_unique<HubStatusMonitor>();
    // A probe that would wait a minute: only its owner's end can close it early.
    monitor->setTiming({60s, 100ms, 200ms});
    // The task is held outside the monitor and outlives it, so the coroutine has to notice that
    // its owner is gone when it resumes.
    auto task = monitor->run({hubAt(*sim, sim->hubId())});
    QTRY_COMPARE(sim->requests().size(), 1);
    monitor.reset();
    // The run ends on its own without touching the monitor, and its request goes with it.
    awaitTask(std::move(task));
    // The close may already have been seen while the task was awaited. wait() reports only signals
    // that arrive after it is called, so the count is looked at first.
    QVERIFY(closed.count() > 0 || closed.wait(5000));
}

// Runs on a QCoreApplication, which gives timers and sockets their event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestHubStatusMonitor)
#include "tst_hubstatusmonitor.moc"
