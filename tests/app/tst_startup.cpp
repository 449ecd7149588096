// The `corvel` program itself, started as a user starts it: it must put its window on screen
// with the hubs saved in its data folder, on X11 (where it loads the OpenGL driver and the font
// configuration on side threads while the window's types load), twice there (the second start
// skips Qt's OpenGL check, which passed on the first), and without a display server.
#include "hubsim.h"
#include "../shell/shellfixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <time.h>

using namespace Qt::StringLiterals;

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void drawsItsFirstFrame_data();
    void drawsItsFirstFrame();

private:
    void startOnce(QProcessEnvironment env);
};

void TestStartup::drawsItsFirstFrame_data()
{
    QTest::addColumn<QString>("platform");
    QTest::newRow("X11") << u"xcb"_s;
    QTest::newRow("no display server") << u"offscreen"_s;
}

void TestStartup::drawsItsFirstFrame()
{
    QFETCH(QString, platform);
    if (platform == "xcb"_L1 && qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server (the test runs under xvfb-run)");

    HubSim sim;
    QVERIFY(sim.start());
    QTemporaryDir data;
    QVERIFY(QDir().mkpath(data.filePath(u"vantory-corvel"_s)));
    QVERIFY(writeHubsFile(data.filePath(u"vantory-corvel"_s),
                          {savedHub(sim.hubId(), u"Maple House"_s, u"127.0.0.1"_s, sim.port())}));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, platform);
    env.insert(u"XDG_DATA_HOME"_s, data.path());
    env.insert(u"XDG_CONFIG_HOME"_s, data.path());
    env.insert(u"XDG_CACHE_HOME"_s, data.filePath(u"cache"_s));
    // No session bus: the program runs without one (no portal, no Avahi) and starts none.
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + data.filePath(u"no-bus"_s));
    for (const char *choice : {"QT_OPENGL_NO_SANITY_CHECK", "QT_XCB_NO_THREADED_OPENGL", "QSG_RENDER_LOOP"})
        env.remove(QString::fromLatin1(choice));
    // In the sanitizer build the program draws with the GL driver preloaded, as this test does
    // (tests/sanitize/preloadstayshere.cpp).
    if (env.contains(u"CORVEL_SANITIZER_PRELOAD"_s))
        env.insert(u"LD_PRELOAD"_s, env.value(u"CORVEL_SANITIZER_PRELOAD"_s));

    startOnce(env);
    if (QTest::currentTestFailed())
        return;
    // On X11 the first start remembers the driver on which Qt's OpenGL check passed; the second
    // start skips the check and must draw just the same.
    QFile remembered(data.filePath(u"cache/vantory-corvel/render-loop"_s));
    if (platform == "xcb"_L1) {
        QVERIFY(remembered.open(QIODevice::ReadOnly));
        QVERIFY2(remembered.readAll().contains("renderer "), "no driver remembered");
        remembered.close();
        startOnce(env);
    } else {
        QVERIFY(!remembered.exists());
    }
}

void TestStartup::startOnce(QProcessEnvironment env)
{
    // The launch time makes the program report its first frame on its output.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    env.insert(u"CORVEL_LAUNCH_NS"_s, QString::number(qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec));

    QProcess corvel;
    corvel.setProcessEnvironment(env);
    corvel.setProcessChannelMode(QProcess::SeparateChannels);
    corvel.start(QStringLiteral(CORVEL_PROGRAM), {});
    QVERIFY2(corvel.waitForStarted(), qPrintable(corvel.errorString()));
    QByteArray out;
    QTRY_VERIFY2_WITH_TIMEOUT((out += corvel.readAllStandardOutput()).contains("first-frame-ms")
                                  || corvel.state() == QProcess::NotRunning,
                              "no first frame", 60000);
    const QByteArray errors = corvel.readAllStandardError();
    QVERIFY2(out.contains("first-frame-ms"), errors.constData());
    QCOMPARE(corvel.state(), QProcess::Running);
    QVERIFY2(!errors.contains("could not be made"), errors.constData());

    corvel.terminate();
    QVERIFY(corvel.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
