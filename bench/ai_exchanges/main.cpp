// bench_ai_exchanges: one AI run whose requests hold about 1 MB of text (what people typed, the
// schemas sent, the provider's answers), turned into the console lines the run log shows, then
// shown in a log console in a real window.
//
//   xvfb-run -a env QT_QPA_PLATFORM=xcb bench_ai_exchanges [--kib 1024] [--exchanges 20]
//
// It prints the time to build the lines (the wording and the cut to what a console shows), the
// memory they take next to the text itself, and the time from handing the lines to the console
// to its first frame.
#include "design/typeface.h"
#include "hubai/hubairunsrules.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <malloc.h>

#include "../peakmemory.h"

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)

namespace {

// `count` exchanges whose texts add up to about `kib` KiB, in lines of about 80 characters.
QList<HubAiExchange> exchanges(int kib, int count)
{
    const qsizetype perPart = qsizetype(kib) * 1024 / (count * 2);
    QList<HubAiExchange> out;
    for (int i = 0; i < count; ++i) {
        HubAiExchange e;
        e.seq = i + 1;
        e.at = QStringLiteral("2026-12-10T05:00:%1Z").arg(i % 60, 2, 10, QLatin1Char('0'));
        e.durationMs = 800 + i * 37;
        e.provider = QStringLiteral("anthropic");
        e.modelId = QStringLiteral("claude-sonnet");
        e.ok = i % 5 != 4;
        if (!e.ok)
            e.status = 429;
        e.outputTokens = 120 + i;
        QString text;
        text.reserve(perPart);
        for (int line = 0; text.size() < perPart; ++line)
            text += QStringLiteral("endpoint %1.%2: {\"property\":\"brightness\",\"access\":7,\"min\":0,\"max\":254}\n").arg(i).arg(line);
        HubExchangePart system;
        system.kind = QStringLiteral("system");
        system.label = QStringLiteral("Instructions");
        system.bytes = 6144;
        HubExchangePart sent;
        sent.kind = QStringLiteral("user");
        sent.label = QStringLiteral("Schema");
        sent.text = text;
        sent.bytes = text.size() * 2;
        HubExchangePart received;
        received.kind = QStringLiteral("text");
        received.label = QStringLiteral("Answer");
        received.text = QString(text).replace(QLatin1Char('e'), QLatin1Char('E'));
        e.sent = {system, sent};
        e.received = {received};
        out.append(e);
    }
    return out;
}

qint64 textBytes(const QList<HubAiExchange> &list)
{
    qint64 bytes = 0;
    for (const HubAiExchange &e : list)
        for (const QList<HubExchangePart> *parts : {&e.sent, &e.received})
            for (const HubExchangePart &p : *parts)
                bytes += p.text ? p.text->size() * 2 : 0;
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    registerAppFonts();

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption kibOption(QStringLiteral("kib"), QStringLiteral("Text of the run's requests, in KiB."), QStringLiteral("n"), QStringLiteral("1024"));
    const QCommandLineOption countOption(QStringLiteral("exchanges"), QStringLiteral("Requests of the run."), QStringLiteral("n"), QStringLiteral("20"));
    parser.addOptions({kibOption, countOption});
    parser.process(app);
    const int kib = parser.value(kibOption).toInt();
    const int count = std::max(1, parser.value(countOption).toInt());

    const QList<HubAiExchange> run = exchanges(kib, count);
    const QLocale locale(QStringLiteral("en_GB"));
    const QTimeZone zone("UTC");

    malloc_trim(0);
    const qint64 before = residentKiB();
    QElapsedTimer timer;
    timer.start();
    const QStringList lines = hubairuns::shownLines(hubairuns::exchangeLines(run, locale, zone));
    const double buildMs = double(timer.nsecsElapsed()) / 1e6;
    const qint64 linesKiB = residentKiB() - before;
    std::printf("%d requests, %lld KiB of text as UTF-16, %lld lines\n", count, textBytes(run) / 1024, qlonglong(lines.size()));
    std::printf("build the lines: %.1f ms, they take %lld KiB (%.1f x the text)\n", buildMs, linesKiB,
                double(linesKiB) / std::max<qint64>(1, textBytes(run) / 1024));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.loadData(R"(
        import QtQuick
        import Corvel.Design
        Window {
            property var consoleLines: []
            width: 820; height: 420; visible: true
            color: CorvelPalette.card
            LogConsole {
                x: 16; y: 16; width: parent.width - 32; height: 320
                excerptable: true
                lines: consoleLines
            }
        })");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    // The window is up and idle before the lines arrive.
    QEventLoop settle;
    QObject::connect(window, &QQuickWindow::frameSwapped, &settle, &QEventLoop::quit);
    settle.exec();

    QEventLoop firstFrame;
    QObject::connect(window, &QQuickWindow::frameSwapped, &firstFrame, &QEventLoop::quit);
    timer.restart();
    window->setProperty("consoleLines", QVariant(lines));
    firstFrame.exec();
    std::printf("console's first frame with the lines: %.1f ms (platform %s)\n", double(timer.nsecsElapsed()) / 1e6,
                qPrintable(QGuiApplication::platformName()));
    std::printf("peak resident memory: %lld KiB\n", peakKiB());
    return 0;
}
