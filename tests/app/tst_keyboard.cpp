// The app driven with the keyboard alone, as `corvel` opens it: from the first Tab into the
// sidebar, through a hub's row menu (a hub moved down), the menu bar, Help and the feedback
// window, the settings window and the set-up wizard; every window closed by a key. Each step
// checks where the keyboard focus lands. `smallScreen` runs on a screen of 960 × 600 (a
// 1440 × 900 screen at 1.5×): the windows fit it and scroll. `focusRings` keeps screenshots of
// focused controls for a person to look at (focus-*-<appearance>.png).
#include "design/typeface.h"
#include "shell/sidebarmodel.h"
#include "wizard/wizardmodel.h"
#include "accessibilitywalk.h"
#include "appwindow.h"
#include "screenshot.h"
#include "settle.h"
#include "../shell/shellfixture.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QScreen>

#include <cmath>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_InstallPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_WizardPlugin)

using namespace Qt::StringLiterals;

namespace {

// The accessible name of the item with the keyboard focus in `window`.
QString focusedName(QQuickWindow *window)
{
    QQuickItem *item = window->activeFocusItem();
    QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
}

QString focusedObjectName(QQuickWindow *window)
{
    QQuickItem *item = window->activeFocusItem();
    return item ? item->objectName() : QString();
}

// Types `text` key by key.
void type(QWindow *window, const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The contrast ratio of two opaque colours as drawn (1 to 21).
double contrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Presses Tab until the focus is on the item named `objectName` (at most `limit` presses).
bool tabTo(QQuickWindow *window, const QString &objectName, int limit = 30)
{
    for (int i = 0; i < limit; ++i) {
        if (focusedObjectName(window) == objectName)
            return true;
        QTest::keyClick(window, Qt::Key_Tab);
    }
    return focusedObjectName(window) == objectName;
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sidebarAndRowMenu();
    void menuBar();
    void menuHighlight();
    void helpAndFeedback();
    void settingsWindow();
    void setUpWizard();
    void smallScreen();
    void focusRings();

private:
    bool load(App &app);
    QTemporaryDir m_dir;
};

void TestKeyboard::initTestCase()
{
    QQuickStyle::setStyle(u"Basic"_s);
    registerAppFonts();
    qputenv("XDG_DATA_HOME", m_dir.filePath(u"data"_s).toUtf8());
}

void TestKeyboard::init()
{
    QVERIFY(writeHubsFile(m_dir.path(), {savedHub(u"hub-maple"_s, u"Maple House"_s, u"127.0.0.1"_s, 9),
                                         savedHub(u"hub-cabin"_s, u"Cabin"_s, u"127.0.0.1"_s, 9)}));
}

// A test that failed half-way leaves no window behind for the next.
void TestKeyboard::cleanup()
{
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->objectName() == u"feedbackWindow"_s || w->objectName() == u"settingsWindow"_s)
            w->close();
    }
    settleQueuedWork();
}

bool TestKeyboard::load(App &app)
{
    if (!app.load())
        return false;
    app.window->requestActivate();
    return QTest::qWaitForWindowActive(app.window);
}

// Tab reaches the sidebar on the selected hub's row, where Return and Space keep the focus ring;
// Down moves to the next hub; the row's menu
// opens with Shift+F10 and with the Menu key, moves the hub, and hands the focus back to it.
void TestKeyboard::sidebarAndRowMenu()
{
    App app(m_dir);
    QVERIFY(load(app));
    QQuickWindow *window = app.window;
    auto *root = window->property("root").value<RootController *>();
    SidebarModel *sidebar = root->sidebar();

    QVERIFY2(tabTo(window, u"hubRow:hub-maple"_s), qPrintable(accessibility::describeFocus(window)));
    QVERIFY(focusedName(window).startsWith(u"Maple House, "_s));
    // Return and Space on the focused row choose it and keep its ring.
    QQuickItem *ring = itemNamed(itemNamed(window->contentItem(), u"hubRow:hub-maple"_s), u"keyboardFocusRing"_s);
    QVERIFY(ring && ring->isVisible());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        QTest::keyClick(window, key);
        QCOMPARE(focusedObjectName(window), u"hubRow:hub-maple"_s);
        QVERIFY2(ring->isVisible(), key == Qt::Key_Return ? "Return" : "Space");
    }
    QTest::keyClick(window, Qt::Key_Down);
    QCOMPARE(*root->selection(), CorvelDestination::hub(u"hub-cabin"_s));
    QCOMPARE(focusedObjectName(window), u"hubRow:hub-cabin"_s);

    // Shift+F10: the menu, "Move Up" highlighted; Return moves Cabin up.
    QTest::keyClick(window, Qt::Key_F10, Qt::ShiftModifier);
    QQuickItem *row = itemNamed(window->contentItem(), u"hubRow:hub-cabin"_s);
    auto *menu = row->property("contextMenu").value<QObject *>();
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(sidebar->index(0).data(SidebarModel::HubIDRole).toString(), u"hub-cabin"_s);
    QTRY_VERIFY(!menu->property("visible").toBool());
    QTRY_COMPARE(focusedObjectName(window), u"hubRow:hub-cabin"_s);

    // The Menu key: "Move Up" is disabled now, so Down then Return moves Cabin down again.
    QTest::keyClick(window, Qt::Key_Menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(sidebar->index(0).data(SidebarModel::HubIDRole).toString(), u"hub-maple"_s);
    QTRY_COMPARE(focusedObjectName(window), u"hubRow:hub-cabin"_s);

    // Escape closes the menu without a move.
    QTest::keyClick(window, Qt::Key_Menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());
    QCOMPARE(sidebar->index(0).data(SidebarModel::HubIDRole).toString(), u"hub-maple"_s);
    QTRY_COMPARE(focusedObjectName(window), u"hubRow:hub-cabin"_s);
}

// F10 opens the first menu on its first item that can be chosen ("Check for Updates…" is off in
// a build without an update key), which has the focus; Right moves to the next menu, again on its
// first item; Alt+H opens Help; Escape closes the menu and the focus is where it was.
void TestKeyboard::menuBar()
{
    App app(m_dir);
    QVERIFY(load(app));
    QQuickWindow *window = app.window;
    QVERIFY(tabTo(window, u"hubRow:hub-maple"_s));
    QObject *corvelMenu = window->findChild<QObject *>(u"corvelMenu"_s);
    QObject *viewMenu = window->findChild<QObject *>(u"viewMenu"_s);
    QObject *helpMenu = window->findChild<QObject *>(u"helpMenu"_s);
    QVERIFY(corvelMenu && viewMenu && helpMenu);

    QTest::keyClick(window, Qt::Key_F10);
    QTRY_VERIFY(corvelMenu->property("opened").toBool());
    QCOMPARE(corvelMenu->property("currentIndex").toInt(), 1);
    QTRY_COMPARE(focusedObjectName(window), u"settingsItem"_s);
    QTest::keyClick(window, Qt::Key_Right);
    QTRY_VERIFY(viewMenu->property("opened").toBool());
    QTRY_VERIFY(!corvelMenu->property("visible").toBool());
    QTRY_COMPARE(viewMenu->property("currentIndex").toInt(), 0);
    QTRY_COMPARE(focusedObjectName(window), u"sidebarItem"_s);
    QTest::keyClick(window, Qt::Key_Left);
    QTRY_VERIFY(corvelMenu->property("opened").toBool());
    QTRY_COMPARE(focusedObjectName(window), u"settingsItem"_s);
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!corvelMenu->property("visible").toBool());
    QTRY_COMPARE(focusedObjectName(window), u"hubRow:hub-maple"_s);

    QTest::keyClick(window, Qt::Key_H, Qt::AltModifier);
    QTRY_VERIFY(helpMenu->property("opened").toBool());
    QTRY_COMPARE(focusedObjectName(window), u"sendFeedbackItem"_s);
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!helpMenu->property("visible").toBool());
    QTRY_COMPARE(focusedObjectName(window), u"hubRow:hub-maple"_s);
}

// The keyboard's highlight in a menu, as drawn: against the menu around it, 3:1 or more at every
// side of the highlighted item (a fill alone barely shows). Measured on the window's picture,
// in the appearance of the run.
void TestKeyboard::menuHighlight()
{
    App app(m_dir);
    QVERIFY(load(app));
    QQuickWindow *window = app.window;
    QVERIFY(tabTo(window, u"hubRow:hub-maple"_s));
    QObject *corvelMenu = window->findChild<QObject *>(u"corvelMenu"_s);
    QVERIFY(corvelMenu);
    QTest::keyClick(window, Qt::Key_F10);
    QTRY_VERIFY(corvelMenu->property("opened").toBool());
    QQuickItem *item = nullptr;
    QTRY_VERIFY((item = window->activeFocusItem()) && item->objectName() == u"settingsItem"_s);
    const QImage shot = grabScreenshot(window, u"menu-highlight"_s);
    QVERIFY(!shot.isNull());
    const qreal dpr = shot.devicePixelRatio();
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const auto at = [&](qreal x, qreal y) { return shot.pixelColor(QPoint(int(x * dpr), int(y * dpr))); };
    // The menu around the item: its padding, left of the item.
    const QColor around = at(r.left() - 3, r.center().y());
    struct Side { const char *name; QPointF inside; };
    const Side sides[] = {{"left", {r.left() + 1, r.center().y()}},
                          {"right", {r.right() - 2, r.center().y()}},
                          {"top", {r.center().x(), r.top() + 1}},
                          {"bottom", {r.center().x(), r.bottom() - 2}}};
    for (const Side &side : sides) {
        const QColor mark = at(side.inside.x(), side.inside.y());
        const double ratio = contrastRatio(mark, around);
        QVERIFY2(ratio >= 3.0, qPrintable(u"the highlight's %1 side: %2 against %3, %4:1"_s.arg(
            QLatin1String(side.name), mark.name(), around.name()).arg(ratio, 0, 'f', 2)));
    }
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!corvelMenu->property("visible").toBool());
}

// Help at the foot of the sidebar opens its card from the keyboard, "Send feedback" opens the
// feedback window on its message; Tab leaves the message (Ctrl+Tab types a tab), Escape closes
// the window.
void TestKeyboard::helpAndFeedback()
{
    App app(m_dir);
    QVERIFY(load(app));
    QQuickWindow *window = app.window;
    QVERIFY2(tabTo(window, u"helpRow"_s), qPrintable(accessibility::describeFocus(window)));
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(focusedObjectName(window), u"feedbackRow"_s);
    QTest::keyClick(window, Qt::Key_Down);
    QCOMPARE(focusedObjectName(window), u"legalRow_0"_s);
    QTest::keyClick(window, Qt::Key_Up);
    QCOMPARE(focusedObjectName(window), u"feedbackRow"_s);
    QTest::keyClick(window, Qt::Key_Return);

    QQuickWindow *feedback = nullptr;
    QTRY_VERIFY((feedback = shownWindow(u"feedbackWindow"_s)));
    QVERIFY(QTest::qWaitForWindowActive(feedback));
    QTRY_COMPARE(focusedObjectName(feedback), u"input"_s); // the message editor
    type(feedback, u"Lights"_s);
    QTest::keyClick(feedback, Qt::Key_Tab, Qt::ControlModifier);
    type(feedback, u"on"_s);
    auto *editor = feedback->findChild<QQuickItem *>(u"messageEditor"_s);
    QVERIFY(editor);
    QCOMPARE(editor->property("text").toString(), u"Lights\ton"_s);
    QTest::keyClick(feedback, Qt::Key_Tab);
    QCOMPARE(editor->property("text").toString(), u"Lights\ton"_s);
    QVERIFY2(!editor->property("isFocused").toBool(), qPrintable(accessibility::describeFocus(feedback)));

    QTest::keyClick(feedback, Qt::Key_Escape);
    QTRY_VERIFY(!shownWindow(u"feedbackWindow"_s));

    // Back in the main window (no window manager here activates it), Help has the focus: the
    // card closed while it held it.
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTRY_COMPARE(focusedObjectName(window), u"helpRow"_s);
    QVERIFY(!window->findChild<QQuickItem *>(u"helpCard"_s)->isVisible());
}

// Ctrl+, opens the settings window; Ctrl+W closes it, and so does Escape.
void TestKeyboard::settingsWindow()
{
    App app(m_dir);
    QVERIFY(load(app));
    for (const QKeySequence &close : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)}) {
        // No window manager here gives the main window the keyboard back when one closes.
        app.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(app.window));
        QTest::keyClick(app.window, Qt::Key_Comma, Qt::ControlModifier);
        QQuickWindow *settings = nullptr;
        QTRY_VERIFY((settings = shownWindow(u"settingsWindow"_s)));
        QVERIFY(QTest::qWaitForWindowActive(settings));
        QTest::keySequence(settings, close);
        QTRY_VERIFY(!shownWindow(u"settingsWindow"_s));
    }
}

// "Set up a hub" from the sidebar, Tab into the picker, Return on the SD card path: the card
// page's heading has the focus.
void TestKeyboard::setUpWizard()
{
    App app(m_dir);
    QVERIFY(load(app));
    QQuickWindow *window = app.window;
    auto *root = window->property("root").value<RootController *>();
    QVERIFY(tabTo(window, u"hubRow:hub-maple"_s));
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Down);
    QCOMPARE(*root->selection(), CorvelDestination::setupHub());
    QCOMPARE(focusedObjectName(window), u"setupHubRow"_s);
    QQuickItem *wizardPage = nullptr;
    QTRY_VERIFY((wizardPage = window->findChild<QQuickItem *>(u"wizardPage"_s)));
    auto *wizard = wizardPage->property("wizard").value<WizardModel *>();
    QVERIFY(wizard);
    QVERIFY2(tabTo(window, u"sdCardPath"_s), qPrintable(accessibility::describeFocus(window)));
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(wizard->stageKind(), int(WizardStageKind::SdCard));
    QTRY_VERIFY2([&] {
        QQuickItem *item = window->activeFocusItem();
        QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return iface && iface->role() == QAccessible::Heading;
    }(), qPrintable(accessibility::describeFocus(window)));
}

// On a 960 × 600 screen the main window's minimum fits, and the settings and feedback windows
// fit and scroll to each control Tab reaches.
void TestKeyboard::smallScreen()
{
    const QSize screen = QGuiApplication::primaryScreen()->availableSize();
    if (screen.height() > 700)
        QSKIP("needs a screen of 960 x 600 (the smallscreen test)");
    App app(m_dir);
    QVERIFY(load(app));
    QVERIFY(app.window->minimumWidth() <= screen.width());
    QVERIFY(app.window->minimumHeight() <= screen.height());
    QTest::keyClick(app.window, Qt::Key_Comma, Qt::ControlModifier);
    QQuickWindow *settings = nullptr;
    QTRY_VERIFY((settings = shownWindow(u"settingsWindow"_s)));
    QVERIFY(settings->height() <= screen.height());
    // Its shortcuts answer only once it has the keyboard (shown is not yet active here).
    QVERIFY(QTest::qWaitForWindowActive(settings));
    QCOMPARE(accessibility::tabOutOfSight(settings), QString());
    QTest::keySequence(settings, QKeySequence(Qt::CTRL | Qt::Key_W));
    QTRY_VERIFY(!shownWindow(u"settingsWindow"_s));

    QVERIFY(QMetaObject::invokeMethod(app.window, "openFeedback"));
    QQuickWindow *feedback = nullptr;
    QTRY_VERIFY((feedback = shownWindow(u"feedbackWindow"_s)));
    QVERIFY(QTest::qWaitForWindowActive(feedback));
    QVERIFY(feedback->height() <= screen.height());
    QCOMPARE(accessibility::tabOutOfSight(feedback), QString());
    QTest::keyClick(feedback, Qt::Key_Escape);
    QTRY_VERIFY(!shownWindow(u"feedbackWindow"_s));
}

// The focus ring on a sidebar row, a path card, a segment and a link.
void TestKeyboard::focusRings()
{
    App app(m_dir);
    QVERIFY(load(app));
    QQuickWindow *window = app.window;
    QVERIFY(tabTo(window, u"hubRow:hub-maple"_s));
    QTest::qWait(50);
    QVERIFY(saveScreenshot(window, u"focus-sidebar"_s));
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Down);
    QQuickItem *wizardPage = nullptr;
    QTRY_VERIFY((wizardPage = window->findChild<QQuickItem *>(u"wizardPage"_s)));
    QTRY_COMPARE(wizardPage->property("currentPage").value<QQuickItem *>()->opacity(), 1.0);
    QVERIFY(tabTo(window, u"sdCardPath"_s));
    QTest::qWait(50);
    QVERIFY(saveScreenshot(window, u"focus-pathcard"_s));

    QVERIFY(QMetaObject::invokeMethod(window, "openFeedback"));
    QQuickWindow *feedback = nullptr;
    QTRY_VERIFY((feedback = shownWindow(u"feedbackWindow"_s)));
    QVERIFY(QTest::qWaitForWindowActive(feedback));
    QVERIFY(tabTo(feedback, u"segment_0"_s));
    QTest::keyClick(feedback, Qt::Key_Right);
    QCOMPARE(focusedObjectName(feedback), u"segment_1"_s);
    QTest::qWait(50);
    QVERIFY(saveScreenshot(feedback, u"focus-segment"_s));
    QVERIFY(tabTo(feedback, u"emailLink"_s));
    QTest::qWait(50);
    QVERIFY(saveScreenshot(feedback, u"focus-link"_s));
    QTest::keyClick(feedback, Qt::Key_Escape);
    QTRY_VERIFY(!shownWindow(u"feedbackWindow"_s));
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
