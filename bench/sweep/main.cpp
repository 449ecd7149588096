// bench_sweep: how long one reachability sweep over many claimed hubs takes when some of them
// are silent, and how much memory it needs.
//
//   bench_sweep [--hubs 200] [--silent-every 10] [--sweeps 5] [--timeout-ms 5000] [--retry-ms 1000]
//
// Each hub is a simulator on its own loopback address (127.0.2.1, 127.0.2.2, ...); every tenth
// one accepts the connection and never answers. With all probes truly concurrent, a sweep ends
// after about one time-out, the pause and one more time-out (the floor set by silent hubs),
// whatever the number of hubs. Prints each sweep's time, the median, the floor that applies to
// this run (none when no hub is silent: then a sweep ends when the last answer is in), and the
// peak memory.
#include "connection/hubstatusmonitor.h"
#include "hubsim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <QCoroTask>

#include "coroutines.h"

#include <sys/resource.h>

#include "../peakmemory.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Each hub costs a listening socket and a connection on both ends.
void raiseFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times reachability sweeps over many simulated hubs.\n\n"
        "Each sweep prints its time and how many hubs it found online and offline. The summary gives\n"
        "the number of hubs and of silent ones, the median sweep time, the floor that applies (two\n"
        "probe time-outs and the pause before the retry when some hub is silent, since a silent\n"
        "hub's probe and its retry both run into the time-out; none when every hub answers), the\n"
        "peak resident memory of the process and that peak before the first sweep."));
    parser.addHelpOption();
    const QCommandLineOption hubsOption(QStringLiteral("hubs"), QStringLiteral("Number of hubs."), QStringLiteral("n"), QStringLiteral("200"));
    const QCommandLineOption silentOption(QStringLiteral("silent-every"), QStringLiteral("Every n-th hub never answers."),
                                          QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption sweepsOption(QStringLiteral("sweeps"), QStringLiteral("Sweeps to time."), QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout-ms"), QStringLiteral("Probe time-out."), QStringLiteral("ms"),
                                           QStringLiteral("5000"));
    const QCommandLineOption retryOption(QStringLiteral("retry-ms"), QStringLiteral("Pause before the retry."), QStringLiteral("ms"),
                                         QStringLiteral("1000"));
    parser.addOptions({hubsOption, silentOption, sweepsOption, timeoutOption, retryOption});
    parser.process(app);

    const int hubCount = std::clamp(parser.value(hubsOption).toInt(), 1, 60000);
    const int silentEvery = std::max(0, parser.value(silentOption).toInt());
    const int sweeps = std::max(1, parser.value(sweepsOption).toInt());
    HubStatusMonitor::Timing timing;
    timing.probeTimeout = std::chrono::milliseconds(parser.value(timeoutOption).toInt());
    timing.retryDelay = std::chrono::milliseconds(parser.value(retryOption).toInt());

    raiseFileLimit();
    std::vector<std::unique_ptr<HubSim>> sims;
    QList<KnownHub> hubs;
    SimScript silent;
    silent.fault = SimScript::Fault::Stall;
    for (int i = 0; i < hubCount; ++i) {
        auto sim = std::make_unique<HubSim>();
        const QHostAddress address(quint32((127u << 24) | (2u << 8)) + quint32(i + 1));
        if (!sim->start(address)) {
            std::fprintf(stderr, "cannot listen on %s\n", qPrintable(address.toString()));
            return 1;
        }
        if (silentEvery > 0 && (i + 1) % silentEvery == 0)
            sim->script("GET", QStringLiteral("api/v1/hub"), silent);
        KnownHub hub;
        hub.hubID = QStringLiteral("hub-%1").arg(i);
        hub.host = address.toString();
        hub.port = sim->port();
        hubs.append(hub);
        sims.push_back(std::move(sim));
    }
    const qint64 baseline = peakKiB();

    HubStatusMonitor monitor;
    monitor.setTiming(timing);
    QList<qint64> times;
    for (int s = 0; s < sweeps; ++s) {
        QElapsedTimer clock;
        clock.start();
        awaitTask(monitor.sweep(hubs));
        times.append(clock.elapsed());
        int online = 0;
        for (const KnownHub &hub : std::as_const(hubs))
            online += monitor.connection(hub) == HubConnection::Online;
        std::printf("sweep %d: %lld ms, %d online, %lld offline\n", s + 1, static_cast<long long>(times.last()), online,
                    static_cast<long long>(hubs.size() - online));
        std::fflush(stdout);
    }

    QList<qint64> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const int silentCount = silentEvery > 0 ? hubCount / silentEvery : 0;
    const QByteArray floorText = silentCount > 0
        ? QByteArray::number(2 * timing.probeTimeout.count() + timing.retryDelay.count())
              + " ms: two time-outs and the pause, set by the silent hubs"
        : QByteArray("none: no hub is silent, so no time-out is waited for");
    std::printf("hubs %d, silent %d, median sweep %lld ms (floor %s), peak memory %lld KiB (%lld KiB before sweeping)\n",
                hubCount, silentCount, static_cast<long long>(sorted.at(sorted.size() / 2)), floorText.constData(),
                static_cast<long long>(peakKiB()), static_cast<long long>(baseline));
    return 0;
}
