#pragma once

// For tests that drive the real wizard view into its first-boot stage without following a Pi:
// first-boot pages built over inertFirstBootServices() keep their real card service and mount
// list, but their Pi finder reaches no network (no browsers answer, no interfaces to sweep, no
// names resolve) and their monitor's ssh is "not installed", so nothing leaves the test machine.

#include "install/remoteshellfake.h"
#include "platform/avahifake.h"
#include "settle.h"
#include "wizard/sdfirstbootmodel.h"

#include <QTest>

#include <functional>
#include <memory>

namespace inertfirstboot {

// How many sleeps of the inert pages' monitors are under way (real waits of the system clock).
inline int &sleepsUnderWay()
{
    static int count = 0;
    return count;
}

inline QCoro::Task<> countedSleep(decltype(FirstBootMonitor::Clock::sleep) sleep, std::chrono::milliseconds duration,
                                  QPointer<QObject> context)
{
    ++sleepsUnderWay();
    // Counted down however the sleep ends: its context's end ends it with OperationCancelled.
    struct Done
    {
        ~Done() { --sleepsUnderWay(); }
    } done;
    QCoro::Task<> waiting = sleep(duration, std::move(context));
    co_await std::move(waiting);
}

} // namespace inertfirstboot

// A Pi finder that reaches no network: its browsers never answer, there is no interface to sweep
// and no name resolves. `browserMade` (optional) is told of every browser it starts.
inline PiCandidateFinder *makeOfflineFinder(QObject *parent, std::function<void()> browserMade = {})
{
    struct NoResolver : HostResolver
    {
        QCoro::Task<std::optional<QString>> resolveIPv4(QString) override { co_return std::nullopt; }
    };
    PiCandidateFinder::Services fs;
    fs.makeBrowser = [browserMade](QObject *p) {
        if (browserMade)
            browserMade();
        return new FakeDnsSdSource(p);
    };
    fs.interfaces = [] { return QList<LANInterfaceAddress>(); };
    fs.arpTable = [] { return QString(); };
    fs.resolver = std::make_shared<NoResolver>();
    return new PiCandidateFinder(fs, PiCandidateFinder::Timing{}, parent);
}

// The monitor's view of a finder that lists one machine, `host`.
inline FirstBootMonitor::Finder finderListing(const QString &host,
                                              PiCandidate::EvidenceSet evidence = PiCandidate::Evidence::sshOpen)
{
    FirstBootMonitor::Finder finder;
    finder.alive = [] { return true; };
    finder.candidates = [host, evidence] {
        PiCandidate c;
        c.host = host;
        c.displayName = host;
        c.evidence = evidence;
        return QList<PiCandidate>{c};
    };
    finder.isSearching = [] { return false; };
    finder.start = [] {};
    finder.startSweep = [] {};
    return finder;
}

inline SDFirstBootModel::Services inertFirstBootServices()
{
    static ScriptedRemoteShell shell;
    shell.setUnavailable(QStringLiteral("ssh is not available in this test."));
    SDFirstBootModel::Services s = SDFirstBootModel::Services::system();
    s.makeFinder = [](QObject *parent) { return makeOfflineFinder(parent); };
    s.makeMonitor = [](QObject *parent) {
        FirstBootMonitor::Clock clock = FirstBootMonitor::Clock::system();
        clock.sleep = [sleep = clock.sleep](std::chrono::milliseconds d, QPointer<QObject> context) {
            return inertfirstboot::countedSleep(sleep, d, std::move(context));
        };
        return new FirstBootMonitor(
            shell, FirstBootMonitor::Timing{}, clock,
            [](QString, std::optional<QString>, std::optional<QString>,
               QPointer<QObject>) -> QCoro::Task<FirstBootMonitor::PairingRead> { co_return {}; },
            parent);
    };
    return s;
}

// Lets the monitors of inert pages that are gone end before the program does: a monitor's loop
// may be in a sleep when its page goes, and ends when that sleep wakes on the next turn.
// Called at the end of a test program: a loop that never ends stops the program with a message.
inline void settleInertFirstBootPages()
{
    if (!QTest::qWaitFor([] { return inertfirstboot::sleepsUnderWay() == 0; }, 10000))
        qFatal("%d first-boot monitor loops still asleep 10 s after their pages went",
               inertfirstboot::sleepsUnderWay());
    settleQueuedWork();
}
