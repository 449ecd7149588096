// The app's windows as a screen reader reads them over AT-SPI: the main window with two hubs
// claimed by devclaim from hub simulators (one answering, one stopped; their tokens in a private
// keyring), the set-up picker, and the settings and feedback windows. Runs under
// tests/support/accessibility/with-atspi.sh --keyring in an X server.
#include "design/typeface.h"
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
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_InstallPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_WizardPlugin)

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
    void hubSoftwareAndLogs();
    void setUpPicker();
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

// The sidebar, the menu bar and the hub's page; each hub row says its status in words.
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
