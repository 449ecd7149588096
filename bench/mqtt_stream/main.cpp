// bench_mqtt_stream: how many MQTT frames per second a HubSocket takes with the journal writing.
//
//   bench_mqtt_stream [--seconds S] [--rates 10000,20000,...] [--payload BYTES]
//
// The hub simulator runs on its own thread and streams "mqtt" frames (200-byte JSON payloads by
// default) at each offered rate in turn. For each rate the program reports the frames per second
// the socket kept up with, the CPU time per frame spent outside the simulator (the main thread
// plus the journal's worker), the longest time a journal call kept the main thread busy (on the
// wall clock, and in the main thread's own CPU time, which leaves out time the system gave to
// other threads), and the
// longest main-thread stall of any cause, measured as the longest gap between the ticks of a
// 1 ms timer (a flood of frames read in one go counts there too). A rate is sustained when every frame arrived within one
// batch delay plus a second of the stream's end.
#include "connection/hubsocket.h"
#include "connection/mqttjournal.h"

#include "eventstream.h"
#include "hubsim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <functional>

namespace {

double cpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString &name, const QString &fallback) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const int seconds = std::max(1, option(QStringLiteral("--seconds"), QStringLiteral("4")).toInt());
    const int payload = option(QStringLiteral("--payload"), QStringLiteral("200")).toInt();
    QList<int> rates;
    for (const QString &r : option(QStringLiteral("--rates"), QStringLiteral("10000,20000,30000,40000,60000,80000")).split(u','))
        rates.append(r.toInt());

    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));

    // The simulator on its own thread, so that it does not share the main thread's core.
    QThread simThread;
    QObject simContext;
    simContext.moveToThread(&simThread);
    simThread.start();
    HubSim *sim = nullptr;
    clockid_t simClock{};
    QMetaObject::invokeMethod(
        &simContext, [&] {
            sim = new HubSim;
            sim->start();
            pthread_getcpuclockid(pthread_self(), &simClock);
        },
        Qt::BlockingQueuedConnection);
    SimEventStream *events = SimEventStream::of(*sim);

    MqttJournal journal(data.path() + QStringLiteral("/mqtt"));
    HubSocket socket(sim->hubId(), &journal);
    std::atomic<qint64> lastSeq = 0;
    QObject::connect(&socket, &HubSocket::framesChanged, [&] {
        if (!socket.frames().isEmpty())
            lastSeq = socket.frames().last().seq;
    });
    socket.start(sim->baseUrl(), QStringLiteral("sim-token-owner"), {HubSocket::Stream::Mqtt});
    // Runs the event loop until `done` holds or `limitMs` have passed.
    auto runUntil = [](const std::function<bool()> &done, qint64 limitMs) {
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        QTimer check;
        check.setInterval(5);
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done() || clock.elapsed() >= limitMs)
                loop.quit();
        });
        check.start();
        if (!done())
            loop.exec();
    };
    {
        runUntil([&] { return socket.stateKind() == HubSocket::StateKind::Live; }, 5000);
        if (socket.stateKind() != HubSocket::StateKind::Live) {
            QTextStream(stderr) << "the socket did not go live\n";
            return 1;
        }
    }

    // The longest gap between ticks of a 1 ms timer on the main thread.
    QElapsedTimer tickClock;
    qint64 lastTick = 0;
    qint64 longestGapNs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = tickClock.nsecsElapsed();
        longestGapNs = std::max(longestGapNs, now - lastTick);
        lastTick = now;
    });

    QTextStream out(stdout);
    out << "offered/s   taken/s   sustained   CPU/frame (socket+journal)   main-thread CPU/frame   longest journal call (wall/CPU)   longest event-loop gap\n";
    for (const int rate : rates) {
        const qint64 count = qint64(rate) * seconds;
        const qint64 startSeq = events->mqttSent();
        const qint64 target = startSeq + count;
        const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double sim0 = cpuSeconds(simClock);
        const double main0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        QElapsedTimer wall;
        wall.start();
        tickClock.start();
        lastTick = 0;
        longestGapNs = 0;
        ticker.start();
        MqttJournal::resetCallerStats();
        QMetaObject::invokeMethod(events, [=] { events->startMqtt(count, rate, payload); });
        const qint64 deadlineMs = qint64(seconds) * 1000 + 200 + 1000;
        runUntil([&] { return lastSeq >= target; }, deadlineMs * 4);
        const qint64 elapsedMs = wall.elapsed();
        ticker.stop();
        MqttJournal::waitForIdle();
        const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
        const double simCpu = cpuSeconds(simClock) - sim0;
        const double mainCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0;
        const qint64 taken = lastSeq - startSeq;
        const bool sustained = taken >= count && elapsedMs <= deadlineMs;
        const auto journal = MqttJournal::callerStats();
        out << QString::asprintf("%9d   %7.0f   %-9s   %23.2f µs   %18.2f µs   %12.3f / %.3f ms   %19.2f ms\n", rate,
                                 taken * 1000.0 / std::max<qint64>(1, elapsedMs), sustained ? "yes" : "no",
                                 (process - simCpu) * 1e6 / std::max<qint64>(1, taken), mainCpu * 1e6 / std::max<qint64>(1, taken),
                                 journal.longestNs / 1e6, journal.longestCpuNs / 1e6, longestGapNs / 1e6);
        out.flush();
        if (!sustained) {
            QMetaObject::invokeMethod(events, [=] { events->stopMqtt(); }, Qt::BlockingQueuedConnection);
            break;
        }
    }

    socket.stop();
    QMetaObject::invokeMethod(&simContext, [&] { delete sim; }, Qt::BlockingQueuedConnection);
    simThread.quit();
    simThread.wait();
    return 0;
}
