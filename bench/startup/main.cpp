// bench_startup: Corvel's start-up and idle memory beside a bare Qt Quick window.
//
// Run under a real X server with OpenGL (the renderer users get), on one line:
//   xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb
//       ./build/bench/startup/bench_startup --corvel ./build/corvel [--pairs 5] [--idle 60]
//
// It starts ten hub simulators on 127.0.0.1, saves them as claimed hubs in a data folder of its
// own, then alternates runs of Corvel and of this program's bare window (one full-size
// rectangle, same Qt, same renderer), so both see the same load on the machine. Each child
// reports when its first frame was swapped (Qt's own frameSwapped, on the render thread),
// measured from the moment the runner launched it, with the CPU time and page faults of the
// process until then (these suffer less from other work on the machine than wall time); after
// `--idle` seconds the runner reads the child's resident memory and ends it. Medians of the
// pairs, their spread, and the ratios and differences are printed.
//
// Like a desktop session, the children get a session bus: when the environment names none, the
// runner starts a private dbus-daemon for them (without one, every D-Bus client would spawn
// dbus-launch to look for a bus, which no desktop user pays).
#include "app/firstframereport.h"
#include "hubsim.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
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

// The bare window: one rectangle filling a window of Corvel's size.
int runBare(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::white);
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nRectangle { color: \"#eceef1\" }", QUrl());
    view.setContent(QUrl(), &component, component.create());
    view.resize(1280, 820);
    firstframe::reportTo(&view);
    view.show();
    return app.exec();
}

void waitEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Run
{
    double firstFrameMs = -1;
    double cpuMs = -1;    // process CPU time at the first frame
    double minorFaults = -1;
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
    // Waits run the event loop, so the simulators keep answering the child's sweep.
    QByteArray out;
    const qint64 deadline = monotonicNs() + 30'000'000'000LL;
    while (monotonicNs() < deadline && !out.contains("first-frame-ms")) {
        waitEvents(50);
        out += child.readAllStandardOutput();
    }
    // "first-frame-ms <ms> cpu-ms <ms> minflt <n> majflt <n>"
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
        }
    }
    waitEvents(idleSeconds * 1000);
    run.residentMiB = residentKiBOf(child.processId()) / 1024.0;
    child.terminate();
    if (!child.waitForFinished(5000)) {
        child.kill();
        child.waitForFinished(2000);
    }
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--bare")
            return runBare(argc, argv);

    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption corvelOption(QStringLiteral("corvel"), QStringLiteral("Path of the corvel executable."),
                                          QStringLiteral("path"));
    const QCommandLineOption pairsOption(QStringLiteral("pairs"), QStringLiteral("Pairs of runs."),
                                         QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption idleOption(QStringLiteral("idle"), QStringLiteral("Seconds before memory is read."),
                                        QStringLiteral("s"), QStringLiteral("60"));
    parser.addOptions({corvelOption, pairsOption, idleOption});
    parser.process(app);
    QTextStream out(stdout);
    if (!parser.isSet(corvelOption)) {
        out << "--corvel PATH is needed\n";
        return 2;
    }

    // Ten claimed hubs, each a simulator of its own, in a data folder of the benchmark.
    QList<HubSim *> sims;
    QJsonArray hubs;
    for (int i = 0; i < 10; ++i) {
        auto *sim = new HubSim(&app);
        if (!sim->start())
            return 1;
        sims.append(sim);
        hubs.append(QJsonObject{{QStringLiteral("hubID"), sim->hubId() + QString::number(i)},
                                {QStringLiteral("name"), QStringLiteral("Hub %1").arg(i + 1)},
                                {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                {QStringLiteral("port"), sim->port()},
                                {QStringLiteral("memberName"), QStringLiteral("Bench")},
                                {QStringLiteral("createdAt"), QStringLiteral("2026-12-01T09:00:00Z")}});
    }

    QTemporaryDir data;
    QDir().mkpath(data.filePath(QStringLiteral("vantory-corvel")));
    QFile file(data.filePath(QStringLiteral("vantory-corvel/hubs.json")));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QJsonDocument(hubs).toJson());
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess sessionBus;
    if (env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).isEmpty()) {
        sessionBus.start(QStringLiteral("dbus-daemon"),
                         {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QByteArray address;
        if (sessionBus.waitForStarted(5000)) {
            while (!address.contains('\n') && sessionBus.waitForReadyRead(5000))
                address += sessionBus.readAllStandardOutput();
        }
        if (address.trimmed().isEmpty()) {
            out << "dbus-daemon could not give the children a session bus" << Qt::endl;
            return 1;
        }
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address.trimmed()));
    }
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), data.path());

    // Corvel and the bare window alternate, so both see the same load on the machine.
    QList<Run> corvelRuns, bareRuns;
    const int pairs = parser.value(pairsOption).toInt();
    const int idle = parser.value(idleOption).toInt();
    for (int i = 0; i < pairs; ++i) {
        const Run c = runChild(parser.value(corvelOption), {}, env, idle);
        const Run b = runChild(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare")}, env, idle);
        out << "pair " << i + 1 << ": corvel " << c.firstFrameMs << " ms (cpu " << c.cpuMs << " ms, "
            << c.minorFaults << " faults), " << c.residentMiB << " MiB; bare " << b.firstFrameMs << " ms (cpu "
            << b.cpuMs << " ms, " << b.minorFaults << " faults), " << b.residentMiB << " MiB" << Qt::endl;
        corvelRuns.append(c);
        bareRuns.append(b);
    }
    const auto column = [](const QList<Run> &runs, double Run::*field) {
        QList<double> values;
        for (const Run &r : runs)
            values.append(r.*field);
        return values;
    };
    const auto ratios = [&](double Run::*field) {
        QList<double> values;
        for (qsizetype i = 0; i < corvelRuns.size(); ++i)
            values.append(bareRuns[i].*field > 0 ? corvelRuns[i].*field / (bareRuns[i].*field) : 0);
        return values;
    };
    QList<double> memoryDifferences;
    for (qsizetype i = 0; i < corvelRuns.size(); ++i)
        memoryDifferences.append(corvelRuns[i].residentMiB - bareRuns[i].residentMiB);
    const double cf = median(column(corvelRuns, &Run::firstFrameMs));
    const double bf = median(column(bareRuns, &Run::firstFrameMs));
    const double cm = median(column(corvelRuns, &Run::residentMiB));
    const double bm = median(column(bareRuns, &Run::residentMiB));
    out << "medians of " << pairs << " pairs, (lowest–highest)" << Qt::endl;
    out << "first frame: corvel " << spread(column(corvelRuns, &Run::firstFrameMs)) << " ms, bare "
        << spread(column(bareRuns, &Run::firstFrameMs)) << " ms; ratio of medians " << (bf > 0 ? cf / bf : 0)
        << ", ratio per pair " << spread(ratios(&Run::firstFrameMs), 2) << " (limit 1.15)" << Qt::endl;
    out << "cpu time to first frame: corvel " << spread(column(corvelRuns, &Run::cpuMs)) << " ms, bare "
        << spread(column(bareRuns, &Run::cpuMs)) << " ms; ratio per pair " << spread(ratios(&Run::cpuMs), 2)
        << Qt::endl;
    out << "page faults to first frame: corvel " << spread(column(corvelRuns, &Run::minorFaults), 0) << ", bare "
        << spread(column(bareRuns, &Run::minorFaults), 0) << Qt::endl;
    out << "resident after " << idle << " s: corvel " << spread(column(corvelRuns, &Run::residentMiB))
        << " MiB, bare " << spread(column(bareRuns, &Run::residentMiB)) << " MiB; difference of medians " << cm - bm
        << " MiB, per pair " << spread(memoryDifferences) << " (limit 30)" << Qt::endl;
    if (sessionBus.state() != QProcess::NotRunning) {
        sessionBus.terminate();
        sessionBus.waitForFinished(5000);
    }
    return 0;
}
