#include "design/typeface.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_ShellPlugin)

// Opens the main window as `corvel` does and keeps a screenshot for a person to look at.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void opensAtItsDefaultSize()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerAppFonts();
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.load(QUrl(QStringLiteral("qrc:/Corvel/Shell/Main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->size(), QSize(1280, 820));
        QCOMPARE(window->minimumSize(), QSize(1000, 640));

        const QString dir = qEnvironmentVariable("CORVEL_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        const QImage shot = window->grabWindow();
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(dir + QStringLiteral("/main-window.png")));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
