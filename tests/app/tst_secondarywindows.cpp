// The Help card, the menu bar, the feedback window (writing, failed, sent) and the settings
// window as `corvel` opens them, sending feedback to a stand-in service on 127.0.0.1. Keeps
// screenshots for a person to look at. With motion on (CORVEL_REDUCE_MOTION=0), pageFade checks
// that a newly routed page fades in.
#include "connection/bonjourbrowser.h"
#include "connection/hubstore.h"
#include "design/motion.h"
#include "design/typeface.h"
#include "platform/avahifake.h"
#include "shell/corvelshellmodel.h"
#include "shell/corvelupdater.h"
#include "shell/feedbackformmodel.h"
#include "shell/feedbackmodel.h"
#include "shell/mainwindowloader.h"
#include "shell/menucardmodel.h"
#include "shell/secondarywindows.h"
#include "shell/shellservices.h"
#include "../shell/fakeupdatebackend.h"
#include "../shell/feedbackstandin.h"
#include "../shell/shellfixture.h"
#include "qmlwarnings.h"
#include "screenshot.h"
#include "settle.h"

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

namespace {

QList<QQuickWindow *> windowsNamed(const QString &name)
{
    QList<QQuickWindow *> found;
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->objectName() == name && w->isVisible())
            found.append(qobject_cast<QQuickWindow *>(w));
    }
    return found;
}

QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

class TestSecondaryWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void helpCardAndMenus();
    void menuBarAfterEscape();
    void feedbackWindow();
    void settingsWindow();
    void pageFade();

private:
    QTemporaryDir m_dir;
    FeedbackServiceStandIn m_service;
    std::unique_ptr<HubStore> m_store;
    std::unique_ptr<BonjourBrowser> m_browser;
    std::unique_ptr<CorvelShellModel> m_shell;
    std::unique_ptr<CorvelUpdater> m_updater;
    std::unique_ptr<FeedbackModel> m_feedback;
    std::unique_ptr<ShellServices> m_services;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_ownedWindow; // goes before the engine
    QQuickWindow *m_window = nullptr;

    // An entry of a menu of the menu bar, once the menu has made its entries.
    QObject *menuEntry(const QString &menu, const QString &entry) const
    {
        QObject *m = m_window->findChild<QObject *>(menu);
        if (!m || !QMetaObject::invokeMethod(m, "populate"))
            return nullptr;
        return m_window->findChild<QObject *>(entry);
    }
};

void TestSecondaryWindows::initTestCase()
{
    QVERIFY(m_service.start());
    writeHubsFile(m_dir.path(), {savedHub(u"hub-maple"_s, u"Maple House"_s, u"127.0.0.1"_s, 9),
                                 savedHub(u"hub-cabin"_s, u"Cabin"_s, u"127.0.0.1"_s, 9)});
    QQuickStyle::setStyle(u"Basic"_s);
    registerAppFonts();
    m_store = std::make_unique<HubStore>(m_dir.path(), TokenStore());
    m_browser = std::make_unique<BonjourBrowser>(std::make_unique<FakeDnsSdSource>());
    m_shell = std::make_unique<CorvelShellModel>(
        std::make_unique<QSettings>(m_dir.filePath(u"corvel.conf"_s), QSettings::IniFormat));
    // A Linux build: no update key, so the settings window says why it does not update itself.
    m_updater = std::make_unique<CorvelUpdater>(CorvelUpdater::buildInfo());
    FeedbackClient::Settings client;
    client.endpoint = m_service.endpoint();
    client.allowPlainHttp = true;
    client.timeout = 2s;
    m_feedback = std::make_unique<FeedbackModel>(nullptr, client);
    RootController::Options options = RootController::defaultOptions(nullptr);
    options.pruneJournals = [](const QStringList &) {};
    options.sweepTiming = {200ms, 50ms, 60s};
    m_services = std::make_unique<ShellServices>(
        RootController::Services{m_store.get(), m_browser.get(), nullptr, m_feedback.get(), m_updater.get()}, options);
    CorvelShellModel::setShared(m_shell.get());
    CorvelUpdater::setShared(m_updater.get());
    FeedbackModel::setShared(m_feedback.get());
    ShellServices::setShared(m_services.get());

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(u"qrc:/"_s);
    QmlWarnings::watch(m_engine.get());
    QString error;
    m_ownedWindow = MainWindowLoader::load(*m_engine, {}, &error);
    m_window = m_ownedWindow.get();
    QVERIFY2(m_window, qPrintable(error));
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestSecondaryWindows::cleanupTestCase()
{
    // The window's controller goes with the window while its status probes may be in flight;
    // their last steps are posted, so they are delivered before the program ends.
    m_ownedWindow.reset();
    settleQueuedWork();
    CORVEL_VERIFY_NO_QML_WARNINGS();
    m_engine.reset();
    settleQueuedWork();
}

// No QML warning while the windows of a test were built, used or closed.
void TestSecondaryWindows::cleanup()
{
    CORVEL_VERIFY_NO_QML_WARNINGS();
}

void TestSecondaryWindows::helpCardAndMenus()
{
    auto *helpRow = m_window->findChild<QQuickItem *>(u"helpRow"_s);
    QVERIFY(helpRow);
    // The card is made when Help is first chosen, not with the window.
    QVERIFY(!m_window->findChild<QQuickItem *>(u"helpCard"_s));

    // Help opens the card above the row, and marks the row selected.
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(helpRow));
    auto *card = m_window->findChild<QQuickItem *>(u"helpCard"_s);
    QVERIFY(card);
    QTRY_VERIFY(card->isVisible());
    QTRY_COMPARE(card->opacity(), 1.0);
    QVERIFY(card->y() + card->height() <= helpRow->mapToItem(card->parentItem(), QPointF(0, 0)).y());
    QVERIFY(helpRow->property("isSelected").toBool());
    QTest::qWait(50);
    QVERIFY(saveScreenshot(m_window, u"help-card"_s));

    // Escape closes it.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!card->isVisible());

    // Hiding the sidebar closes an open card.
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(helpRow));
    QTRY_VERIFY(card->isVisible());
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QTRY_VERIFY(!card->isVisible());
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QTRY_VERIFY(m_shell->isSidebarVisible());

    // The menu bar: a menu's entries are made when it first opens, not with the window.
    QVERIFY(!m_window->findChild<QObject *>(u"sidebarItem"_s));
    QVERIFY(!m_window->findChild<QObject *>(u"legalItem_0"_s));
    // The View item follows the sidebar; a build without an update key cannot check.
    auto *sidebarItem = menuEntry(u"viewMenu"_s, u"sidebarItem"_s);
    auto *updatesItem = menuEntry(u"corvelMenu"_s, u"checkForUpdatesItem"_s);
    QVERIFY(sidebarItem && updatesItem);
    QCOMPARE(sidebarItem->property("text").toString(), u"Hide Sidebar"_s);
    QVERIFY(!updatesItem->property("enabled").toBool());
    QMetaObject::invokeMethod(sidebarItem, "triggered");
    QVERIFY(!m_shell->isSidebarVisible());
    QCOMPARE(sidebarItem->property("text").toString(), u"Show Sidebar"_s);
    QMetaObject::invokeMethod(sidebarItem, "triggered");
    QVERIFY(m_shell->isSidebarVisible());

    auto *helpMenu = m_window->findChild<QObject *>(u"helpMenu"_s);
    QVERIFY(helpMenu);
    QVERIFY(!helpMenu->property("populated").toBool());
    QMetaObject::invokeMethod(helpMenu, "open");
    QTRY_VERIFY(helpMenu->property("opened").toBool());
    QCOMPARE(helpMenu->property("count").toInt(), 4); // feedback, separator, privacy, terms
    const auto entryAt = [helpMenu](int index) {
        QQuickItem *entry = nullptr;
        QMetaObject::invokeMethod(helpMenu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, index));
        return entry ? entry->objectName() : QString();
    };
    QCOMPARE(entryAt(0), u"sendFeedbackItem"_s);
    QCOMPARE(entryAt(2), u"legalItem_0"_s); // the privacy policy
    QTest::qWait(50);
    QVERIFY(saveScreenshot(m_window, u"help-menu"_s));
    QMetaObject::invokeMethod(helpMenu, "close");
    QTRY_VERIFY(!helpMenu->property("visible").toBool());
}

// Escape closes a menu of the menu bar while the pointer rests on its entry; the next click on
// the entry opens the menu again (it is not taken as a click that closes it).
void TestSecondaryWindows::menuBarAfterEscape()
{
    auto *bar = m_window->findChild<QQuickItem *>(u"menuBar"_s);
    QVERIFY(bar);
    QQuickItem *entry = nullptr;
    QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, 1));
    QVERIFY(entry);
    QCOMPARE(entry->property("text").toString(), u"View"_s);
    auto *menu = m_window->findChild<QObject *>(u"viewMenu"_s);
    QVERIFY(menu);

    for (int round = 0; round < 2; ++round) {
        QTest::mouseMove(m_window, centreOf(entry));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(entry));
        QTRY_VERIFY(menu->property("opened").toBool());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());
    }
    // A click on the entry of an open menu still closes it.
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(entry));
    QTRY_VERIFY(menu->property("opened").toBool());
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(entry));
    QTRY_VERIFY(!menu->property("visible").toBool());
    // Away from the bar, the next hover opens nothing.
    QTest::mouseMove(m_window, QPoint(m_window->width() / 2, m_window->height() / 2));
    QTest::qWait(50);
    QVERIFY(!menu->property("visible").toBool());
}

void TestSecondaryWindows::feedbackWindow()
{
    // The card's "Send feedback" closes the card and opens the window.
    auto *helpRow = m_window->findChild<QQuickItem *>(u"helpRow"_s);
    auto *feedbackRow = m_window->findChild<QQuickItem *>(u"feedbackRow"_s);
    QVERIFY(helpRow && feedbackRow);
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(helpRow));
    QTRY_COMPARE(m_window->findChild<QQuickItem *>(u"helpCard"_s)->opacity(), 1.0);
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(feedbackRow));
    QTRY_COMPARE(windowsNamed(u"feedbackWindow"_s).size(), 1);
    QVERIFY(!m_window->findChild<QQuickItem *>(u"helpCard"_s)->isVisible());

    // "Send Feedback…" again: the same window, no second one.
    auto *sendItem = menuEntry(u"helpMenu"_s, u"sendFeedbackItem"_s);
    QVERIFY(sendItem);
    QMetaObject::invokeMethod(sendItem, "triggered");
    QMetaObject::invokeMethod(sendItem, "triggered");
    QCOMPARE(windowsNamed(u"feedbackWindow"_s).size(), 1);

    QQuickWindow *window = windowsNamed(u"feedbackWindow"_s).first();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->width(), 520);
    QCOMPARE(window->title(), u"Send Feedback"_s);
    auto *form = window->property("form").value<FeedbackFormModel *>();
    QVERIFY(form);
    auto *editor = window->findChild<QQuickItem *>(u"messageEditor"_s);
    QVERIFY(editor);
    QTRY_VERIFY(editor->property("isFocused").toBool()); // the editor has the keyboard at once

    // Writing: the text typed reaches the form.
    for (const char c : QByteArray("Pairing stops at the code."))
        QTest::keyClick(window, c);
    QCOMPARE(form->message(), u"Pairing stops at the code."_s);
    form->setRequestsReply(true);
    form->setReplyEmail(u"ana@example"_s);
    QVERIFY(form->showsEmailHint());
    QTest::qWait(50);
    QVERIFY(saveScreenshot(window, u"feedback-writing"_s));

    // Failed: the busy sentence, the draft kept; Ctrl+Return sends.
    form->setReplyEmail(u"ana@example.org"_s);
    m_service.answer(429, "{\"error\":\"busy\"}");
    QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
    QTRY_COMPARE(form->phase(), FeedbackPhase::Failed);
    QCOMPARE(m_service.requests().size(), 1);
    QTest::qWait(50);
    QVERIFY(saveScreenshot(window, u"feedback-failed"_s));

    // Sent: the thank-you, then the window closes by itself.
    m_service.answer(204);
    auto *send = window->findChild<QQuickItem *>(u"sendButton"_s);
    QVERIFY(send && send->isEnabled());
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(send));
    QTRY_COMPARE(form->phase(), FeedbackPhase::Sent);
    QTest::qWait(30);
    QVERIFY(saveScreenshot(window, u"feedback-sent"_s));
    QCOMPARE(m_service.requests().size(), 2);
    QCOMPARE(m_service.requests().last().json().value("replyEmail"_L1).toString(), u"ana@example.org"_s);
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(u"feedbackWindow"_s).isEmpty(), 5000);
    QVERIFY(m_feedback->draft().isEmpty());
}

void TestSecondaryWindows::settingsWindow()
{
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTest::keyClick(m_window, Qt::Key_Comma, Qt::ControlModifier);
    QTRY_COMPARE(windowsNamed(u"settingsWindow"_s).size(), 1);
    QQuickWindow *settings = windowsNamed(u"settingsWindow"_s).first();
    QVERIFY(QTest::qWaitForWindowExposed(settings));
    QCOMPARE(settings->width(), 480);
    auto *unavailable = settings->findChild<QQuickItem *>(u"unavailableCard"_s);
    auto *switches = settings->findChild<QQuickItem *>(u"switchesCard"_s);
    QVERIFY(unavailable && switches);
    QVERIFY(unavailable->isVisible());
    QVERIFY(!switches->isVisible());
    QTest::qWait(50);
    QVERIFY(saveScreenshot(settings, u"settings"_s));

    // Settings… again raises the same window.
    QMetaObject::invokeMethod(m_window, "openSettings");
    QCOMPARE(windowsNamed(u"settingsWindow"_s).size(), 1);

    // A build that updates itself shows its switches and the check row.
    auto owned = std::make_unique<FakeUpdateBackend>();
    owned->lastCheck = QDateTime::currentDateTimeUtc().addSecs(-5 * 60);
    CorvelUpdater selfUpdating({u"key"_s, u"0.1.0"_s, u"1"_s}, std::move(owned));
    settings->setProperty("updater", QVariant::fromValue(&selfUpdating));
    QTRY_VERIFY(switches->isVisible());
    auto *view = settings->findChild<QQuickItem *>(u"settingsView"_s);
    QVERIFY(view);
    QTRY_COMPARE(settings->height(), qRound(view->implicitHeight())); // the window fits its content
    auto *lastChecked = settings->findChild<QQuickItem *>(u"lastChecked"_s);
    QVERIFY(lastChecked);
    QCOMPARE(lastChecked->property("text").toString(), u"Last checked 5 minutes ago"_s);
    QTest::qWait(50);
    QVERIFY(saveScreenshot(settings, u"settings-self-updating"_s));
    settings->close();
    QTRY_VERIFY(windowsNamed(u"settingsWindow"_s).isEmpty());
}

void TestSecondaryWindows::pageFade()
{
    auto *page = m_window->findChild<QQuickItem *>(u"routedPage"_s);
    auto *root = m_window->property("root").value<RootController *>();
    QVERIFY(page && root);
    const CorvelDestination next = root->currentDestination() == CorvelDestination::hub(u"hub-cabin"_s)
        ? CorvelDestination::hub(u"hub-maple"_s) : CorvelDestination::hub(u"hub-cabin"_s);
    root->setSelection(next);
    if (Motion::instance()->reduceMotion()) {
        QCOMPARE(page->opacity(), 1.0); // no animation at all
        return;
    }
    QVERIFY(page->opacity() < 0.5);
    QTRY_COMPARE(page->opacity(), 1.0);
}

QTEST_MAIN(TestSecondaryWindows)
#include "tst_secondarywindows.moc"
