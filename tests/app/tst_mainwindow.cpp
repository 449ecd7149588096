// The main window as `corvel` opens it, over a real store, three simulators (online, replaced,
// offline), a scripted announcement of a hub nearby and a settings file of its own. Keeps
// screenshots for a person to look at.
#include "connection/bonjourbrowser.h"
#include "refusedport.h"
#include "connection/hubstore.h"
#include "connection/mqttjournal.h"
#include "design/typeface.h"
#include "hubsim.h"
#include "platform/avahifake.h"
#include "provisioning/localnetworkaccess.h"
#include "shell/appquit.h"
#include "shell/corvelshellmodel.h"
#include "shell/corvelupdater.h"
#include "shell/feedbackmodel.h"
#include "shell/mainwindowloader.h"
#include "shell/shellservices.h"
#include "wizard/targetpickermodel.h"
#include "wizard/wizarddonemodel.h"
#include "wizard/wizardmodel.h"
#include "../shell/shellfixture.h"
#include "qmlwarnings.h"
#include "appwindow.h"
#include "screenshot.h"
#include "settle.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_InstallPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_WizardPlugin)

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The visible item under `root`, other than `besides`, whose text is `text` (a tooltip shows in
// the window's overlay, away from the item it belongs to).
QQuickItem *shownText(QQuickItem *root, const QString &text, const QQuickItem *besides)
{
    if (root != besides && root->isVisible() && root->property("text").toString() == text)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = shownText(child, text, besides))
            return found;
    }
    return nullptr;
}

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(u"Basic"_s);
        registerAppFonts();
    }
    // Each test's window goes with its status probes in flight; their last steps are posted.
    void cleanup()
    {
        settleQueuedWork();
        CORVEL_VERIFY_NO_QML_WARNINGS();
    }
    void showsHubsLiveAndHidesTheSidebar();
    void setUpAHubIsAFreshWizardEachTime();
    void localNetworkPageAsksThroughTheController();
    void contentIsMadeBeforeTheWindow();
    void openingPageLeavesItsSectionsToAfterTheFirstFrame();
    void hubRowTooltipShowsTheNameAsPlainText();
    void setUpAHubAgainFromTheDonePage();
    // Runs the application's own event loop: last.
    void quitEndsTheAppAsClosingDoes_data();
    void quitEndsTheAppAsClosingDoes();
};

void TestMainWindow::showsHubsLiveAndHidesTheSidebar()
{
    HubSim live;
    HubSim other;
    QVERIFY(live.start());
    QVERIFY(other.start());
    const RefusedPort refused; // nothing answers there, and no other test's server takes it
    const quint16 closedPort = refused.port();
    QVERIFY(closedPort != 0);
    QTemporaryDir dir;
    writeHubsFile(dir.path(), {savedHub(live.hubId(), u"Maple House"_s, u"127.0.0.1"_s, live.port()),
                               savedHub(u"hub-cabin"_s, u"Cabin"_s, u"127.0.0.1"_s, other.port()),
                               savedHub(u"hub-shed"_s, u"Garden shed"_s, u"127.0.0.1"_s, closedPort)});

    App app(dir);
    QVERIFY(app.load());
    FakeDnsSdSource *source = app.source;
    CorvelShellModel &shell = app.shell;
    QQuickWindow *window = app.window;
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
    QVERIFY(saveScreenshot(window, u"main-window"_s));

    // The arrow keys move the selection while the sidebar has focus.
    auto *column = window->findChild<QQuickItem *>(u"sidebar"_s);
    QVERIFY(column);
    column->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Down);
    QCOMPARE(*root->selection(), CorvelDestination::hub(u"hub-cabin"_s));

    // A right click on a row opens its menu; "Move Up" moves the row up.
    QQuickItem *cabinRow = itemNamed(window->contentItem(), u"hubRow:hub-cabin"_s);
    QVERIFY(cabinRow);
    QTest::mouseClick(window, Qt::RightButton, {}, cabinRow->mapToScene(QPointF(40, cabinRow->height() / 2)).toPoint());
    auto *menu = cabinRow->property("contextMenu").value<QObject *>();
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    QQuickItem *moveUp = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, moveUp), Q_ARG(int, 0));
    QVERIFY(moveUp);
    QCOMPARE(moveUp->property("text").toString(), u"Move Up"_s);
    QMetaObject::invokeMethod(moveUp, "triggered");
    QTRY_COMPARE(sidebar->index(0).data(SidebarModel::HubIDRole).toString(), u"hub-cabin"_s);
    QMetaObject::invokeMethod(menu, "close");
    QTRY_VERIFY(!menu->property("visible").toBool());

    // Hiding the sidebar collapses its column and widens the panel's leading margin to 8.
    auto *detail = window->findChild<QQuickItem *>(u"detailPanel"_s);
    QVERIFY(detail);
    QCOMPARE(detail->x(), 232.0);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(!shell.isSidebarVisible());
    QTRY_COMPARE(detail->x(), 8.0);
    QTest::qWait(50);
    QVERIFY(saveScreenshot(window, u"sidebar-hidden"_s));
    QCOMPARE(QSettings(dir.filePath(u"corvel.conf"_s), QSettings::IniFormat).value(u"corvel.sidebarVisible"_s).toString(),
             u"false"_s);
}

// "Set up a hub" shows the wizard over the app's own browser and store; showing it anew starts
// at the target picker, and the wizard's "Open" selects the saved hub.
void TestMainWindow::setUpAHubIsAFreshWizardEachTime()
{
    QTemporaryDir dir;
    writeHubsFile(dir.path(), {savedHub(u"hub-maple"_s, u"Maple House"_s)});
    qputenv("XDG_DATA_HOME", dir.filePath(u"data"_s).toUtf8()); // no pending records

    App app(dir);
    QVERIFY(app.load());
    FakeDnsSdSource *source = app.source;
    HubStore &store = app.store;
    BonjourBrowser &browser = app.browser;
    QQuickWindow *window = app.window;
    auto *root = window->property("root").value<RootController *>();
    QVERIFY(root);
    source->announce({announcement(u"Maple House"_s, {"id=hub-maple", "claimed=1"}),
                      announcement(u"Vantory Hub 4F2A"_s, {"id=hub-new", "claimed=0"})});

    const auto shownWizard = [&]() -> QQuickItem * {
        return window->findChild<QQuickItem *>(u"wizardPage"_s);
    };
    const auto pickerOf = [](QQuickItem *view) -> TargetPickerModel * {
        auto *slot = view->property("currentPage").value<QQuickItem *>();
        auto *page = slot ? slot->property("page").value<QQuickItem *>() : nullptr;
        return page ? page->property("model").value<TargetPickerModel *>() : nullptr;
    };

    root->setSelection(CorvelDestination::setupHub());
    QTRY_VERIFY(shownWizard());
    QPointer<QQuickItem> first = shownWizard();
    auto *wizard = first->property("wizard").value<WizardModel *>();
    QVERIFY(wizard);
    QCOMPARE(wizard->stageKind(), int(WizardStageKind::ChooseTarget));
    TargetPickerModel *picker = pickerOf(first);
    QVERIFY(picker);
    QCOMPARE(picker->browser(), &browser);
    QCOMPARE(picker->hubStore(), &store);
    QTRY_COMPARE(picker->found()->rowCount(), 2);
    wizard->callbacks()->pickSDCard();
    QCOMPARE(wizard->stageKind(), int(WizardStageKind::SdCard));

    // Another destination, then "Set up a hub" again: a new wizard at the target picker.
    root->setSelection(CorvelDestination::hub(u"hub-maple"_s));
    QTRY_VERIFY(!shownWizard());
    root->setSelection(CorvelDestination::setupHub());
    QTRY_VERIFY(shownWizard());
    QTRY_VERIFY(!first);
    QCOMPARE(shownWizard()->property("wizard").value<WizardModel *>()->stageKind(), int(WizardStageKind::ChooseTarget));

    // "Open" on the saved hub's row hands its id to the shell, which shows that hub.
    picker = pickerOf(shownWizard());
    QVERIFY(picker);
    QTRY_COMPARE(picker->found()->rowCount(), 2);
    const int savedRow = picker->found()->index(0).data(FoundHubsModel::SavedRole).toBool() ? 0 : 1;
    QCOMPARE(picker->found()->index(savedRow).data(FoundHubsModel::IdentityRole).toString(), u"hub-maple"_s);
    picker->open(savedRow);
    QCOMPARE(*root->selection(), CorvelDestination::hub(u"hub-maple"_s));
    QTRY_VERIFY(!shownWizard());
}

// While local-network access is refused, a hub's page is the local-network page: it shows the
// hub's facts, and its request reaches the app's access through the controller.
void TestMainWindow::localNetworkPageAsksThroughTheController()
{
    QTemporaryDir dir;
    writeHubsFile(dir.path(), {savedHub(u"hub-maple"_s, u"Maple House"_s)});
    FakeLocalNetworkAccess access;
    access.setStanding(LocalNetworkAccess::Standing::refused);
    App app(dir, &access);
    QVERIFY(app.load());
    auto *root = app.window->property("root").value<RootController *>();
    QVERIFY(root);
    QCOMPARE(int(root->page()), int(RoutedPage::LocalNetworkHub));
    auto *loader = app.window->findChild<QQuickItem *>(u"routedPage"_s);
    QVERIFY(loader);
    QQuickItem *page = nullptr;
    QTRY_VERIFY((page = loader->property("item").value<QQuickItem *>()));
    QTRY_COMPARE(page->property("hubName").toString(), u"Maple House"_s);
    QVERIFY(QMetaObject::invokeMethod(page, "askRequested"));
    QCOMPARE(access.askCount(), 1);

    // Access turning clear routes the hub's own page.
    access.setStanding(LocalNetworkAccess::Standing::clear);
    QTRY_VERIFY(app.window->findChild<QQuickItem *>(u"hubPage"_s));
}

// The window (which picks the render loop when it is made) comes only after the step between the
// two, and its content, made before it, ends up filling it: routed, with the window's typeface.
void TestMainWindow::contentIsMadeBeforeTheWindow()
{
    QTemporaryDir dir;
    writeHubsFile(dir.path(), {savedHub(u"hub-maple"_s, u"Maple House"_s)});
    App app(dir);
    int windowsBefore = -1;
    QVERIFY(app.load([&] { windowsBefore = int(QGuiApplication::topLevelWindows().size()); }));
    QCOMPARE(windowsBefore, 0);

    auto *content = app.window->findChild<QQuickItem *>(u"mainContent"_s);
    QVERIFY(content);
    QCOMPARE(content->parentItem(), app.window->contentItem());
    QCOMPARE(content->size(), app.window->contentItem()->size());
    app.window->resize(1100, 700);
    QTRY_COMPARE(content->size(), QSizeF(1100, 700));
    auto *root = app.window->property("root").value<RootController *>();
    QVERIFY(root);
    QCOMPARE(int(root->page()), int(RoutedPage::HubDetail));
    auto *hubPage = app.window->findChild<QQuickItem *>(u"hubPage"_s);
    QVERIFY(hubPage);
    QCOMPARE(hubPage->property("hubName").toString(), u"Maple House"_s);
    auto *label = app.window->findChild<QQuickItem *>(u"menuBar"_s);
    QVERIFY(label);
    QCOMPARE(label->property("font").value<QFont>().family(), QString::fromLatin1(Typefaces::family));

    // The first screen imports no styled controls; a tooltip still shows, made by the style.
    auto *toggle = app.window->findChild<QQuickItem *>(u"corvel.sidebarToggle"_s);
    QVERIFY(toggle);
    QTest::mouseMove(app.window, toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
    const QString tip = app.shell.sidebarToggleTooltip();
    QTRY_VERIFY(shownText(app.window->contentItem(), tip, toggle));
}

// The page the window opens on comes with the window, not faded in after it: its header and the
// Overview's figures are in the first frame, and the sections below the figures are made once
// that frame is out, fading in.
void TestMainWindow::openingPageLeavesItsSectionsToAfterTheFirstFrame()
{
    // At an address where nothing answers: a hub answering there under another id (a lab test's
    // simulator on the shared port) would turn the page into the missing-hub notice.
    const RefusedPort refused; // nothing answers there, and no other test's server takes it
    const quint16 closedPort = refused.port();
    QVERIFY(closedPort != 0);
    QTemporaryDir dir;
    writeHubsFile(dir.path(), {savedHub(u"hub-maple"_s, u"Maple House"_s, u"127.0.0.1"_s, closedPort)});
    App app(dir);
    QVERIFY(app.load());

    // Nothing has been drawn yet: the event loop has not run since the window was made.
    auto *routed = app.window->findChild<QQuickItem *>(u"routedPage"_s);
    QVERIFY(routed);
    QCOMPARE(routed->opacity(), 1.0);
    QVERIFY(app.window->findChild<QQuickItem *>(u"hubPage"_s));
    QVERIFY(app.window->findChild<QQuickItem *>(u"headerBand"_s));
    QVERIFY(app.window->findChild<QQuickItem *>(u"overviewStats"_s));
    auto *sections = app.window->findChild<QQuickItem *>(u"overviewSectionsLoader"_s);
    QVERIFY(sections);
    QVERIFY(!app.window->findChild<QQuickItem *>(u"overviewSections"_s));
    QCOMPARE(sections->opacity(), 0.0);

    QTRY_VERIFY(app.window->findChild<QQuickItem *>(u"activitySection"_s));
    QTRY_COMPARE(sections->opacity(), 1.0);
    QCOMPARE(routed->opacity(), 1.0);
}

// A hub's name is text from the hub: its row's tooltip shows it as it is, never as markup.
void TestMainWindow::hubRowTooltipShowsTheNameAsPlainText()
{
    const QString name = u"<b>Loft</b> <img src=\"http://127.0.0.1:9/x.png\">"_s;
    QTemporaryDir dir;
    writeHubsFile(dir.path(), {savedHub(u"hub-loft"_s, name)});
    App app(dir);
    QVERIFY(app.load());

    QQuickItem *row = nullptr;
    QTRY_VERIFY((row = itemNamed(app.window->contentItem(), u"hubRow:hub-loft"_s)));
    QVERIFY(row->property("tooltip").toString().startsWith(name));
    QTest::mouseMove(app.window, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    // The tooltip is made at the first hover; whether it then opens is the controls' own timing.
    QObject *tip = nullptr;
    QTRY_VERIFY((tip = row->property("hubToolTip").value<QObject *>()));
    auto *shown = tip->property("contentItem").value<QQuickItem *>();
    QVERIFY(shown);
    QCOMPARE(shown->property("text").toString(), row->property("tooltip").toString());
    QCOMPARE(shown->property("textFormat").toInt(), int(Qt::PlainText));
}

// On the done page, "Set up a hub" in the sidebar starts a new set-up at the target picker, as it
// does from a hub's page.
void TestMainWindow::setUpAHubAgainFromTheDonePage()
{
    QTemporaryDir dir;
    writeHubsFile(dir.path(), {savedHub(u"hub-maple"_s, u"Maple House"_s)});
    qputenv("XDG_DATA_HOME", dir.filePath(u"data"_s).toUtf8()); // no pending records
    App app(dir);
    QVERIFY(app.load());
    auto *root = app.window->property("root").value<RootController *>();
    QVERIFY(root);
    root->setSelection(CorvelDestination::setupHub());
    QQuickItem *page = nullptr;
    QTRY_VERIFY((page = app.window->findChild<QQuickItem *>(u"wizardPage"_s)));
    auto *wizard = page->property("wizard").value<WizardModel *>();
    QVERIFY(wizard);

    // A hub claimed from the picker: the done page.
    DiscoveredHub announced;
    announced.serviceName = u"Vantory Hub 4F2A"_s;
    announced.host = u"127.0.0.9"_s;
    wizard->callbacks()->claimDiscovered(announced);
    wizard->callbacks()->claimed(savedHub(u"hub-new"_s, u"Loft"_s, u"127.0.0.9"_s));
    QCOMPARE(wizard->stageKind(), int(WizardStageKind::Done));
    QTRY_VERIFY(app.window->findChild<WizardDoneModel *>());

    QQuickItem *row = app.window->findChild<QQuickItem *>(u"setupHubRow"_s);
    QVERIFY(row);
    QTest::mouseClick(app.window, Qt::LeftButton, {}, row->mapToScene(QPointF(40, row->height() / 2)).toPoint());
    QTRY_COMPARE(wizard->stageKind(), int(WizardStageKind::ChooseTarget));
    QCOMPARE(*root->selection(), CorvelDestination::setupHub());
    QTRY_VERIFY([&] {
        auto *slot = page->property("currentPage").value<QQuickItem *>();
        auto *shown = slot ? slot->property("page").value<QQuickItem *>() : nullptr;
        return shown && shown->property("model").value<TargetPickerModel *>();
    }());

    // A set-up under way is kept: a second click on the picker changes nothing.
    QTest::mouseClick(app.window, Qt::LeftButton, {}, row->mapToScene(QPointF(40, row->height() / 2)).toPoint());
    QCOMPARE(wizard->stageKind(), int(WizardStageKind::ChooseTarget));
}

// "Quit Corvel", Ctrl+Q and the session manager's quit (a Quit event to the application) end the
// application's event loop as closing the window does: the window closes, its controller stops
// (the feedback form no longer names the hub on screen), and the MQTT journal's queued frames
// are on disk when the loop has ended.
void TestMainWindow::quitEndsTheAppAsClosingDoes_data()
{
    QTest::addColumn<QString>("way");
    QTest::addRow("menu") << u"menu"_s;
    QTest::addRow("Ctrl+Q") << u"shortcut"_s;
    QTest::addRow("session") << u"session"_s;
}

void TestMainWindow::quitEndsTheAppAsClosingDoes()
{
    QFETCH(QString, way);
    QTemporaryDir dir;
    writeHubsFile(dir.path(), {savedHub(u"hub-maple"_s, u"Maple House"_s, u"127.0.0.1"_s, 9)});
    MqttJournal journal(dir.filePath(u"mqtt"_s));
    App app(dir);
    AppQuit::install(app.engine, [] { MqttJournal::waitForIdle(); });
    QVERIFY(app.load());
    app.window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(app.window));
    QTRY_VERIFY(app.feedback.openHub().has_value()); // the window's controller runs

    HubMqttFrame frame;
    frame.seq = 7;
    frame.at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    frame.topic = u"zigbee2mqtt/lamp"_s;
    frame.channel = u"zigbee"_s;
    frame.direction = u"in"_s;
    frame.payload = u"{\"state\":\"ON\"}"_s;

    QSignalSpy aboutToQuit(qApp, &QCoreApplication::aboutToQuit);
    QTimer::singleShot(0, app.window, [&] {
        journal.append({frame}, u"hub-maple"_s);
        if (way == u"menu"_s) {
            QObject *menu = app.window->findChild<QObject *>(u"corvelMenu"_s);
            QVERIFY(menu && QMetaObject::invokeMethod(menu, "populate"));
            QObject *item = app.window->findChild<QObject *>(u"quitItem"_s);
            QVERIFY(item);
            QMetaObject::invokeMethod(item, "triggered");
        } else if (way == u"shortcut"_s) {
            QTest::keyClick(app.window, Qt::Key_Q, Qt::ControlModifier);
        } else {
            QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
        }
    });
    // A quit that does nothing leaves the loop running: it is ended here, as a failure.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    const int status = QCoreApplication::exec();
    guard.stop();
    // The last window's closing asks for a quit of its own, meant for the loop that has ended.
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    QCOMPARE(status, 0);
    QCOMPARE(aboutToQuit.size(), 1);
    QVERIFY(!app.window->isVisible());
    QVERIFY(!app.feedback.openHub());
    QFile written(journal.filePath(u"hub-maple"_s));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll().contains("zigbee2mqtt/lamp"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
