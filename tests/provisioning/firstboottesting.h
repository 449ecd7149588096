#pragma once

// What the first-boot monitor's tests share: a clock that moves on by itself, a wait that turns
// the event loop without pausing, and a hub's identity for the simulators.

#include "install/scriptedrun.h"
#include "provisioning/firstbootmonitor.h"
#include "settle.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QTimer>

#include <functional>

namespace firstboottesting {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds: unlike QTest::qWaitFor, without a pause between turns,
// so a loop that turns over hundreds of fake-clock ticks is not slowed down.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 60000)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake; // bounds each blocking wait
    wake.start(20);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The monitor's clock: each sleep moves it on by its duration and resumes the sleeper on the next
// event-loop turn, so a 15-second countdown takes a few turns. `sleeping` counts sleeps under way.
// While `paused`, sleeps wait without moving it on (for work outside the clock, such as a real
// program, to end first).
struct FakeClock
{
    QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);
    int sleeping = 0;
    bool paused = false;

    static QCoro::Task<> sleep(FakeClock *clock, std::chrono::milliseconds duration)
    {
        ++clock->sleeping;
        while (clock->paused)
            co_await QCoro::sleepFor(1ms);
        clock->now = clock->now.addMSecs(duration.count());
        co_await QCoro::sleepFor(0ms);
        --clock->sleeping;
    }
    FirstBootMonitor::Clock clock()
    {
        return {[this] { return now; },
                [this](std::chrono::milliseconds d, QPointer<QObject>) { return sleep(this, d); }};
    }
};

// Lets the loop of a monitor that was just destroyed or stopped end before the clock and the runs
// it used go: its sleeps and scripted runs resume on later turns of the event loop, find the loop
// gone and end, still touching `clock` and `runs` on their way out; QCoro's queued resumptions
// follow. Without it a later test meets a dead clock, or the program ends with the frames unfreed.
inline void settleEndedLoop(const FakeClock &clock, const ScriptedRuns &runs)
{
    waitUntil([&] { return clock.sleeping == 0 && runs.running() == 0; }, 10000);
    settleQueuedWork();
}

inline QJsonObject hubObject(const QString &id, bool claimed)
{
    return QJsonObject{{QStringLiteral("hubId"), id}, {QStringLiteral("name"), QStringLiteral("Hub ") + id},
                       {QStringLiteral("version"), QStringLiteral("1.8.2")}, {QStringLiteral("apiVersion"), 3},
                       {QStringLiteral("claimed"), claimed}};
}

} // namespace firstboottesting
