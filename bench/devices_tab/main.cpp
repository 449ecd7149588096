// bench_devices_tab: the devices tab over a simulated hub with 1,000 devices in 60 rooms of 8
// zones, in a real window.
//
//   xvfb-run -a env QT_QPA_PLATFORM=xcb bench_devices_tab [--devices 1000] [--rooms 60] [--zones 8]
//
// It prints: the time from the hub's answer (the simulator taking the devices request) to the
// first frame that shows the list, and from the rows reaching the list to that frame; the frame
// intervals (p50, p95, longest) of a scroll through the whole list beside those of the same
// window redrawn without change for as many frames; the most device rows alive at once; the
// growth of resident memory from the empty tab to the end of the scroll; and how many rows a
// rename changes.
#include "design/typeface.h"
#include "hubsim.h"
#include "hubtabs/hubdevicestabmodel.h"
#include "simfixture.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <malloc.h>

#include "../peakmemory.h"

#include <algorithm>
#include <cstdio>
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

// The intervals between `frames` frames of `window`, each frame asked for by `step` (which
// returns false once it has nothing more to do).
std::vector<double> frameIntervals(QQuickWindow *window, int frames, const std::function<bool()> &step)
{
    std::vector<double> intervals;
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    bool more = true;
    QEventLoop loop;
    auto c = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            intervals.push_back((now - last) / 1e6);
        last = now;
        if (!more || (frames > 0 && int(intervals.size()) >= frames)) {
            loop.quit();
            return;
        }
        more = step();
        window->update();
    });
    window->update();
    loop.exec();
    QObject::disconnect(c);
    return intervals;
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
    parser.addOptions({devicesOption, roomsOption, zonesOption});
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
    const std::vector<double> idle = frameIntervals(window, 300, [] { return true; });
    int mostAlive = 0;
    const std::vector<double> scroll = frameIntervals(window, 0, [&] {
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
    malloc_trim(0);
    const qint64 growth = residentKiB() - before;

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
    std::printf("most device rows alive at once: %d\n", mostAlive);
    std::printf("resident memory growth, empty tab to end of scroll: %lld KiB\n", growth);
    std::printf("rows changed by a rename: %d\n", changedRows);
    return 0;
}
