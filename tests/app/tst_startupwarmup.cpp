// The plugin libraries the start-up loads ahead of the QML engine, as the modules' qmldir files
// name them; and the main thread's per-thread objects, made before the driver loads.
#include "app/startupwarmup.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantAnimation>
#include <QtTest>

#include <atomic>
#include <thread>

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

using startup::QmlPluginWarmUp;
using namespace Qt::StringLiterals;

class TestStartupWarmUp : public QObject
{
    Q_OBJECT

private slots:
    void pluginFiles_data();
    void pluginFiles();
    void preparedThreadDoesNotWaitForTheLinker_data();
    void preparedThreadDoesNotWaitForTheLinker();
};

void TestStartupWarmUp::pluginFiles_data()
{
    QTest::addColumn<QByteArray>("qmldir");       // of the module Probe.Module
    QTest::addColumn<QStringList>("libraries");   // present beside it
    QTest::addColumn<QStringList>("expected");    // file names found

    QTest::newRow("plugin") << QByteArray("module Probe.Module\nplugin probeplugin\nclassname ProbePlugin\n")
                            << QStringList{u"libprobeplugin.so"_s} << QStringList{u"libprobeplugin.so"_s};
    QTest::newRow("optional plugin") << QByteArray("module Probe.Module\noptional plugin probeplugin\n")
                                     << QStringList{u"libprobeplugin.so"_s} << QStringList{u"libprobeplugin.so"_s};
    QTest::newRow("named but not installed") << QByteArray("plugin probeplugin\n") << QStringList{} << QStringList{};
    QTest::newRow("no plugin line") << QByteArray("module Probe.Module\nclassname ProbePlugin\ntypeinfo plugin.qmltypes\n")
                                    << QStringList{u"libprobeplugin.so"_s} << QStringList{};
    QTest::newRow("word plugin elsewhere") << QByteArray("depends plugin probeplugin\n")
                                           << QStringList{u"libprobeplugin.so"_s} << QStringList{};
    QTest::newRow("no qmldir") << QByteArray() << QStringList{u"libprobeplugin.so"_s} << QStringList{};
}

void TestStartupWarmUp::pluginFiles()
{
    QFETCH(QByteArray, qmldir);
    QFETCH(QStringList, libraries);
    QFETCH(QStringList, expected);

    QTemporaryDir imports;
    const QString folder = imports.filePath(u"Probe/Module"_s);
    QVERIFY(QDir().mkpath(folder));
    if (!qmldir.isNull()) {
        QFile file(folder + u"/qmldir"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(qmldir);
    }
    for (const QString &library : libraries) {
        QFile file(folder + u'/' + library);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    QStringList found;
    for (const QString &path : QmlPluginWarmUp::pluginFiles(imports.path(), {u"Probe.Module"_s, u"Not.Installed"_s}))
        found.append(QFileInfo(path).fileName());
    QCOMPARE(found, expected);
}

namespace {

// What the main thread does while the driver loads: it matches a regular expression (reading the
// hubs' folder) and starts an animation (building the window's content).
void useThreadLocals()
{
    (void)QRegularExpression(u"^hubs-.*\\.json$"_s).match(u"hubs-1.json"_s);
    QVariantAnimation animation;
    animation.setDuration(1000);
    animation.start();
    animation.stop();
}

} // namespace

void TestStartupWarmUp::preparedThreadDoesNotWaitForTheLinker_data()
{
    QTest::addColumn<bool>("prepared");
    QTest::newRow("prepared") << true;
    // The fixture's own check: unprepared, the same work waits for the library to load.
    QTest::newRow("not prepared") << false;
}

void TestStartupWarmUp::preparedThreadDoesNotWaitForTheLinker()
{
    QFETCH(bool, prepared);

    int started[2] = {-1, -1};
    int release[2] = {-1, -1};
    QVERIFY(pipe(started) == 0);
    QVERIFY(pipe(release) == 0);
    qputenv("LINKER_LOCK_FDS", QByteArray::number(started[1]) + ' ' + QByteArray::number(release[0]));

    // A fresh thread stands for the main thread at start.
    QThread worker;
    worker.start();
    QObject onWorker;
    onWorker.moveToThread(&worker);
    if (prepared)
        QMetaObject::invokeMethod(&onWorker, &startup::prepareThreadLocals, Qt::BlockingQueuedConnection);

    // Another thread loads a library, as the warm-up thread loads the driver.
    void *library = nullptr;
    QByteArray loadError;
    std::thread loading([&library, &loadError] {
        library = dlopen(LINKER_LOCK_HOLDER, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            loadError = dlerror();
    });
    // Set on the worker, which may still run after a failed check: the clean-up waits for it.
    std::atomic<bool> done = false;
    bool released = false;
    const auto releaseLock = [&] {
        if (released)
            return;
        released = true;
        const char byte = 1;
        QCOMPARE(write(release[1], &byte, 1), 1);
    };
    const auto cleanUp = qScopeGuard([&] {
        releaseLock();
        if (loading.joinable())
            loading.join();
        if (library)
            dlclose(library);
        worker.quit();
        worker.wait();
        for (int fd : {started[0], started[1], release[0], release[1]})
            close(fd);
        qunsetenv("LINKER_LOCK_FDS");
    });
    pollfd loadStarted{started[0], POLLIN, 0};
    QCOMPARE(poll(&loadStarted, 1, 10000), 1);

    QMetaObject::invokeMethod(&onWorker, [&done] {
        useThreadLocals();
        done = true;
    });
    if (!prepared) {
        QTest::qWait(200);
        QVERIFY(!done);
        releaseLock();
    }
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    releaseLock();
    loading.join();
    QVERIFY2(library, loadError.constData());
}

QTEST_GUILESS_MAIN(TestStartupWarmUp)
#include "tst_startupwarmup.moc"
