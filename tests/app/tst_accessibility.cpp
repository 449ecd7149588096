// The app's windows as a screen reader reads them over AT-SPI: the main window with two hubs
// claimed by devclaim from hub simulators (one answering, one stopped; their tokens in a private
// keyring), the answering hub's page on each of its tabs, the set-up picker, and the settings
// and feedback windows. Runs under
// tests/support/accessibility/with-atspi.sh --keyring in an X server.
#include "design/typeface.h"
#include "hubpage/hubpagemodel.h"
#include "hubpage/hubtab.h"
#include "hubsim.h"
#include "shell/sidebarmodel.h"
#include "wizard/wizardmodel.h"
#include "accessibilitywalk.h"
#include "appwindow.h"
#include "settle.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <QQuickStyle>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_InstallPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_WizardPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)

using namespace Qt::StringLiterals;

namespace {

// Claims the simulator with devclaim, as a developer does; the hub lands in the data folder's
// "hubs.json" and its token in the keyring.
bool claim(const HubSim &sim)
{
    QProcess devclaim;
    QSignalSpy finished(&devclaim, &QProcess::finished);
    devclaim.start(QStringLiteral(CORVEL_DEVCLAIM),
                   {u"--port"_s, QString::number(sim.port()), u"--code"_s, sim.pairingCode(), u"--member"_s, u"Ada"_s});
    // The simulator answers from this thread: wait in the event loop.
    if (!finished.wait(30000) || devclaim.exitCode() != 0) {
        qWarning().noquote() << devclaim.readAllStandardError();
        return false;
    }
    return true;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { settleQueuedWork(); }
    void mainWindow();
    void menus();
    void hubPage_data();
    void hubPage();
    void devicesTab();
    void hubSoftwareAndLogs();
    void setUpPicker();
    void hubAiTab();
    void hubPageWiFiCard();
    void secondaryWindows_data();
    void secondaryWindows();

private:
    // The app over the data folder, with both hubs' rows settled.
    bool loadApp(App &app);

    HubSim m_live;
    std::unique_ptr<HubSim> m_gone;
    QString m_folder;
};

void TestAccessibility::initTestCase()
{
    QQuickStyle::setStyle(u"Basic"_s);
    registerAppFonts();
    QVERIFY2(qEnvironmentVariableIntValue("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") == 1,
             "run under tests/support/accessibility/with-atspi.sh");
    m_folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/vantory-corvel"_s;
    m_gone = std::make_unique<HubSim>();
    QVERIFY(m_live.start());
    QVERIFY(m_gone->start());
    QJsonObject cabin = m_gone->hubInfo();
    cabin.insert(u"hubId"_s, u"hub-cabin"_s);
    cabin.insert(u"name"_s, u"Cabin"_s);
    m_gone->setHubInfo(cabin);
    QVERIFY(claim(m_live));
    QVERIFY(claim(*m_gone));
    m_gone.reset(); // its row reads "Offline"
}

bool TestAccessibility::loadApp(App &app)
{
    if (!app.load())
        return false;
    app.window->requestActivate();
    auto *root = app.window->property("root").value<RootController *>();
    SidebarModel *sidebar = root->sidebar();
    const bool settled = QTest::qWaitFor(
        [&] {
            QStringList statuses;
            for (int i = 0; i < sidebar->rowCount(); ++i) {
                const QModelIndex row = sidebar->index(i);
                const bool live = row.data(SidebarModel::HubIDRole).toString() == m_live.hubId();
                if (row.data(SidebarModel::StatusTextRole).toString() != (live ? u"Online"_s : u"Offline"_s))
                    return false;
            }
            return sidebar->rowCount() == 2;
        },
        20000);
    if (!settled) {
        for (int i = 0; i < sidebar->rowCount(); ++i)
            qWarning() << sidebar->index(i).data(SidebarModel::HubIDRole).toString()
                       << sidebar->index(i).data(SidebarModel::StatusTextRole).toString();
    }
    return settled;
}

// The sidebar, the menu bar and the hub's page; each hub row says its status in words, and reads
// as the one focused node once the keyboard is in the sidebar.
void TestAccessibility::mainWindow()
{
    App app(m_folder);
    QVERIFY(loadApp(app));
    QQuickItem *row = itemNamed(app.window->contentItem(), u"hubRow:"_s + m_live.hubId());
    QVERIFY(row);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(row);
    QVERIFY(iface);
    QVERIFY2(iface->text(QAccessible::Name).contains(u"Online"_s), qPrintable(iface->text(QAccessible::Name)));
    CORVEL_VERIFY_ACCESSIBLE(app.window);

    // With the keyboard in the sidebar, the selected row alone reads as focused.
    QVERIFY(QTest::qWaitForWindowActive(app.window));
    for (int i = 0; i < 10 && app.window->activeFocusItem() != row; ++i)
        QTest::keyClick(app.window, Qt::Key_Tab);
    QCOMPARE(app.window->activeFocusItem(), row);
    CORVEL_VERIFY_ACCESSIBLE(app.window);
}

// The menu bar with a menu opened from the keyboard: inside the bar the menus' titles read as
// menu items (never as menu bars), the open menu is named by its title, and its first item that
// can be chosen has the focus at once, also after Right into the next menu.
void TestAccessibility::menus()
{
    App app(m_folder);
    QVERIFY(loadApp(app));
    QQuickWindow *window = app.window;
    QVERIFY(QTest::qWaitForWindowActive(window));
    QObject *corvelMenu = window->findChild<QObject *>(u"corvelMenu"_s);
    QObject *viewMenu = window->findChild<QObject *>(u"viewMenu"_s);
    QVERIFY(corvelMenu && viewMenu);

    const auto expectOpen = [&](const QString &title, const QString &focused) {
        QString error;
        const std::optional<accessibility::Node> tree = accessibility::readTree(&error);
        QVERIFY2(tree, qPrintable(error));
        const accessibility::Node *node = accessibility::windowNode(*tree, window);
        QVERIFY(node);
        const QList<const accessibility::Node *> nodes = node->all();
        QStringList titles;
        for (const accessibility::Node *n : nodes) {
            if (n->role != u"menu bar"_s)
                continue;
            for (const accessibility::Node &c : n->children) {
                QVERIFY2(c.role != u"menu bar"_s, qPrintable(u"a menu bar inside the menu bar: "_s + c.name));
                if (c.role == u"menu item"_s)
                    titles.append(c.name);
            }
        }
        QCOMPARE(titles, QStringList({u"Corvel"_s, u"View"_s, u"Help"_s}));
        QStringList popups;
        QStringList focus;
        for (const accessibility::Node *n : nodes) {
            if (n->role == u"popup menu"_s && n->has(u"showing"_s))
                popups.append(n->name);
            // The item itself (the scopes that hold it may say they have the focus too).
            if (n->has(u"focused"_s) && n->role == u"menu item"_s)
                focus.append(n->role + u" "_s + n->name);
        }
        QCOMPARE(popups, QStringList{title});
        QCOMPARE(focus, QStringList{u"menu item "_s + focused});
    };

    QTest::keyClick(window, Qt::Key_F10);
    QTRY_VERIFY(corvelMenu->property("opened").toBool());
    expectOpen(u"Corvel"_s, u"Settings…"_s);
    if (QTest::currentTestFailed())
        return;
    CORVEL_VERIFY_ACCESSIBLE(window);
    QTest::keyClick(window, Qt::Key_Right);
    QTRY_VERIFY(viewMenu->property("opened").toBool());
    QTRY_VERIFY(!corvelMenu->property("visible").toBool());
    expectOpen(u"View"_s, u"Hide Sidebar"_s);
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!viewMenu->property("visible").toBool());
}

void TestAccessibility::hubPage_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("tabItem");
    QTest::addRow("overview") << int(HubTab::Overview) << u"overviewTab"_s;
    QTest::addRow("devices") << int(HubTab::Devices) << u"devicesTab"_s;
    QTest::addRow("zigbee and MQTT") << int(HubTab::Zigbee) << u"zigbeeMqttTab"_s;
    QTest::addRow("people") << int(HubTab::People) << u"peopleTab"_s;
    QTest::addRow("AI") << int(HubTab::Ai) << u"aiTab"_s;
    // Another hub answers at the address: the missing-hub notice in place of the tab.
    QTest::addRow("missing hub") << -1 << u"missingHubNotice"_s;
}

// The answering hub's page, loaded, on each tab as it stands.
void TestAccessibility::hubPage()
{
    QFETCH(int, tab);
    QFETCH(QString, tabItem);
    App app(m_folder);
    QVERIFY(loadApp(app));
    auto *root = app.window->property("root").value<RootController *>();
    root->setSelection(CorvelDestination::hub(m_live.hubId()));
    QQuickItem *page = nullptr;
    QTRY_VERIFY((page = itemNamed(app.window->contentItem(), u"hubPage"_s))
                && page->property("hubID").toString() == m_live.hubId());
    auto *model = page->property("model").value<HubPageModel *>();
    QVERIFY(model);
    QTRY_VERIFY_WITH_TIMEOUT(model->info() && !model->devices().isEmpty() && !model->isBusy(), 20000);
    const QJsonObject answer = m_live.hubInfo();
    const auto restore = qScopeGuard([&] { m_live.setHubInfo(answer); });
    if (tab < 0) {
        QJsonObject other = answer;
        other.insert(u"hubId"_s, u"hub-somebody-else"_s);
        m_live.setHubInfo(other);
        model->checkAgain();
        QTRY_VERIFY_WITH_TIMEOUT(model->isReplaced(), 20000);
    } else {
        model->setTabValue(tab);
    }
    QTRY_VERIFY(itemNamed(page, tabItem));
    QTRY_VERIFY_WITH_TIMEOUT(!model->isBusy(), 20000);
    CORVEL_VERIFY_ACCESSIBLE(app.window);
}

// The answering hub's AI tab with every card shown: the keys, the jobs' models and thinking, and
// device recognition.
void TestAccessibility::hubAiTab()
{
    App app(m_folder);
    QVERIFY(loadApp(app));
    auto *root = app.window->property("root").value<RootController *>();
    root->setSelection(CorvelDestination::hub(m_live.hubId()));
    QQuickItem *page = nullptr;
    QTRY_VERIFY((page = itemNamed(app.window->contentItem(), u"hubPage"_s)));
    auto *model = page->property("model").value<QObject *>();
    QVERIFY(model);
    QTRY_VERIFY_WITH_TIMEOUT(!model->property("busy").toBool(), 15000);
    model->setProperty("tab", 4); // the AI tab
    QQuickItem *jobs = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((jobs = itemNamed(app.window->contentItem(), u"aiJobsSection"_s)) && jobs->isVisible(), 15000);
    QTRY_VERIFY(itemNamed(app.window->contentItem(), u"recognitionSection"_s)->isVisible());
    CORVEL_VERIFY_ACCESSIBLE(app.window);
}

// The live hub's Devices tab: its devices with their rooms and recognition, its schema library.
void TestAccessibility::devicesTab()
{
    App app(m_folder);
    QVERIFY(loadApp(app));
    auto *root = app.window->property("root").value<RootController *>();
    root->setSelection(CorvelDestination::hub(m_live.hubId()));
    HubPageModel *page = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        QQuickItem *view = itemNamed(app.window->contentItem(), u"hubPage"_s);
        page = view ? view->property("model").value<HubPageModel *>() : nullptr;
        return page && page->hubID() == m_live.hubId();
    }(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy(), 20000);
    page->setTabValue(HubTab::Devices);
    QQuickItem *list = nullptr;
    QTRY_VERIFY((list = itemNamed(app.window->contentItem(), u"deviceList"_s)));
    QTRY_COMPARE(list->property("count").toInt(), 3);
    QTRY_VERIFY(!itemNamed(app.window->contentItem(), u"libraryEmpty"_s)->isVisible());
    CORVEL_VERIFY_ACCESSIBLE(app.window);
}

// The hub's page with its Software card and the "Hub logs" section open: a hub on this computer
// answers with the reader's sentence, the commands and "Refresh", without SSH.
void TestAccessibility::hubSoftwareAndLogs()
{
    App app(m_folder);
    QVERIFY(loadApp(app));
    QQuickItem *card = nullptr;
    QTRY_VERIFY((card = itemNamed(app.window->contentItem(), u"hubUpdateCard"_s)) && card->isVisible());
    QTRY_VERIFY(itemNamed(card, u"updateHub"_s) && itemNamed(card, u"updateHub"_s)->isVisible());
    QQuickItem *logs = itemNamed(app.window->contentItem(), u"hubLogs"_s);
    QVERIFY(logs);
    QQuickItem *header = itemNamed(logs, u"header"_s);
    QVERIFY(header);
    QVERIFY(QMetaObject::invokeMethod(header, "clicked"));
    QTRY_VERIFY(itemNamed(logs, u"logsRefresh"_s) && itemNamed(logs, u"logsRefresh"_s)->isVisible());
    CORVEL_VERIFY_ACCESSIBLE(app.window);
    // Scrolled to the logs: their lines are read too, not only their count.
    auto *scroller = itemNamed(app.window->contentItem(), u"pageScroller"_s);
    QVERIFY(scroller);
    auto *content = scroller->property("contentItem").value<QQuickItem *>();
    QVERIFY(content);
    scroller->setProperty("contentY", std::max<qreal>(0, logs->mapToItem(content, QPointF()).y() - 40));
    QStringList faults;
    QTRY_VERIFY2((faults = accessibility::check(app.window)).isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestAccessibility::setUpPicker()
{
    App app(m_folder);
    QVERIFY(loadApp(app));
    auto *root = app.window->property("root").value<RootController *>();
    root->setSelection(CorvelDestination::setupHub());
    QQuickItem *wizard = nullptr;
    QTRY_VERIFY((wizard = app.window->findChild<QQuickItem *>(u"wizardPage"_s)));
    auto *slot = wizard->property("currentPage").value<QQuickItem *>();
    QVERIFY(slot);
    QTRY_COMPARE(slot->opacity(), 1.0);
    CORVEL_VERIFY_ACCESSIBLE(app.window);
}

// The live hub's Overview with its Wi-Fi networks card, listing and then with the add form open.
void TestAccessibility::hubPageWiFiCard()
{
    App app(m_folder);
    QVERIFY(loadApp(app));
    auto *root = app.window->property("root").value<RootController *>();
    root->setSelection(CorvelDestination::hub(m_live.hubId()));
    QQuickItem *card = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((card = app.window->findChild<QQuickItem *>(u"wifiCard"_s)), 20000);
    QObject *model = card->property("model").value<QObject *>();
    QVERIFY(model);
    QTRY_VERIFY_WITH_TIMEOUT(model->property("listMessage").toString().isEmpty(), 20000);
    CORVEL_VERIFY_ACCESSIBLE(app.window);
    QVERIFY(QMetaObject::invokeMethod(model, "startAdding"));
    QTRY_VERIFY(model->property("isAdding").toBool());
    CORVEL_VERIFY_ACCESSIBLE(app.window);
}

void TestAccessibility::secondaryWindows_data()
{
    QTest::addColumn<QByteArray>("open");
    QTest::addColumn<QString>("window");
    QTest::addRow("settings") << QByteArray("openSettings") << u"settingsWindow"_s;
    QTest::addRow("feedback") << QByteArray("openFeedback") << u"feedbackWindow"_s;
}

void TestAccessibility::secondaryWindows()
{
    QFETCH(QByteArray, open);
    QFETCH(QString, window);
    App app(m_folder);
    QVERIFY(loadApp(app));
    QVERIFY(QMetaObject::invokeMethod(app.window, open.constData()));
    QQuickWindow *shown = nullptr;
    QTRY_VERIFY((shown = shownWindow(window)));
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    CORVEL_VERIFY_ACCESSIBLE(shown);
    shown->close();
    QTRY_VERIFY(!shownWindow(window));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
