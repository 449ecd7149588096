// bench_mqtt_inspector: the MQTT traffic inspector shown in a real window while the hub simulator
// streams to a HubSocket with its journal on.
//
//   xvfb-run -a env QT_QPA_PLATFORM=xcb bench_mqtt_inspector [--rate 20000] [--seconds 20]
//
// The simulator runs on its own thread and offers `rate` frames a second, its payloads cycling
// through 200 bytes, 1, 2 and 4 KB each second. First an idle Qt Quick window (the same window
// with nothing but its 1-pixel spinner) gives the yardstick for frame intervals on this display;
// then the socket and the inspector's model take the stream with nothing shown (what the
// receiver manages without drawing); then the inspector follows the bottom with one row open; then it shows the "Devices" filter and
// a search that matches nothing. Each run begins after half a second in which what was just
// shown or rebuilt settles; the inspector's first second on screen is reported on its own.
// For each run: frame interval p50/p95/max (frameSwapped), the
// main thread's busy share (its CPU time over wall time), its longest stall (the largest lateness
// of a 1-ms timer), the time the model takes per socket batch (p50/p95/max), model resets, and
// resident memory at the start, middle and end of the run (and the heap in use at its end). Then
// how many frames the simulator skipped because too much waited to go out to the socket. Last, a
// whole pass of a filter and of a search over 2,000 frames of 4 KB.
// After the idle, following and filtered runs: the mean phases (FramePhases) of the frames that
// show a socket batch and of the others.
#include "connection/hubsocket.h"
#include "connection/mqttjournal.h"
#include "design/typeface.h"
#include "hubtabs/hubmqtttabmodel.h"

#include "eventstream.h"
#include "hubsim.h"
#include "mqtttraffic.h"

#include "../peakmemory.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubTabsPlugin)

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Spread
{
    double p50 = 0, p95 = 0, max = 0;
    size_t count = 0;
};

Spread spread(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[size_t(q * double(v.size() - 1))]; };
    return {at(0.5), at(0.95), v.back(), v.size()};
}

// Where one frame's time went, in milliseconds: on the main thread from its update request to
// the end of polishing (events flushed, animations, polish: where a following list takes a new
// batch), then until the render thread synchronizes; the synchronization; the rendering; the
// swap. `batch` says that a socket batch reached the model since the frame before.
struct FramePhases
{
    double interval = 0;
    double polish = 0;
    double toSync = 0;
    double sync = 0;
    double render = 0;
    double swap = 0;
    bool batch = false;
};

struct Run
{
    std::vector<FramePhases> phases; // one per frame interval that has every stamp
    Spread frames;
    Spread batches;
    double busyShare = 0;
    double longestStallMs = 0;
    int resets = 0;
    qint64 rssStart = 0, rssMiddle = 0, rssEnd = 0;
    qint64 heapEnd = 0; // KiB the allocator has handed out and not taken back, at the end
    qint64 framesTaken = 0;
};

// Measures the window for `seconds`: frames, the main thread, and (with a model) its batches.
Run measure(QQuickWindow *window, int seconds, HubSocket *socket, HubMqttTabModel *model,
            const std::function<void()> &midway = {}, int settleMs = 500)
{
    Run run;
    std::vector<double> frameMs;
    std::vector<double> batchMs;
    QElapsedTimer clock;
    clock.start();
    qint64 lastFrame = -1;
    const auto frames = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastFrame >= 0)
            frameMs.push_back((now - lastFrame) / 1e6);
        lastFrame = now;
    });
    // The model's share of each batch: between a slot connected before its own and one after.
    QElapsedTimer batch;
    QMetaObject::Connection before, after, reset;
    if (model) {
        before = QObject::connect(socket, &HubSocket::framesChanged, window, [&] { batch.start(); }, Qt::DirectConnection);
        // Reconnect the model so that its slot runs between the two.
        model->setSocket(nullptr);
        model->setSocket(socket);
        after = QObject::connect(socket, &HubSocket::framesChanged, window, [&] {
            batchMs.push_back(batch.nsecsElapsed() / 1e6);
        });
        reset = QObject::connect(model->stream(), &QAbstractItemModel::modelAboutToBeReset, window, [&] { ++run.resets; });
    }

    // Each frame's time stamps: the update request and the end of polishing on the main thread,
    // the rest on the render thread, all under the lock.
    struct Stamps
    {
        qint64 request = -1, polished = -1, beforeSync = -1, afterSync = -1, rendered = -1, swapped = -1;
        bool batch = false;
    };
    // The main thread's stamps wait in `polishing` until the render thread takes them into the
    // frame it synchronizes: the next frame may be polished before the last one is swapped.
    std::mutex stampLock;
    Stamps polishing;
    Stamps current;
    std::vector<Stamps> stamped;
    bool batchSinceFrame = false; // main thread only
    const auto stamp = [&](qint64 Stamps::*field) {
        const qint64 now = clock.nsecsElapsed();
        std::lock_guard guard(stampLock);
        current.*field = now;
    };
    const auto stampPolishing = [&](qint64 Stamps::*field) {
        const qint64 now = clock.nsecsElapsed();
        std::lock_guard guard(stampLock);
        polishing.*field = now;
    };
    struct RequestWatch : QObject
    {
        std::function<void()> seen;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::UpdateRequest)
                seen();
            return false;
        }
    } requestWatch;
    requestWatch.seen = [&] { stampPolishing(&Stamps::request); };
    window->installEventFilter(&requestWatch);
    QList<QMetaObject::Connection> watches;
    watches << QObject::connect(window, &QQuickWindow::afterAnimating, window, [&] {
                   stampPolishing(&Stamps::polished);
                   std::lock_guard guard(stampLock);
                   polishing.batch = std::exchange(batchSinceFrame, false);
               }, Qt::DirectConnection)
            << QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [&] {
                   const qint64 now = clock.nsecsElapsed();
                   std::lock_guard guard(stampLock);
                   current.request = polishing.request;
                   current.polished = polishing.polished;
                   current.batch = polishing.batch;
                   polishing = {};
                   current.beforeSync = now;
               }, Qt::DirectConnection)
            << QObject::connect(window, &QQuickWindow::afterSynchronizing, window, [&] { stamp(&Stamps::afterSync); }, Qt::DirectConnection)
            << QObject::connect(window, &QQuickWindow::afterRendering, window, [&] { stamp(&Stamps::rendered); }, Qt::DirectConnection)
            << QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
                   const qint64 now = clock.nsecsElapsed();
                   std::lock_guard guard(stampLock);
                   current.swapped = now;
                   stamped.push_back(current);
                   current = {};
               }, Qt::DirectConnection);
    if (socket)
        watches << QObject::connect(socket, &HubSocket::framesChanged, window, [&] { batchSinceFrame = true; });

    // What the reconnection rebuilds, and a list that was just shown (its rows made, its first
    // frame drawn), settle before the run: the run measures the steady stream.
    {
        QEventLoop settle;
        QTimer::singleShot(settleMs, &settle, &QEventLoop::quit);
        if (settleMs > 0)
            settle.exec();
        frameMs.clear();
        batchMs.clear();
        lastFrame = -1;
        std::lock_guard guard(stampLock);
        stamped.clear();
    }
    const qint64 taken0 = socket ? socket->framesTaken() : 0;

    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    qint64 lastTick = clock.nsecsElapsed();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        run.longestStallMs = std::max(run.longestStallMs, (now - lastTick) / 1e6 - 1.0);
        lastTick = now;
    });
    ticker.start();

    run.rssStart = residentKiB();
    const double cpu0 = threadCpuMs();
    const qint64 wall0 = clock.nsecsElapsed();
    QEventLoop loop;
    QTimer::singleShot(seconds * 500, &loop, [&] {
        run.rssMiddle = residentKiB();
        if (midway)
            midway();
    });
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    run.busyShare = (threadCpuMs() - cpu0) / ((clock.nsecsElapsed() - wall0) / 1e6);
    run.rssEnd = residentKiB();
    run.heapEnd = qint64(mallinfo2().uordblks / 1024);
    ticker.stop();
    QObject::disconnect(frames);
    QObject::disconnect(before);
    QObject::disconnect(after);
    QObject::disconnect(reset);
    window->removeEventFilter(&requestWatch);
    for (const auto &c : std::as_const(watches))
        QObject::disconnect(c);
    const auto span = [](qint64 from, qint64 to) { return from >= 0 && to >= from ? (to - from) / 1e6 : -1.0; };
    for (std::size_t i = 1; i < stamped.size(); ++i) {
        const Stamps &s = stamped[i];
        const FramePhases p{span(stamped[i - 1].swapped, s.swapped), span(s.request, s.polished), span(s.polished, s.beforeSync),
                            span(s.beforeSync, s.afterSync), span(s.afterSync, s.rendered), span(s.rendered, s.swapped), s.batch};
        if (p.polish >= 0 && p.toSync >= 0 && p.sync >= 0 && p.render >= 0 && p.swap >= 0)
            run.phases.push_back(p);
    }
    run.frames = spread(frameMs);
    run.batches = spread(batchMs);
    run.framesTaken = socket ? socket->framesTaken() - taken0 : 0;
    return run;
}

void report(const char *name, const Run &r, const Run *yardstick, int seconds)
{
    std::printf("%s\n", name);
    std::printf("  frame interval  p50 %.1f ms, p95 %.1f ms, max %.1f ms (%zu frames)", r.frames.p50, r.frames.p95,
                r.frames.max, r.frames.count);
    if (yardstick && yardstick->frames.p95 > 0)
        std::printf("; p95 %.2fx the idle window's, max %+.1f ms beyond its max", r.frames.p95 / yardstick->frames.p95,
                    r.frames.max - yardstick->frames.max);
    std::printf("\n  main thread     busy %.0f%%, longest stall %.1f ms\n", r.busyShare * 100, r.longestStallMs);
    if (r.batches.count > 0)
        std::printf("  model batches   %zu: p50 %.2f ms, p95 %.2f ms, max %.2f ms; resets %d; frames taken %lld (%.0f/s)\n",
                    r.batches.count, r.batches.p50, r.batches.p95, r.batches.max, r.resets,
                    static_cast<long long>(r.framesTaken), double(r.framesTaken) / seconds);
    std::printf("  resident        start %lld KiB, middle %lld KiB, end %lld KiB; peak %lld KiB; heap in use at the end %lld KiB\n",
                static_cast<long long>(r.rssStart), static_cast<long long>(r.rssMiddle),
                static_cast<long long>(r.rssEnd), static_cast<long long>(peakKiB()),
                static_cast<long long>(r.heapEnd));
    std::fflush(stdout);
}

// The mean phases of a run's frames: those that show a batch and the others.
void reportPhases(const char *name, const Run &r)
{
    const auto print = [](const char *which, const std::vector<FramePhases> &all, bool batch) {
        FramePhases m;
        std::size_t n = 0;
        for (const FramePhases &p : all) {
            if (p.batch != batch)
                continue;
            ++n;
            m.interval += p.interval;
            m.polish += p.polish;
            m.toSync += p.toSync;
            m.sync += p.sync;
            m.render += p.render;
            m.swap += p.swap;
        }
        if (n == 0)
            return;
        const double k = 1.0 / double(n);
        std::printf("  %-14s %5zu: interval %5.2f; request to polished %5.2f, to sync %5.2f, sync %5.2f, render %5.2f, swap %5.2f ms\n",
                    which, n, m.interval * k, m.polish * k, m.toSync * k, m.sync * k, m.render * k, m.swap * k);
    };
    std::printf("%s: mean phases\n", name);
    print("batch frames", r.phases, true);
    print("other frames", r.phases, false);
    std::fflush(stdout);
}

// Whole passes over 2,000 frames of 4 KB: a filter change and a search change, each `times`.
void passes(int times)
{
    HubSocket socket(QStringLiteral("bench-pass"));
    HubSocket::Timing t;
    t.batchDelay = std::chrono::milliseconds(1);
    socket.setTiming(t);
    const SimMqttTraffic traffic(4096);
    for (qint64 seq = 1; seq <= HubSocket::frameCap; ++seq)
        socket.handleMessage("{\"type\":\"mqtt\",\"frame\":" + traffic.frameText(seq, "2026-12-17T10:00:00Z") + "}");
    QEventLoop loop;
    while (socket.frameCount() < HubSocket::frameCap)
        loop.processEvents(QEventLoop::AllEvents, 10);
    HubMqttTabModel model;
    model.setSocket(&socket);
    std::vector<double> filterMs, searchMs;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer c;
        c.start();
        model.setFilterValue(i % 2 ? QStringLiteral("all") : QStringLiteral("devices"));
        filterMs.push_back(c.nsecsElapsed() / 1e6);
        c.start();
        model.setSearch(i % 2 ? QString() : QStringLiteral("zzz-matches-nothing"));
        searchMs.push_back(c.nsecsElapsed() / 1e6);
    }
    const Spread f = spread(filterMs), s = spread(searchMs);
    std::printf("whole pass over %d frames of 4 KB\n  filter change   p50 %.2f ms, p95 %.2f ms, max %.2f ms\n"
                "  search change   p50 %.2f ms, p95 %.2f ms, max %.2f ms\n",
                HubSocket::frameCap, f.p50, f.p95, f.max, s.p50, s.p95, s.max);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    registerAppFonts();

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption rateOption(QStringLiteral("rate"), QStringLiteral("Frames a second offered."), QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Seconds per run."), QStringLiteral("s"), QStringLiteral("20"));
    parser.addOptions({rateOption, secondsOption});
    parser.process(app);
    const int rate = parser.value(rateOption).toInt();
    const int seconds = std::max(2, parser.value(secondsOption).toInt());

    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));

    QThread simThread;
    QObject simContext;
    simContext.moveToThread(&simThread);
    simThread.start();
    HubSim *sim = nullptr;
    QTimer *cycle = nullptr;
    QMetaObject::invokeMethod(&simContext, [&] {
        sim = new HubSim;
        sim->start();
        cycle = new QTimer;
        cycle->setInterval(1000);
    }, Qt::BlockingQueuedConnection);
    SimEventStream *events = SimEventStream::of(*sim);

    MqttJournal journal(data.path() + QStringLiteral("/mqtt"));
    HubSocket socket(sim->hubId(), &journal);
    socket.start(sim->baseUrl(), QStringLiteral("sim-token-owner"), {HubSocket::Stream::Mqtt});

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.loadData(R"(
        import QtQuick
        import Corvel.Design
        import Corvel.HubTabs
        Window {
            property HubMqttTabModel inspector
            property bool shows: false
            width: 900; height: 560; visible: true
            color: CorvelPalette.panel
            // Keeps frames coming in both runs, so that intervals compare like with like.
            Rectangle {
                width: 1; height: 1; color: CorvelPalette.panel
                RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
            }
            Loader {
                anchors.fill: parent
                anchors.margins: 16
                active: shows && inspector !== null
                sourceComponent: Column {
                    spacing: 12
                    LiveStatus {
                        width: parent.width
                        label: inspector.statusLabel
                        isBusy: inspector.statusBusy
                        actionLabel: inspector.statusAction
                    }
                    MqttStream {
                        width: parent.width
                        height: 380
                        stream: inspector.stream
                    }
                }
            }
        })");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());

    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    std::printf("offered %d frames/s for %d s per run (platform %s)\n", rate, seconds,
                qPrintable(QGuiApplication::platformName()));

    const Run idle = measure(window, std::min(seconds, 10), nullptr, nullptr);
    report("idle window (yardstick)", idle, nullptr, seconds);
    reportPhases("idle window", idle);

    HubMqttTabModel model;
    model.setSocket(&socket);
    window->setProperty("inspector", QVariant::fromValue(&model));

    // Traffic: each second another payload size, at the same rate.
    const std::vector<int> sizes{200, 1024, 2048, 4096};
    int next = 0;
    QMetaObject::invokeMethod(cycle, [&] {
        const auto offer = [&, events] {
            events->startMqtt(rate, rate, sizes[size_t(next++ % sizes.size())]);
        };
        QObject::connect(cycle, &QTimer::timeout, cycle, offer);
        offer();
        cycle->start();
    }, Qt::BlockingQueuedConnection);
    QTimer::singleShot(1500, &settle, &QEventLoop::quit);
    settle.exec();
    // What the socket and the model take without a view, for comparison.
    const Run hidden = measure(window, std::min(seconds, 10), &socket, &model);
    report("socket and model, nothing shown", hidden, &idle, std::min(seconds, 10));

    window->setProperty("shows", true);
    if (!model.stream()->rows().isEmpty())
        model.stream()->toggleExpanded(model.stream()->rows().last().id);

    // Its first second on screen, rows being made and laid out for the first time, on its own.
    const Run shown = measure(window, 1, &socket, &model, {}, 0);
    report("inspector just shown, its first second", shown, &idle, 1);

    const Run following = measure(window, seconds, &socket, &model);
    report("inspector following, one row open", following, &idle, seconds);
    reportPhases("following", following);

    model.setFilterValue(QStringLiteral("devices"));
    model.setSearch(QStringLiteral("zzz-matches-nothing"));
    const Run filtered = measure(window, seconds, &socket, &model);
    report("inspector, filter Devices and a search that matches nothing", filtered, &idle, seconds);
    reportPhases("filtered", filtered);

    qint64 offered = 0, skipped = 0;
    QMetaObject::invokeMethod(cycle, [&] {
        cycle->stop();
        events->stopMqtt();
        offered = events->mqttSent();
        skipped = events->mqttSkipped();
    }, Qt::BlockingQueuedConnection);
    // What the simulator left out, like a hub, while more than its bound waited to go out.
    std::printf("simulator         %lld frames offered, %lld skipped for a connection that fell behind\n",
                static_cast<long long>(offered), static_cast<long long>(skipped));
    socket.stop();
    window->setProperty("shows", false);
    window->setProperty("inspector", QVariant());
    passes(40);

    MqttJournal::waitForIdle();
    QMetaObject::invokeMethod(&simContext, [&] {
        delete cycle;
        delete sim;
    }, Qt::BlockingQueuedConnection);
    simThread.quit();
    simThread.wait();
    return 0;
}
