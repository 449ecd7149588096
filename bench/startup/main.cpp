// bench_startup: Corvel's start-up and idle memory beside a bare Qt Quick window.
//
// Run under a real X server with OpenGL (the renderer users get):
//   xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb \
//       ./build/bench/startup/bench_startup --corvel ./build/corvel [--pairs 5] [--idle 60]
//
// It starts ten hub simulators on 127.0.0.1, saves them as claimed hubs in a data folder of its
// own, then alternates runs of Corvel and of this program's bare window (one full-size
// rectangle, same Qt, same renderer). Each child reports when its first frame was swapped
// (Qt's own frameSwapped), measured from the moment the runner launched it; after `--idle`
// seconds the runner reads the child's resident memory and ends it. Medians of the pairs and
// their ratio and difference are printed.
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

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
    const qint64 launched = qEnvironmentVariable("CORVEL_LAUNCH_NS").toLongLong();
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        static bool once = false;
        if (once)
            return;
        once = true;
        QTextStream(stdout) << "first-frame-ms " << (monotonicNs() - launched) / 1e6 << Qt::endl;
    });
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
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith("first-frame-ms "))
            run.firstFrameMs = line.mid(15).toDouble();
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
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), data.path());

    QList<double> corvelFrames, bareFrames, corvelMem, bareMem;
    const int pairs = parser.value(pairsOption).toInt();
    const int idle = parser.value(idleOption).toInt();
    for (int i = 0; i < pairs; ++i) {
        const Run c = runChild(parser.value(corvelOption), {}, env, idle);
        const Run b = runChild(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare")}, env, idle);
        out << "pair " << i + 1 << ": corvel " << c.firstFrameMs << " ms, " << c.residentMiB << " MiB; bare "
            << b.firstFrameMs << " ms, " << b.residentMiB << " MiB" << Qt::endl;
        corvelFrames.append(c.firstFrameMs);
        bareFrames.append(b.firstFrameMs);
        corvelMem.append(c.residentMiB);
        bareMem.append(b.residentMiB);
    }
    const double cf = median(corvelFrames), bf = median(bareFrames);
    const double cm = median(corvelMem), bm = median(bareMem);
    out << "first frame, median: corvel " << cf << " ms, bare " << bf << " ms, ratio " << (bf > 0 ? cf / bf : 0)
        << " (limit 1.15)" << Qt::endl;
    out << "resident after " << idle << " s, median: corvel " << cm << " MiB, bare " << bm << " MiB, difference "
        << cm - bm << " MiB (limit 30)" << Qt::endl;
    return 0;
}
