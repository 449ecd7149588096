// bench_log_console: a following log console fed 100,000 lines in bursts of 500 every 20 ms,
// once with an empty query and once with a query, in a real window.
//
//   xvfb-run -a env QT_QPA_PLATFORM=xcb bench_log_console [--lines 100000] [--burst 500] [--every-ms 20]
//
// For each run it prints the time each burst takes: first for the model alone (appending and
// matching the new lines, moving its rows), then with the console showing it (the view's row
// updates and the scroll to the end included), the longest interval between two
// frames, and the memory the console needs beyond the lines themselves: the growth of resident
// memory minus what the same lines cost in a plain list.
#include "design/logconsolemodel.h"
#include "design/typeface.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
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

namespace {

QStringList burst(int first, int count)
{
    QStringList lines;
    lines.reserve(count);
    for (int i = first; i < first + count; ++i) {
        lines.append(QStringLiteral("Dec 16 11:%1:%2 vantory-hub[812]: step %3: fetched package %4 (%5 kB) %6")
                         .arg((i / 6000) % 60, 2, 10, QLatin1Char('0'))
                         .arg((i / 100) % 60, 2, 10, QLatin1Char('0'))
                         .arg(i)
                         .arg(QStringLiteral("libzigbee-%1").arg(i % 977))
                         .arg(i % 4096)
                         .arg(i % 50 == 0 ? QStringLiteral("warning: retry") : QStringLiteral("ok")));
    }
    return lines;
}

// What the lines alone cost in a plain list, in KiB.
qint64 linesAloneKiB(int total, int burstSize)
{
    malloc_trim(0);
    const qint64 before = residentKiB();
    QStringList all;
    for (int first = 0; first < total; first += burstSize)
        all.append(burst(first, burstSize));
    const qint64 cost = residentKiB() - before;
    all.clear();
    all.squeeze();
    malloc_trim(0);
    return cost;
}

struct Figures
{
    std::vector<double> burstMs;
    double longestFrameMs = 0;
    qint64 growthKiB = 0;
    qint64 halfwayGrowthKiB = 0; // after half the lines
};

// With `shown`, the model drives the console in the window; without, it runs alone, which gives
// the model's own share of each burst.
Figures run(QQmlApplicationEngine &engine, const QString &search, int total, int burstSize, int everyMs,
            bool shown)
{
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    auto *model = new LogConsoleModel(window);
    model->setSearch(search);
    if (shown)
        window->setProperty("consoleModel", QVariant::fromValue(model));

    // Let the window settle before measuring.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    malloc_trim(0);
    const qint64 before = residentKiB();

    Figures figures;
    QElapsedTimer clock;
    clock.start();
    qint64 lastFrame = -1;
    auto frames = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastFrame >= 0)
            figures.longestFrameMs = std::max(figures.longestFrameMs, (now - lastFrame) / 1e6);
        lastFrame = now;
    });

    QEventLoop loop;
    int sent = 0;
    QTimer ticker;
    ticker.setInterval(everyMs);
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        const QStringList lines = burst(sent, burstSize);
        QElapsedTimer t;
        t.start();
        model->appendLines(lines);
        figures.burstMs.push_back(t.nsecsElapsed() / 1e6);
        sent += burstSize;
        if (sent == total / 2)
            figures.halfwayGrowthKiB = residentKiB() - before;
        if (sent >= total) {
            ticker.stop();
            QTimer::singleShot(500, &loop, &QEventLoop::quit);
        }
    });
    ticker.start();
    loop.exec();
    QObject::disconnect(frames);
    figures.growthKiB = residentKiB() - before;

    window->setProperty("consoleModel", QVariant());
    delete model;
    return figures;
}

void report(const char *name, Figures f, qint64 linesKiB)
{
    std::sort(f.burstMs.begin(), f.burstMs.end());
    double sum = 0;
    for (double ms : f.burstMs)
        sum += ms;
    const auto at = [&](double q) { return f.burstMs[size_t(q * (f.burstMs.size() - 1))]; };
    std::printf("%-30s bursts %zu: mean %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms; "
                "longest frame interval %.1f ms; memory growth %lld KiB (lines alone %lld KiB, beyond them %lld KiB; "
                "beyond them halfway %lld KiB)\n",
                name, f.burstMs.size(), sum / f.burstMs.size(), at(0.5), at(0.95), f.burstMs.back(),
                f.longestFrameMs, static_cast<long long>(f.growthKiB), static_cast<long long>(linesKiB),
                static_cast<long long>(f.growthKiB - linesKiB),
                static_cast<long long>(f.halfwayGrowthKiB - linesKiB / 2));
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    registerAppFonts();

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption linesOption(QStringLiteral("lines"), QStringLiteral("Lines in all."), QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption burstOption(QStringLiteral("burst"), QStringLiteral("Lines per burst."), QStringLiteral("n"), QStringLiteral("500"));
    const QCommandLineOption everyOption(QStringLiteral("every-ms"), QStringLiteral("Milliseconds between bursts."), QStringLiteral("ms"), QStringLiteral("20"));
    parser.addOptions({linesOption, burstOption, everyOption});
    parser.process(app);
    const int total = parser.value(linesOption).toInt();
    const int burstSize = parser.value(burstOption).toInt();
    const int everyMs = parser.value(everyOption).toInt();

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.loadData(R"(
        import QtQuick
        import Corvel.Design
        Window {
            property LogConsoleModel consoleModel
            width: 820; height: 420; visible: true
            color: CorvelPalette.panel
            LogConsole {
                anchors.fill: parent
                anchors.margins: 10
                excerptable: true
                selectable: true
                model: consoleModel ? consoleModel : placeholder
                LogConsoleModel { id: placeholder }
            }
        })");
    if (engine.rootObjects().isEmpty())
        return 1;

    const qint64 linesKiB = linesAloneKiB(total, burstSize);
    std::printf("%d lines in bursts of %d every %d ms (platform %s)\n", total, burstSize, everyMs,
                qPrintable(QGuiApplication::platformName()));
    report("model alone, empty query", run(engine, QString(), total, burstSize, everyMs, false), linesKiB);
    report("model alone, query \"retry\"", run(engine, QStringLiteral("retry"), total, burstSize, everyMs, false), linesKiB);
    report("console, empty query", run(engine, QString(), total, burstSize, everyMs, true), linesKiB);
    report("console, query \"retry\"", run(engine, QStringLiteral("retry"), total, burstSize, everyMs, true), linesKiB);
    return 0;
}
