// bench_devices_tab: the devices tab over a simulated hub with 1,000 devices in 60 rooms of 8
// zones, in a real window.
//
//   xvfb-run -a env QT_QPA_PLATFORM=xcb bench_devices_tab [--devices 1000] [--rooms 60] [--zones 8]
//
// It prints: the time from the hub's answer (the simulator taking the devices request) to the first
// frame that shows the list, and from the rows reaching the list to that frame; the frame intervals
// (p50, p95, longest) of a scroll through the whole list beside those of the same window redrawn
// without change for as many frames; the most device rows alive at once; the growth of resident
// memory from the empty tab to the end of the scroll; and how many rows a rename changes; and, for
// comparison, the intervals of the list moved down by one step and back again, which makes or
// reuses no row, and of the idle window once more after the scroll (with the scroll's p95 against
// both idle windows pooled: the yardstick's own noise). Beside the intervals it shows where the
// frames' time went, for all frames and for the slowest twentieth: the main thread's step (moving
// the list, which makes or reuses the rows coming into view), the main thread until the scene is
// synchronized (the update request, events, polish), the synchronization, rendering and the swap;
// and the processor time per frame of every thread of the process (the software renderer's
// included), which a busy machine changes far less than the intervals.
#include "design/typeface.h"
#include "hubsim.h"
#include "hubtabs/hubdevicestabmodel.h"
#include "simfixture.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include "../peakmemory.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubTabsPlugin)

using namespace Qt::StringLiterals;

namespace {

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &done, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

// The processor time of every thread of the process so far: what frames cost apart from how
// busy the machine is.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The processor time so far of the process's threads by role: the main thread, the render
// thread, the software renderer's workers and the rest, in ms.
struct ThreadTimes
{
    double main = 0, render = 0, raster = 0, other = 0;
};

ThreadTimes threadTimes()
{
    ThreadTimes t;
    const double tick = 1e3 / double(sysconf(_SC_CLK_TCK));
    const QString self = QString::number(getpid());
    for (const QString &tid : QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(u"/proc/self/task/"_s + tid + u"/comm"_s), stat(u"/proc/self/task/"_s + tid + u"/stat"_s);
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        const QByteArray line = stat.readAll();
        // The fields after the parenthesised name: state is the 3rd, utime the 14th, stime the 15th.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            continue;
        const double ms = (fields.at(11).toDouble() + fields.at(12).toDouble()) * tick;
        if (tid == self)
            t.main += ms;
        else if (name.startsWith("QSGRenderThread"))
            t.render += ms;
        else if (name.startsWith("llvmpipe"))
            t.raster += ms;
        else
            t.other += ms;
    }
    return t;
}

// Where one frame's time went, in milliseconds: the main thread's step (moving the list), the
// main thread until the scene is synchronized (the update request's wait, events, polish), the
// synchronization, the render thread's rendering and its swap.
struct FramePhases
{
    double step = 0;
    double toSync = 0;
    double sync = 0;
    double render = 0;
    double swap = 0;
};

struct Frames
{
    std::vector<double> intervals;
    double cpuPerFrame = 0; // the process's processor time (every thread's) per frame, in ms
    ThreadTimes threadsPerFrame; // the same by thread
    std::vector<FramePhases> phases; // phases[i] belongs to the frame that ended intervals[i]
};

// The intervals between `frames` frames of `window`, each frame asked for by `step` (which
// returns false once it has nothing more to do), with each frame's phases.
Frames frameIntervals(QQuickWindow *window, int frames, const std::function<bool()> &step)
{
    Frames out;
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = processCpuMs();
    const ThreadTimes threadsBefore = threadTimes();

    // Time stamps of the frame under way; the render thread's are written while the main
    // thread waits for the synchronization or after it has stepped, under the lock.
    struct Stamps
    {
        qint64 stepStart = -1, stepEnd = -1, animated = -1, beforeSync = -1, afterSync = -1, rendered = -1, swapped = -1;
    };
    std::mutex lock;
    Stamps current;
    std::vector<Stamps> done;
    const auto stamp = [&](qint64 Stamps::*field) {
        const qint64 now = clock.nsecsElapsed();
        std::lock_guard guard(lock);
        current.*field = now;
    };
    QList<QMetaObject::Connection> watches;
    watches << QObject::connect(window, &QQuickWindow::afterAnimating, window, [&] { stamp(&Stamps::animated); }, Qt::DirectConnection)
            << QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [&] { stamp(&Stamps::beforeSync); }, Qt::DirectConnection)
            << QObject::connect(window, &QQuickWindow::afterSynchronizing, window, [&] { stamp(&Stamps::afterSync); }, Qt::DirectConnection)
            << QObject::connect(window, &QQuickWindow::afterRendering, window, [&] { stamp(&Stamps::rendered); }, Qt::DirectConnection)
            // Before the main thread's handler below is queued, so a frame's stamps are complete
            // when it steps again.
            << QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
                   const qint64 now = clock.nsecsElapsed();
                   std::lock_guard guard(lock);
                   current.swapped = now;
                   done.push_back(current);
                   current = {};
               }, Qt::DirectConnection);

    qint64 last = -1;
    bool more = true;
    QEventLoop loop;
    watches << QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            out.intervals.push_back((now - last) / 1e6);
        last = now;
        if (!more || (frames > 0 && int(out.intervals.size()) >= frames)) {
            loop.quit();
            return;
        }
        stamp(&Stamps::stepStart);
        more = step();
        stamp(&Stamps::stepEnd);
        window->update();
    });
    window->update();
    loop.exec();
    for (const auto &c : std::as_const(watches))
        QObject::disconnect(c);
    const double frameCount = double(std::max<std::size_t>(1, out.intervals.size()));
    out.cpuPerFrame = (processCpuMs() - cpuBefore) / frameCount;
    const ThreadTimes threadsAfter = threadTimes();
    out.threadsPerFrame = {(threadsAfter.main - threadsBefore.main) / frameCount, (threadsAfter.render - threadsBefore.render) / frameCount,
                           (threadsAfter.raster - threadsBefore.raster) / frameCount, (threadsAfter.other - threadsBefore.other) / frameCount};

    // done[0] is the frame before the first interval.
    const auto span = [](qint64 from, qint64 to) { return from >= 0 && to >= from ? (to - from) / 1e6 : 0.0; };
    for (std::size_t i = 1; i < done.size() && out.phases.size() < out.intervals.size(); ++i) {
        const Stamps &s = done[i];
        const qint64 mainEnd = s.stepEnd >= 0 ? s.stepEnd : done[i - 1].swapped;
        out.phases.push_back({span(s.stepStart, s.stepEnd), span(mainEnd, s.beforeSync), span(s.beforeSync, s.afterSync),
                              span(s.afterSync, s.rendered), span(s.rendered, s.swapped)});
    }
    return out;
}

// The mean phases of the slowest twentieth of the frames, and of all of them.
void printPhases(const char *label, const Frames &f)
{
    std::vector<std::size_t> order(f.phases.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return f.intervals[a] > f.intervals[b]; });
    const auto mean = [&](std::size_t n) {
        FramePhases m;
        for (std::size_t k = 0; k < n; ++k) {
            const FramePhases &p = f.phases[order[k]];
            m.step += p.step / double(n);
            m.toSync += p.toSync / double(n);
            m.sync += p.sync / double(n);
            m.render += p.render / double(n);
            m.swap += p.swap / double(n);
        }
        return m;
    };
    const std::size_t slowest = std::max<std::size_t>(1, order.size() / 20);
    for (const auto &[which, m] : {std::pair{"all frames", mean(order.size())}, std::pair{"slowest 5%", mean(slowest)}})
        std::printf("  %-12s %-11s step %5.2f, to sync %5.2f, sync %5.2f, render %5.2f, swap %5.2f ms\n", label, which, m.step,
                    m.toSync, m.sync, m.render, m.swap);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(u"Basic"_s);
    registerAppFonts();

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption devicesOption(u"devices"_s, u"Devices on the hub."_s, u"N"_s, u"1000"_s);
    const QCommandLineOption roomsOption(u"rooms"_s, u"Rooms on the hub."_s, u"N"_s, u"60"_s);
    const QCommandLineOption zonesOption(u"zones"_s, u"Zones the rooms are in."_s, u"N"_s, u"8"_s);
    const QCommandLineOption framesOption(u"frames"_s, u"Write every frame's interval and phases to FILE (CSV)."_s, u"FILE"_s);
    parser.addOptions({devicesOption, roomsOption, zonesOption, framesOption});
    parser.process(app);
    const int deviceCount = parser.value(devicesOption).toInt();

    HubSim sim;
    sim.loadDefaultFixture();
    SimFixture::setDeviceCount(sim, deviceCount);
    SimFixture::setRoomCount(sim, parser.value(roomsOption).toInt(), parser.value(zonesOption).toInt());
    if (!sim.start()) {
        std::fprintf(stderr, "The simulator could not listen.\n");
        return 1;
    }
    KnownHub hub;
    hub.hubID = sim.hubId();
    hub.name = u"Maple House"_s;
    hub.host = sim.address().toString();
    hub.port = sim.port();
    HubSession session(hub, HubAPIClient(sim.baseUrl(), u"sim-token-owner"_s), {});

    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    engine.loadData(R"(
        import Corvel.Design
        import Corvel.HubTabs
        import QtQuick
        import QtQuick.Window
        Window {
            width: 900
            height: 900
            visible: true
            color: CorvelPalette.panel
            property alias tab: tab
            HubDevicesTab {
                id: tab
                x: 20
                y: 20
                width: 860
                page: null
            }
        }
    )");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    auto *tabItem = window->property("tab").value<QQuickItem *>();
    auto *tab = tabItem->property("devicesModel").value<HubDevicesTabModel *>();
    auto *list = tabItem->findChild<QQuickItem *>(u"deviceList"_s);
    spin(500);
    malloc_trim(0);
    const qint64 before = residentKiB();

    // The load: from the simulator taking the request to the first frame with the rows.
    QElapsedTimer clock;
    clock.start();
    qint64 asked = -1, rowsIn = -1, shown = -1;
    QObject::connect(&sim, &HubSim::requestReceived, &sim, [&](const SimRequest &r) {
        if (r.path == u"api/v1/devices" && asked < 0)
            asked = clock.nsecsElapsed();
    });
    QObject::connect(tab->deviceRows(), &QAbstractItemModel::rowsInserted, tab, [&] {
        if (rowsIn < 0)
            rowsIn = clock.nsecsElapsed();
    });
    auto firstFrame = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (rowsIn >= 0 && shown < 0)
            shown = clock.nsecsElapsed();
    });
    tab->setSession(&session);
    if (!waitFor([&] { return shown >= 0 && !tab->roomMenu().isEmpty() && tab->schemaRows()->count() > 0; })) {
        std::fprintf(stderr, "The tab did not load.\n");
        return 1;
    }
    QObject::disconnect(firstFrame);
    spin(500);

    // Frames of the idle window, then of a scroll through the whole list.
    const Frames idleFrames = frameIntervals(window, 300, [] { return true; });
    const std::vector<double> &idle = idleFrames.intervals;
    // The list moved down and back by one step, as many frames: the rows on screen stay the
    // same, so this is what moving the list costs without making or reusing a row.
    bool down = true;
    const Frames jiggleFrames = frameIntervals(window, 300, [&] {
        list->setProperty("contentY", down ? 40.0 : 0.0);
        down = !down;
        return true;
    });
    list->setProperty("contentY", 0.0);
    int mostAlive = 0;
    const Frames scrollFrames = frameIntervals(window, 0, [&] {
        const qreal end = list->property("contentHeight").toReal() - list->height();
        const qreal y = list->property("contentY").toReal();
        int alive = 0;
        for (QQuickItem *child : list->property("contentItem").value<QQuickItem *>()->childItems())
            alive += child->objectName().isEmpty() && child->isVisible() ? 1 : 0;
        mostAlive = std::max(mostAlive, alive);
        if (y >= end)
            return false;
        list->setProperty("contentY", std::min(end, y + 40));
        return true;
    });
    const std::vector<double> &scroll = scrollFrames.intervals;
    malloc_trim(0);
    const qint64 growth = residentKiB() - before;
    // The idle window once more, after the scroll: how far two measurements of the same yardstick
    // apart differ on this machine, and the scroll against both of them pooled.
    const Frames idleAgainFrames = frameIntervals(window, 300, [] { return true; });
    std::vector<double> idlePooled = idle;
    idlePooled.insert(idlePooled.end(), idleAgainFrames.intervals.begin(), idleAgainFrames.intervals.end());

    // A rename changes one row.
    int changedRows = 0;
    QObject::connect(tab->deviceRows(), &QAbstractItemModel::dataChanged, tab,
                     [&](const QModelIndex &from, const QModelIndex &to) { changedRows += to.row() - from.row() + 1; });
    const QString renamed = tab->lists().devices.at(deviceCount / 2).id;
    tab->startRename(renamed);
    tab->setDeviceNameDraft(u"Renamed device"_s);
    tab->saveRename();
    waitFor([&] { return !tab->deviceEditBusy(); });

    std::printf("devices %d, rooms %d, zones %d\n", deviceCount, parser.value(roomsOption).toInt(), parser.value(zonesOption).toInt());
    std::printf("answer to first frame with the list: %.1f ms (rows in the list to that frame: %.1f ms)\n", (shown - asked) / 1e6,
                (shown - rowsIn) / 1e6);
    std::printf("scroll through the list: %zu frames, interval p50 %.1f ms, p95 %.1f ms, longest %.1f ms\n", scroll.size(),
                percentile(scroll, 0.5), percentile(scroll, 0.95), *std::max_element(scroll.begin(), scroll.end()));
    std::printf("idle window:             %zu frames, interval p50 %.1f ms, p95 %.1f ms, longest %.1f ms\n", idle.size(),
                percentile(idle, 0.5), percentile(idle, 0.95), *std::max_element(idle.begin(), idle.end()));
    std::printf("scroll p95 / idle p95: %.2f\n", percentile(scroll, 0.95) / percentile(idle, 0.95));
    std::printf("idle window again after the scroll: %zu frames, interval p50 %.1f ms, p95 %.1f ms (%.2f of the first idle p95); "
                "scroll p95 / both idle windows' p95: %.2f\n",
                idleAgainFrames.intervals.size(), percentile(idleAgainFrames.intervals, 0.5), percentile(idleAgainFrames.intervals, 0.95),
                percentile(idleAgainFrames.intervals, 0.95) / percentile(idle, 0.95), percentile(scroll, 0.95) / percentile(idlePooled, 0.95));
    std::printf("list moved by a step and back, no row made: %zu frames, interval p50 %.1f ms, p95 %.1f ms (%.2f of the idle p95)\n",
                jiggleFrames.intervals.size(), percentile(jiggleFrames.intervals, 0.5), percentile(jiggleFrames.intervals, 0.95),
                percentile(jiggleFrames.intervals, 0.95) / percentile(idle, 0.95));
    std::printf("processor time per frame, every thread: scroll %.2f ms, idle window %.2f ms\n", scrollFrames.cpuPerFrame,
                idleFrames.cpuPerFrame);
    for (const auto &[label, t] : {std::pair{"scroll", scrollFrames.threadsPerFrame}, std::pair{"idle window", idleFrames.threadsPerFrame}})
        std::printf("  %-12s main thread %.2f, render thread %.2f, software rasterizer %.2f, other %.2f ms\n", label, t.main, t.render,
                    t.raster, t.other);
    std::printf("where the frames' time went (means):\n");
    printPhases("scroll", scrollFrames);
    printPhases("moved back", jiggleFrames);
    printPhases("idle window", idleFrames);
    if (parser.isSet(framesOption)) {
        QFile csv(parser.value(framesOption));
        if (csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            csv.write("phase,interval,step,to_sync,sync,render,swap\n");
            for (const auto &[label, f] : {std::pair{"idle", &idleFrames}, std::pair{"moved", &jiggleFrames}, std::pair{"scroll", &scrollFrames},
                                       std::pair{"idle_again", &idleAgainFrames}})
                for (std::size_t i = 0; i < f->phases.size(); ++i) {
                    const FramePhases &p = f->phases[i];
                    csv.write(QStringLiteral("%1,%2,%3,%4,%5,%6,%7\n")
                                  .arg(QLatin1StringView(label))
                                  .arg(f->intervals[i], 0, 'f', 3)
                                  .arg(p.step, 0, 'f', 3)
                                  .arg(p.toSync, 0, 'f', 3)
                                  .arg(p.sync, 0, 'f', 3)
                                  .arg(p.render, 0, 'f', 3)
                                  .arg(p.swap, 0, 'f', 3)
                                  .toUtf8());
                }
        }
    }
    std::printf("most device rows alive at once: %d\n", mostAlive);
    std::printf("resident memory growth, empty tab to end of scroll: %lld KiB\n", growth);
    std::printf("rows changed by a rename: %d\n", changedRows);
    return 0;
}
