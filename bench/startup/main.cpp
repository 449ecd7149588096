// bench_startup: Corvel's start-up and idle memory beside a bare Qt Quick Controls window, with
// cold and with warm caches.
//
// Run in a private keyring and under a real X server with OpenGL (the renderer users get), on
// one line:
//   tests/connection/with-keyring.sh xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb
//       ./build/bench/startup/bench_startup --corvel ./build/corvel [--pairs 5] [--idle 60]
//
// It starts ten hub simulators on 127.0.0.1, each answering as a hub of its own, and claims each
// with devclaim (the pairing call, then the hub store: "hubs.json" in a data folder of the
// benchmark, the token in the keyring), so that Corvel opens on the page of a claimed hub that
// answers. Then it alternates runs of Corvel and of this program's bare window (a Qt Quick
// Controls ApplicationWindow of Corvel's size with one label, same Qt, same renderer), so both
// see the same load on the machine, first with cold caches and then with warm ones:
//   cold: an empty cache folder (XDG_CACHE_HOME, Mesa's shader cache in it): the first start
//         after an install or a driver update, with no shader, pipeline or render-loop cache;
//   warm: a cache folder of each program's own that earlier starts filled (one start, not
//         timed, fills it before the first pair).
// Each child reports the first frame that shows content: the frame whose scene was synchronized
// while the content was on screen (Corvel: the item named by --content, by default the hub page;
// the bare window: its label), not the window's first, empty pass. It is measured from the
// moment the runner launched the child, with the CPU time and page faults of the process until
// then (these suffer less from other work on the machine than wall time); after `--idle`
// seconds the runner reads the child's resident memory and ends it. Medians of the pairs, their
// spread, and the ratios and differences are printed for cold and warm starts separately.
//
// Corvel's question for the newest hub build (the Software card) goes to a closed port on this
// machine (benchhubs.h), so no start waits on the internet.
//
// The children share the runner's session bus (the keyring's): a desktop session has one, and
// Corvel reads its tokens from the Secret Service on it.
#include "app/firstframereport.h"
#include "benchhubs.h"
#include "hubsim.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <time.h>

namespace {

using firstframe::monotonicNs;

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "median (lowest–highest)" of the runs.
QString spread(const QList<double> &values, int precision = 1)
{
    if (values.isEmpty())
        return QStringLiteral("-");
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("%1 (%2–%3)")
        .arg(median(values), 0, 'f', precision)
        .arg(*low, 0, 'f', precision)
        .arg(*high, 0, 'f', precision);
}

qint64 residentKiBOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The bare window: a Qt Quick Controls application window of Corvel's size and style with one
// label, the content its first frame is waited for.
int runBare(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nimport QtQuick.Controls\n"
                    "ApplicationWindow { width: 1280; height: 820; color: \"#eceef1\"\n"
                    "    Label { objectName: \"content\"; anchors.centerIn: parent; text: \"Bare window\" } }");
    const QList<QObject *> roots = engine.rootObjects();
    auto *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!window)
        return 1;
    firstframe::reportTo(window);
    window->show();
    return app.exec();
}

// Runs the event loop for `ms`: the simulators answer from this thread.
void waitEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Run
{
    double firstFrameMs = -1;
    double cpuMs = -1; // process CPU time at the first frame with content
    double minorFaults = -1;
    double earlierFrames = -1; // frames swapped before it
    double residentMiB = -1;
};

Run runChild(const QString &program, const QStringList &args, const QProcessEnvironment &env, int idleSeconds)
{
    Run run;
    QProcess child;
    QProcessEnvironment e = env;
    e.insert(QStringLiteral("CORVEL_LAUNCH_NS"), QString::number(monotonicNs()));
    child.setProcessEnvironment(e);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(program, args);
    if (!child.waitForStarted(10000))
        return run;
    QByteArray out;
    const qint64 deadline = monotonicNs() + 30'000'000'000LL;
    while (monotonicNs() < deadline && !out.contains("first-frame-ms") && child.state() == QProcess::Running) {
        waitEvents(50);
        out += child.readAllStandardOutput();
    }
    // "first-frame-ms <ms> cpu-ms <ms> minflt <n> majflt <n> frames <n>"
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.value(0) != "first-frame-ms")
            continue;
        for (qsizetype i = 0; i + 1 < words.size(); i += 2) {
            const double value = words[i + 1].toDouble();
            if (words[i] == "first-frame-ms")
                run.firstFrameMs = value;
            else if (words[i] == "cpu-ms")
                run.cpuMs = value;
            else if (words[i] == "minflt")
                run.minorFaults = value;
            else if (words[i] == "frames")
                run.earlierFrames = value;
        }
    }
    if (run.firstFrameMs < 0)
        QTextStream(stderr) << program << ": no frame with content within 30 s\n" << child.readAllStandardError();
    waitEvents(idleSeconds * 1000);
    run.residentMiB = residentKiBOf(child.processId()) / 1024.0;
    child.terminate();
    if (!child.waitForFinished(5000)) {
        child.kill();
        child.waitForFinished(2000);
    }
    return run;
}

// Claims `sim` with devclaim, as a developer does, into the data folder of `env`.
bool claim(const QString &devclaim, const HubSim &sim, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(devclaim, {QStringLiteral("--port"), QString::number(sim.port()), QStringLiteral("--code"),
                       sim.pairingCode(), QStringLiteral("--member"), QStringLiteral("Bench")});
    if (!p.waitForStarted(10000))
        return false;
    const qint64 deadline = monotonicNs() + 30'000'000'000LL;
    while (p.state() == QProcess::Running && monotonicNs() < deadline)
        waitEvents(20);
    if (p.state() != QProcess::NotRunning || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        QTextStream(stderr) << "devclaim: " << p.readAllStandardError();
        return false;
    }
    return true;
}

// The environment of a child whose caches live in `cacheFolder`.
QProcessEnvironment withCaches(QProcessEnvironment env, const QString &cacheFolder)
{
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheFolder);
    env.insert(QStringLiteral("MESA_SHADER_CACHE_DIR"), cacheFolder + QStringLiteral("/mesa_shader_cache"));
    env.remove(QStringLiteral("MESA_SHADER_CACHE_DISABLE"));
    env.remove(QStringLiteral("MESA_GLSL_CACHE_DISABLE"));
    return env;
}

struct Series
{
    QList<Run> corvel, bare;
};

void report(QTextStream &out, const QString &title, const Series &s, int idle)
{
    const auto column = [](const QList<Run> &runs, double Run::*field) {
        QList<double> values;
        for (const Run &r : runs)
            values.append(r.*field);
        return values;
    };
    const auto ratios = [&](double Run::*field) {
        QList<double> values;
        for (qsizetype i = 0; i < s.corvel.size(); ++i)
            values.append(s.bare[i].*field > 0 ? s.corvel[i].*field / (s.bare[i].*field) : 0);
        return values;
    };
    QList<double> memoryDifferences;
    for (qsizetype i = 0; i < s.corvel.size(); ++i)
        memoryDifferences.append(s.corvel[i].residentMiB - s.bare[i].residentMiB);
    const double cf = median(column(s.corvel, &Run::firstFrameMs));
    const double bf = median(column(s.bare, &Run::firstFrameMs));
    const double cm = median(column(s.corvel, &Run::residentMiB));
    const double bm = median(column(s.bare, &Run::residentMiB));
    out << title << ": medians of " << s.corvel.size() << " pairs, (lowest–highest)" << Qt::endl;
    out << "  first frame with content: corvel " << spread(column(s.corvel, &Run::firstFrameMs)) << " ms, bare "
        << spread(column(s.bare, &Run::firstFrameMs)) << " ms; ratio of medians " << (bf > 0 ? cf / bf : 0)
        << ", ratio per pair " << spread(ratios(&Run::firstFrameMs), 2) << Qt::endl;
    out << "  frames swapped before it: corvel " << spread(column(s.corvel, &Run::earlierFrames), 0) << ", bare "
        << spread(column(s.bare, &Run::earlierFrames), 0) << Qt::endl;
    out << "  cpu time to it: corvel " << spread(column(s.corvel, &Run::cpuMs)) << " ms, bare "
        << spread(column(s.bare, &Run::cpuMs)) << " ms; ratio per pair " << spread(ratios(&Run::cpuMs), 2) << Qt::endl;
    out << "  page faults to it: corvel " << spread(column(s.corvel, &Run::minorFaults), 0) << ", bare "
        << spread(column(s.bare, &Run::minorFaults), 0) << Qt::endl;
    out << "  resident after " << idle << " s: corvel " << spread(column(s.corvel, &Run::residentMiB)) << " MiB, bare "
        << spread(column(s.bare, &Run::residentMiB)) << " MiB; difference of medians " << cm - bm << " MiB, per pair "
        << spread(memoryDifferences) << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--bare")
            return runBare(argc, argv);

    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Starts Corvel with ten claimed simulated hubs and a bare Qt Quick Controls window in turns, with cold and "
        "with warm caches. Columns: time from launch to the first frame with content (wall and CPU), frames swapped "
        "before it, page faults, resident memory after --idle seconds; per pair the ratio corvel/bare.\n"
        "Run inside tests/connection/with-keyring.sh (the claims need a keyring)."));
    parser.addHelpOption();
    const QCommandLineOption corvelOption(QStringLiteral("corvel"), QStringLiteral("Path of the corvel executable."),
                                          QStringLiteral("path"));
    const QCommandLineOption devclaimOption(QStringLiteral("devclaim"), QStringLiteral("Path of devclaim."),
                                            QStringLiteral("path"), QStringLiteral(CORVEL_DEVCLAIM));
    const QCommandLineOption pairsOption(QStringLiteral("pairs"), QStringLiteral("Pairs of runs per kind of cache."),
                                         QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption idleOption(QStringLiteral("idle"), QStringLiteral("Seconds before memory is read."),
                                        QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption contentOption(QStringLiteral("content"),
                                           QStringLiteral("Object name of Corvel's item whose first frame counts."),
                                           QStringLiteral("name"), QStringLiteral("hubPage"));
    const QCommandLineOption cachesOption(QStringLiteral("caches"), QStringLiteral("cold, warm or both."),
                                          QStringLiteral("kind"), QStringLiteral("both"));
    parser.addOptions({corvelOption, devclaimOption, pairsOption, idleOption, contentOption, cachesOption});
    parser.process(app);
    QTextStream out(stdout);
    if (!parser.isSet(corvelOption)) {
        out << "--corvel PATH is needed\n";
        return 2;
    }
    keepSourceCheckLocal();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).isEmpty()) {
        out << "No session bus: run inside tests/connection/with-keyring.sh\n";
        return 2;
    }
    const QString kind = parser.value(cachesOption);
    const bool cold = kind == QLatin1String("both") || kind == QLatin1String("cold");
    const bool warm = kind == QLatin1String("both") || kind == QLatin1String("warm");

    QTemporaryDir data;
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), data.filePath(QStringLiteral("config")));

    // Ten hubs, each a simulator answering as a hub of its own, claimed as a developer claims one.
    QList<HubSim *> sims;
    for (int i = 0; i < 10; ++i) {
        HubSim *sim = startBenchHub(i + 1, &app);
        if (!sim) {
            out << "a hub simulator could not start\n";
            return 1;
        }
        sims.append(sim);
        if (!claim(parser.value(devclaimOption), *sim, env)) {
            out << "devclaim could not claim " << sim->hubId() << " (is a keyring running?)\n";
            return 1;
        }
    }

    const auto caches = [&](const QString &name) { return data.filePath(QStringLiteral("cache-") + name); };
    const QString corvel = parser.value(corvelOption);
    const QString self = QCoreApplication::applicationFilePath();
    QProcessEnvironment corvelEnv = env;
    corvelEnv.insert(QStringLiteral("CORVEL_FIRST_FRAME_ITEM"), parser.value(contentOption));
    QProcessEnvironment bareEnv = env;
    bareEnv.insert(QStringLiteral("CORVEL_FIRST_FRAME_ITEM"), QStringLiteral("content"));
    const int pairs = parser.value(pairsOption).toInt();
    const int idle = parser.value(idleOption).toInt();
    int coldRuns = 0;
    // A cache folder nobody used: the first start after an install or a driver update.
    const auto coldCaches = [&] {
        const QString folder = caches(QStringLiteral("cold-%1").arg(++coldRuns));
        QDir().mkpath(folder);
        return folder;
    };
    const auto line = [&](const QString &title, int i, const Run &c, const Run &b) {
        out << title << " pair " << i + 1 << ": corvel " << c.firstFrameMs << " ms (cpu " << c.cpuMs << " ms, "
            << c.earlierFrames << " frames before, " << c.minorFaults << " faults), " << c.residentMiB << " MiB; bare "
            << b.firstFrameMs << " ms (cpu " << b.cpuMs << " ms, " << b.earlierFrames << " frames before, "
            << b.minorFaults << " faults), " << b.residentMiB << " MiB" << Qt::endl;
    };

    // Corvel and the bare window alternate, and cold starts with warm ones, so that all see the
    // same load on the machine.
    const QString corvelCaches = caches(QStringLiteral("warm-corvel"));
    const QString bareCaches = caches(QStringLiteral("warm-bare"));
    if (warm) {
        QDir().mkpath(corvelCaches);
        QDir().mkpath(bareCaches);
        // One start of each fills its caches.
        runChild(corvel, {}, withCaches(corvelEnv, corvelCaches), 1);
        runChild(self, {QStringLiteral("--bare")}, withCaches(bareEnv, bareCaches), 1);
    }
    Series coldSeries, warmSeries;
    for (int i = 0; i < pairs; ++i) {
        if (cold) {
            const Run c = runChild(corvel, {}, withCaches(corvelEnv, coldCaches()), idle);
            const Run b = runChild(self, {QStringLiteral("--bare")}, withCaches(bareEnv, coldCaches()), idle);
            line(QStringLiteral("cold"), i, c, b);
            coldSeries.corvel.append(c);
            coldSeries.bare.append(b);
        }
        if (warm) {
            const Run c = runChild(corvel, {}, withCaches(corvelEnv, corvelCaches), idle);
            const Run b = runChild(self, {QStringLiteral("--bare")}, withCaches(bareEnv, bareCaches), idle);
            line(QStringLiteral("warm"), i, c, b);
            warmSeries.corvel.append(c);
            warmSeries.bare.append(b);
        }
    }
    if (cold)
        report(out, QStringLiteral("cold caches"), coldSeries, idle);
    if (warm)
        report(out, QStringLiteral("warm caches"), warmSeries, idle);
    qDeleteAll(sims);
    return 0;
}
