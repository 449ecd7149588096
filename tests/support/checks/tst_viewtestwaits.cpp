// Qt Quick tests that draw in a real X server never wait through Qt Quick Test's
// waitForRendering().
//
// There the window draws on its own render thread, and waitForRendering() (Qt 6.4) records the
// window's frameSwapped into a QSignalSpy connected directly, so the spy is written on the render
// thread while the test thread polls it, and the test thread destroys it as soon as it sees the
// frame: when the render thread is still inside the spy at that moment (which a loaded machine
// makes likelier), the test program crashes on the render thread. Such tests take their
// screenshots through their lab object (saveScreenshot(), which waits for the next frame on the
// test thread: tests/support/screenshot.h). The component tests under tests/design/ run offscreen
// with the software scene graph, which draws on the test thread: they may use it.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

class TestViewTestWaits : public QObject
{
    Q_OBJECT

private slots:
    void noRenderThreadSpyInViewTests();
};

void TestViewTestWaits::noRenderThreadSpyInViewTests()
{
    const QString root = qEnvironmentVariable("CORVEL_TEST_SOURCE_DIR");
    QVERIFY(!root.isEmpty());
    const QDir tests(root + QStringLiteral("/tests"));
    static const QRegularExpression call(QStringLiteral(R"(\bwaitForRendering\s*\()"));
    int seen = 0;
    QStringList offending;
    QDirIterator it(tests.path(), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = tests.relativeFilePath(path);
        if (relative.startsWith(QLatin1String("design/")))
            continue;
        ++seen;
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (call.match(lines.at(i)).hasMatch())
                offending << QStringLiteral("tests/%1:%2").arg(relative).arg(i + 1);
        }
    }
    QVERIFY2(seen > 0, "no Qt Quick test found under tests/");
    QVERIFY2(offending.isEmpty(),
             qPrintable(QStringLiteral("waitForRendering() in a test that may draw on a render thread: ")
                        + offending.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(TestViewTestWaits)
#include "tst_viewtestwaits.moc"
