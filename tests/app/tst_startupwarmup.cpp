// The plugin libraries the start-up loads ahead of the QML engine, as the modules' qmldir files
// name them.
#include "app/startupwarmup.h"

#include <QTemporaryDir>
#include <QtTest>

using startup::QmlPluginWarmUp;
using namespace Qt::StringLiterals;

class TestStartupWarmUp : public QObject
{
    Q_OBJECT

private slots:
    void pluginFiles_data();
    void pluginFiles();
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

QTEST_GUILESS_MAIN(TestStartupWarmUp)
#include "tst_startupwarmup.moc"
