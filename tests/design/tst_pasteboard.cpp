/*
 * Checks copyToPasteboard through Qt's clipboard in this process and from a second one. The same
 * executable plays both parts: started with --print-clipboard it prints the clipboard's text and
 * exits, otherwise it runs the tests. The in-process tests copy and read the QMimeData back, while
 * the last one starts the reader and compares its output with the text copied.
 */
#include "design/pasteboard.h"

#include "skipping.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QtTest>

// The copy helper against the system clipboard. Under Xvfb the clipboard is the X server's:
// a second process reads back what this one copied, as any other application would.
class TestPasteboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copiesTextUnchanged_data();
    void copiesTextUnchanged();
    void replacesEverythingElse();
    void anotherApplicationCanPaste();
};

void TestPasteboard::initTestCase()
{
    // On any platform other than xcb there is no X server holding the clipboard, so the tests
    // would not show what the class comment promises.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        skipWholeTest(QStringLiteral("the clipboard test needs an X server (ctest runs it under xvfb-run)"));
}

void TestPasteboard::copiesTextUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringLiteral("VANTORY_API_KEY=abc123");
    QTest::newRow("several lines, no trailing break added")
        << QStringLiteral("VANTORY_HUB_URL=http://10.0.0.5:8420\nVANTORY_API_KEY=k\n\nlast");
    QTest::newRow("markup stays text") << QStringLiteral("<b>bold</b> & <img src=x>");
    QTest::newRow("non-ASCII") << QStringLiteral("Wohnzimmer \u2014 K\u00fcche \u201cHub\u201d");
    // A null QString compares equal to an empty one, so this row passes when "" comes back. The
    // text/plain format must still be offered, though there is nothing in it.
    QTest::newRow("empty") << QString();
}

void TestPasteboard::copiesTextUnchanged()
{
    QFETCH(QString, text);
    QVERIFY(copyToPasteboard(text));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QVERIFY(data->hasFormat(QStringLiteral("text/plain")));
    QCOMPARE(data->text(), text);
}

void TestPasteboard::replacesEverythingElse()
{
    // setMimeData takes ownership of this object, so the test must not delete it.
    auto *before = new QMimeData;
    before->setHtml(QStringLiteral("<p>old</p>"));
    before->setData(QStringLiteral("application/x-corvel-test"), "old");
    QGuiApplication::clipboard()->setMimeData(before);

    QVERIFY(copyToPasteboard(QStringLiteral("new")));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(!data->hasHtml());
    QVERIFY(!data->hasFormat(QStringLiteral("application/x-corvel-test")));
    QCOMPARE(data->text(), QStringLiteral("new"));
}

void TestPasteboard::anotherApplicationCanPaste()
{
    const QString text = QStringLiteral("line one\nline two \u2014 end");
    QVERIFY(copyToPasteboard(text));

    // This test program, started again as a reader, prints the clipboard's text as UTF-8.
    QProcess reader;
    reader.setProgram(QCoreApplication::applicationFilePath());
    reader.setArguments({QStringLiteral("--print-clipboard")});
    reader.start();
    QVERIFY(reader.waitForStarted());
    // Serve the reader's request from this process's event loop while it runs.
    QTRY_COMPARE_WITH_TIMEOUT(reader.state(), QProcess::NotRunning, 10000);
    QCOMPARE(reader.exitCode(), 0);
    // The reader writes no line break of its own, so the output must match exactly.
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()), text);
}

int main(int argc, char **argv)
{
    // This is tested before QTest::qExec sees the arguments, because Qt Test would reject an
    // option it does not know.
    if (argc > 1 && qstrcmp(argv[1], "--print-clipboard") == 0) {
        QGuiApplication app(argc, argv);
        const QString text = QGuiApplication::clipboard()->text();
        fputs(text.toUtf8().constData(), stdout);
        return 0;
    }
    QGuiApplication app(argc, argv);
    TestPasteboard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pasteboard.moc"
