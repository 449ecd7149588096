// The main window as `corvel` opens it, over a real store, three simulators (online, replaced,
// offline), a scripted announcement of a hub nearby and a settings file of its own. Keeps
// screenshots for a person to look at.
#include "connection/bonjourbrowser.h"
#include "connection/hubstore.h"
#include "design/typeface.h"
#include "hubsim.h"
#include "platform/avahifake.h"
#include "shell/corvelshellmodel.h"
#include "shell/corvelupdater.h"
#include "shell/feedbackmodel.h"
#include "shell/shellservices.h"
#include "../shell/shellfixture.h"
#include "screenshot.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_ShellPlugin)

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void showsHubsLiveAndHidesTheSidebar();
};

void TestMainWindow::showsHubsLiveAndHidesTheSidebar()
{
    HubSim live;
    HubSim other;
    QVERIFY(live.start());
    QVERIFY(other.start());
    quint16 closedPort = 0;
    {
        HubSim gone;
        QVERIFY(gone.start());
        closedPort = gone.port();
    }
    QTemporaryDir dir;
    writeHubsFile(dir.path(), {savedHub(live.hubId(), u"Maple House"_s, u"127.0.0.1"_s, live.port()),
                               savedHub(u"hub-cabin"_s, u"Cabin"_s, u"127.0.0.1"_s, other.port()),
                               savedHub(u"hub-shed"_s, u"Garden shed"_s, u"127.0.0.1"_s, closedPort)});

    QQuickStyle::setStyle(u"Basic"_s);
    registerAppFonts();
    HubStore store(dir.path(), TokenStore());
    auto fake = std::make_unique<FakeDnsSdSource>();
    FakeDnsSdSource *source = fake.get();
    BonjourBrowser browser(std::move(fake));
    CorvelShellModel shell(std::make_unique<QSettings>(dir.filePath(u"corvel.conf"_s), QSettings::IniFormat));
    CorvelUpdater updater(CorvelUpdater::buildInfo());
    FeedbackModel feedback{nullptr};
    RootController::Options options = RootController::defaultOptions(nullptr);
    options.pruneJournals = [](const QStringList &) {};
    options.sweepTiming = {500ms, 50ms, 60s};
    ShellServices services({&store, &browser, nullptr, &feedback, &updater}, options);
    CorvelShellModel::setShared(&shell);
    CorvelUpdater::setShared(&updater);
    FeedbackModel::setShared(&feedback);
    ShellServices::setShared(&services);

    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    engine.load(QUrl(u"qrc:/Corvel/Shell/Main.qml"_s));
    QCOMPARE(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(window->size(), QSize(1280, 820));
    QCOMPARE(window->minimumSize(), QSize(1000, 640));
    auto *root = window->property("root").value<RootController *>();
    QVERIFY(root);
    SidebarModel *sidebar = root->sidebar();
    QCOMPARE(sidebar->rowCount(), 3);
    QCOMPARE(*root->selection(), CorvelDestination::hub(live.hubId()));

    source->announce({announcement(u"Vantory Hub 4F2A"_s, {"id=hub-new", "claimed=0"})});
    QTRY_COMPARE(sidebar->index(0).data(SidebarModel::StatusTextRole).toString(), u"Online"_s);
    QTRY_COMPARE(sidebar->index(1).data(SidebarModel::StatusTextRole).toString(),
                 u"Replaced — a different hub answers here now"_s);
    QTRY_COMPARE(sidebar->index(2).data(SidebarModel::StatusTextRole).toString(), u"Offline"_s);
    QVERIFY(sidebar->showsNearbyCard());
    auto *hubPage = window->findChild<QQuickItem *>(u"hubPage"_s);
    QVERIFY(hubPage);
    QTest::qWait(50); // one frame for the last changes
    saveScreenshot(window, u"main-window"_s);

    // The arrow keys move the selection while the sidebar has focus.
    auto *column = window->findChild<QQuickItem *>(u"sidebar"_s);
    QVERIFY(column);
    column->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Down);
    QCOMPARE(*root->selection(), CorvelDestination::hub(u"hub-cabin"_s));

    // Hiding the sidebar collapses its column and widens the panel's leading margin to 8.
    auto *detail = window->findChild<QQuickItem *>(u"detailPanel"_s);
    QVERIFY(detail);
    QCOMPARE(detail->x(), 232.0);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(!shell.isSidebarVisible());
    QTRY_COMPARE(detail->x(), 8.0);
    QTest::qWait(50);
    saveScreenshot(window, u"sidebar-hidden"_s);
    QCOMPARE(QSettings(dir.filePath(u"corvel.conf"_s), QSettings::IniFormat).value(u"corvel.sidebarVisible"_s).toString(),
             u"false"_s);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
