// bench_hub_page: selecting claimed hubs, one after another, in the main window.
//
// Run in a private keyring and under a real X server with OpenGL, on one line:
//   tests/connection/with-keyring.sh xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb
//       ./build/bench/hub_page/bench_hub_page [--rounds 100] [--hubs 10]
//
// It starts hub simulators on 127.0.0.1, each answering as a hub of its own, claims each as
// devclaim does (the pairing call, then the hub store with the token in the keyring), loads the
// main window as corvel does, and then selects every hub in turn, round after round. For each
// selection it measures:
//   - the time from the selection to the first frame that shows the Overview's figures filled
//     (the frame whose scene was synchronized while the new page's figures were on screen with
//     the hub's version and its device list read);
//   - the frames swapped from the moment the page model held the figures (the last answer they
//     need) up to and including that frame: 1 means the very next frame showed them, 2 that a
//     frame already being drawn when they arrived came first;
//   - the requests every simulator received for it (HTTP requests and stream connections),
//     counted once the page has settled (no load, no probe running, the stream open).
// After each round it prints the medians and the highest values of the round, this process's
// resident memory (and, in brackets, the heap memory in use, which allocator and driver caches
// do not blur), its threads and how many hub sessions are open (one: the selected hub's).
// `--objects` also lists, after each round, the classes whose live QObjects differ in number from
// after the first round: a count that keeps growing names what outlives its page. The figures of
// all rounds end the output. The Software card's question for the newest hub build goes to a
// closed port on this machine (benchhubs.h), so the figures hold no internet round trip.
#include "connection/bonjourbrowser.h"
#include "connection/hubapiclient.h"
#include "connection/hubstore.h"
#include "connection/mqttjournal.h"
#include "design/designobjects.h"
#include "design/typeface.h"
#include "eventstream.h"
#include "hubpage/hubpagemodel.h"
#include "hubpage/hubsessions.h"
#include "benchhubs.h"
#include "hubsim.h"
#include "objectcensus.h"
#include "peakmemory.h"
#include "shell/corvelshellmodel.h"
#include "shell/corvelupdater.h"
#include "shell/feedbackmodel.h"
#include "shell/mainwindowloader.h"
#include "shell/rootcontroller.h"
#include "shell/shellservices.h"
#include "app/firstframereport.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <map>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubTabsPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_InstallPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_WizardPlugin)

namespace {

using firstframe::monotonicNs;

// Runs the event loop until `done` holds or `ms` have passed; whether it holds.
template <typename Done>
bool waitUntil(Done done, int ms)
{
    const qint64 deadline = monotonicNs() + qint64(ms) * 1'000'000;
    while (!done()) {
        if (monotonicNs() > deadline)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Claims `sim` as devclaim does: the pairing call, then the store (token in the keyring).
QCoro::Task<bool> claim(HubStore *store, HubSim *sim)
{
    const auto base = HubAPIClient::makeBaseURL(QStringLiteral("127.0.0.1"), sim->port());
    if (!base)
        co_return false;
    const HubAPIClient client(*base, std::nullopt);
    try {
        const HubInfo info = co_await client.hubInfo();
        const HubPairResponse paired = co_await client.pair(sim->pairingCode(), QStringLiteral("Bench"),
                                                            QStringLiteral("Bench computer"), QUuid::createUuid());
        KnownHub hub;
        hub.hubID = info.hubId;
        hub.name = info.name;
        hub.host = QStringLiteral("127.0.0.1");
        hub.port = sim->port();
        hub.memberName = QStringLiteral("Bench");
        hub.createdAt = QDateTime::currentDateTimeUtc();
        const HubStore::AddOutcome outcome = co_await store->add(hub, paired.token);
        co_return outcome.added && outcome.remembered;
    } catch (const std::exception &e) {
        QTextStream(stderr) << "claim failed: " << e.what() << "\n";
        co_return false;
    }
}

// The first item under `root` (depth first) for which `matches` holds.
template <typename Matches>
QQuickItem *findItem(QQuickItem *root, const Matches &matches)
{
    if (!root || matches(root))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, matches))
            return found;
    }
    return nullptr;
}

// The shown page of hub `hubID`, if any.
QQuickItem *pageOf(QQuickItem *root, const QString &hubID)
{
    return findItem(root, [&](QQuickItem *item) {
        return item->objectName() == QLatin1String("hubPage") && item->property("hubID").toString() == hubID;
    });
}

QQuickItem *figuresOf(QQuickItem *page)
{
    return findItem(page, [](QQuickItem *item) { return item->objectName() == QLatin1String("overviewStats"); });
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double highest(const QList<double> &values)
{
    return values.isEmpty() ? -1 : *std::max_element(values.begin(), values.end());
}

int requestsSoFar(const QList<HubSim *> &sims)
{
    int n = 0;
    for (HubSim *sim : sims)
        n += int(sim->requests().size()) + SimEventStream::of(*sim)->connectionCount();
    return n;
}

// One selection's figures.
struct Selection
{
    double toFrameMs = -1;    // selection → first frame with the figures shown
    double framesAfter = -1;  // frames swapped from the figures' arrival to that frame
    double requests = -1;
    bool settled = false;
};

// Watches the window's frames for one page: which frame first showed its figures.
class FrameWatch : public QObject
{
public:
    explicit FrameWatch(QQuickWindow *window) : m_window(window)
    {
        connect(window, &QQuickWindow::beforeSynchronizing, this, [this] {
            // The main thread waits while the scene is synchronized: items and models are read
            // safely here.
            if (m_page.load() && !m_synced && m_filled && firstframe::isShown(m_figures))
                m_synced = true;
        }, Qt::DirectConnection);
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            if (!m_page.load() || m_shownAt.load() > 0)
                return;
            if (m_filled)
                ++m_framesAfterFilled;
            if (m_synced)
                m_shownAt = monotonicNs();
        }, Qt::DirectConnection);
    }

    // Starts watching for the page of `hubID`; the window's items are looked up from the main
    // thread as they come.
    void watch(const QString &hubID)
    {
        m_hubID = hubID;
        m_page = nullptr;
        m_model = nullptr;
        m_figures = nullptr;
        m_filled = false;
        m_devicesRead = false;
        m_synced = false;
        m_shownAt = 0;
        m_framesAfterFilled = 0;
    }
    // Called from the main thread's event loop: finds the page and follows its model.
    void poll()
    {
        if (m_model)
            return;
        QQuickItem *page = pageOf(m_window->contentItem(), m_hubID);
        if (!page)
            return;
        auto *model = page->property("model").value<HubPageModel *>();
        if (!model)
            return;
        m_model = model;
        connect(model, &HubPageModel::devicesChanged, this, [this] {
            m_devicesRead = true;
            check();
        });
        connect(model, &HubPageModel::overviewChanged, this, &FrameWatch::check);
        m_figures = figuresOf(page);
        m_page = page;
        m_devicesRead = !model->devices().isEmpty();
        check();
    }
    HubPageModel *model() const { return m_model; }
    qint64 shownAt() const { return m_shownAt.load(); }
    int framesAfterFilled() const { return m_framesAfterFilled.load(); }

private:
    void check()
    {
        if (m_filled || !m_model)
            return;
        if (!m_figures)
            m_figures = figuresOf(m_page.load());
        // The figures are filled once the device list was read and the hub's version is known.
        if (m_figures && m_devicesRead && m_model->info())
            m_filled = true;
    }

    QQuickWindow *m_window;
    QString m_hubID;
    QPointer<HubPageModel> m_model;
    std::atomic<QQuickItem *> m_page{nullptr};
    QQuickItem *m_figures = nullptr;
    std::atomic<bool> m_filled{false};
    bool m_devicesRead = false;
    std::atomic<bool> m_synced{false};
    std::atomic<qint64> m_shownAt{0};
    std::atomic<int> m_framesAfterFilled{0};
};

// The heap memory this process has allocated and not freed, in KiB.
double heapInUseKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1024.0;
}

// The classes whose live objects differ in number between `before` and `now`.
void printObjectChanges(QTextStream &out, const std::map<QByteArray, int> &before, const std::map<QByteArray, int> &now)
{
    QStringList changes;
    std::map<QByteArray, int> all = before;
    for (const auto &[name, n] : now)
        all.try_emplace(name, 0);
    for (const auto &[name, ignored] : all) {
        const auto was = before.find(name);
        const auto is = now.find(name);
        const int delta = (is == now.end() ? 0 : is->second) - (was == before.end() ? 0 : was->second);
        if (delta != 0)
            changes.append(QStringLiteral("%1 %2%3").arg(QString::fromLatin1(name), delta > 0 ? u"+"_s : QString()).arg(delta));
    }
    out << "    objects since round 1: " << (changes.isEmpty() ? u"no change"_s : changes.join(u", "_s)) << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    std::optional<ObjectCensus> census;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--objects") == 0)
            census.emplace();
    }
    keepSourceCheckLocal();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Corvel"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Selects claimed simulated hubs in turn in Corvel's main window. Per round: selection to the first frame "
        "showing the Overview's figures (median and highest, ms), frames from the figures' arrival to that frame, "
        "requests per selection, resident memory, threads and open hub sessions.\n"
        "Run inside tests/connection/with-keyring.sh, under xvfb-run with QT_QPA_PLATFORM=xcb."));
    parser.addHelpOption();
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Rounds over all hubs."),
                                          QStringLiteral("n"), QStringLiteral("100"));
    const QCommandLineOption hubsOption(QStringLiteral("hubs"), QStringLiteral("Claimed hubs."), QStringLiteral("n"),
                                        QStringLiteral("10"));
    const QCommandLineOption objectsOption(
        QStringLiteral("objects"),
        QStringLiteral("After each round, list the classes whose live QObjects differ in number from after the first."));
    parser.addOptions({roundsOption, hubsOption, objectsOption});
    parser.process(app);
    QTextStream out(stdout);
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        out << "No session bus: run inside tests/connection/with-keyring.sh\n";
        return 2;
    }
    const int rounds = parser.value(roundsOption).toInt();
    const int hubCount = parser.value(hubsOption).toInt();

    QQuickStyle::setStyle(QStringLiteral("Basic"));
    registerAppFonts();
    QGuiApplication::setFont(Typefaces::font(QFont::Normal, 13));

    QTemporaryDir dir;
    DesignObjects design;
    MqttJournal journal(dir.filePath(QStringLiteral("mqtt")));
    HubStore store(dir.path(), TokenStore(), &journal);

    QList<HubSim *> sims;
    QStringList hubIDs;
    for (int i = 0; i < hubCount; ++i) {
        HubSim *sim = startBenchHub(i + 1, &app);
        if (!sim) {
            out << "a hub simulator could not start\n";
            return 1;
        }
        sims.append(sim);
        bool done = false, claimed = false;
        [](HubStore *store, HubSim *sim, bool *done, bool *claimed) -> QCoro::Task<> {
            *claimed = co_await claim(store, sim);
            *done = true;
        }(&store, sim, &done, &claimed);
        if (!waitUntil([&] { return done; }, 30000) || !claimed) {
            out << "could not claim " << sim->hubId() << " (is a keyring running?)\n";
            return 1;
        }
        hubIDs.append(sim->hubId());
    }

    BonjourBrowser browser;
    CorvelShellModel shell(std::make_unique<QSettings>(dir.filePath(QStringLiteral("corvel.conf")), QSettings::IniFormat));
    CorvelUpdater updater(CorvelUpdater::buildInfo());
    FeedbackModel feedback(nullptr);
    ShellServices services({&store, &browser, nullptr, &feedback, &updater, &journal},
                           RootController::defaultOptions(&journal));
    CorvelShellModel::setShared(&shell);
    CorvelUpdater::setShared(&updater);
    FeedbackModel::setShared(&feedback);
    ShellServices::setShared(&services);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QString error;
    const std::unique_ptr<QQuickWindow> window = MainWindowLoader::load(engine, {}, &error);
    if (!window) {
        out << "The main window could not be made: " << error << "\n";
        return 1;
    }
    window->show();
    auto *root = window->property("root").value<RootController *>();
    if (!root || !waitUntil([&] { return window->isExposed(); }, 10000)) {
        out << "The main window did not come on screen\n";
        return 1;
    }
    HubSessions *sessions = root->hubSessions();

    FrameWatch watch(window.get());
    QList<double> allTimes, allFrames, allRequests;
    std::map<QByteArray, int> objectsAfterFirst;
    out << "round  selection→figures ms (median, highest)  frames after arrival (median, highest)  "
           "requests/selection (median, highest)  resident MiB (heap in use)  threads  sessions"
        << Qt::endl;
    for (int round = 0; round < rounds; ++round) {
        QList<double> times, frames, requests;
        int unsettled = 0;
        for (const QString &hubID : std::as_const(hubIDs)) {
            const int before = requestsSoFar(sims);
            watch.watch(hubID);
            const qint64 selected = monotonicNs();
            root->setSelection(CorvelDestination::hub(hubID));
            const bool shown = waitUntil(
                [&] {
                    watch.poll();
                    return watch.shownAt() > 0;
                },
                20000);
            if (shown) {
                times.append((watch.shownAt() - selected) / 1e6);
                frames.append(watch.framesAfterFilled());
            }
            // Settled: the load and the probe ended and the stream is open.
            const bool settled = waitUntil(
                [&] {
                    HubPageModel *m = watch.model();
                    HubSession *s = m ? m->session() : nullptr;
                    return m && !m->isBusy() && s && s->socket()
                        && s->socket()->stateKind() == HubSocket::StateKind::Live;
                },
                20000);
            if (!settled)
                ++unsettled;
            requests.append(requestsSoFar(sims) - before);
            // The simulators keep every request for tests to read; here only the count matters.
            for (HubSim *sim : std::as_const(sims))
                sim->clearRequests();
        }
        allTimes += times;
        allFrames += frames;
        allRequests += requests;
        out << round + 1 << "  " << median(times) << ", " << highest(times) << "  " << median(frames) << ", "
            << highest(frames) << "  " << median(requests) << ", " << highest(requests) << "  "
            << statusKiB("VmRSS:") / 1024.0 << " (" << heapInUseKiB() / 1024.0 << ")  " << threadCount() << "  "
            << (sessions ? sessions->count() : -1);
        if (times.size() < hubIDs.size())
            out << "  (" << hubIDs.size() - times.size() << " never showed their figures)";
        if (unsettled > 0)
            out << "  (" << unsettled << " did not settle)";
        out << Qt::endl;
        if (census) {
            const std::map<QByteArray, int> now = census->counts();
            if (round == 0)
                objectsAfterFirst = now;
            else
                printObjectChanges(out, objectsAfterFirst, now);
        }
    }
    out << "all rounds: selection→figures " << median(allTimes) << " ms median, " << highest(allTimes)
        << " ms highest; frames after arrival " << median(allFrames) << " median, " << highest(allFrames)
        << " highest (goal ≤ 2); requests per selection " << median(allRequests) << " median, "
        << highest(allRequests) << " highest" << Qt::endl;
    qDeleteAll(sims);
    return 0;
}
