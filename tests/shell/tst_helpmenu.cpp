// The Help card's input rules in real Qt Quick windows, the legal pages, and the settings
// window's model over a scripted update engine.
#include "fakeupdatebackend.h"
#include "shell/corvelupdater.h"
#include "shell/legalpage.h"
#include "shell/menucardmodel.h"
#include "shell/settingsmodel.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// An item that takes presses and keys and counts them.
class Counter : public QQuickItem
{
public:
    // An item accepts no mouse buttons until told to, and without this the presses would pass it
    // by and the counts would stay zero.
    explicit Counter(QQuickItem *parent) : QQuickItem(parent)
    {
        setAcceptedMouseButtons(Qt::AllButtons);
        setFlag(ItemIsFocusScope, false);
    }
    int presses = 0;
    QList<int> keys;

protected:
    // Accepting the press keeps it from going on to an item underneath. That is why a press on the
    // card leaves the background's count at zero.
    void mousePressEvent(QMouseEvent *e) override
    {
        ++presses;
        e->accept();
    }
    // The keys are kept in order of arrival, so a test can tell a wrong key or a repeated one from
    // a missing one.
    void keyPressEvent(QKeyEvent *e) override
    {
        keys.append(e->key());
        e->accept();
    }
};

// Two windows of one application: the main one with a card over a pressable background and a
// focused field, and another window (feedback, settings) with its own pressable content.
struct Windows
{
    // The windows own the counters through their content items, so the pointers below are plain
    // observers, null until show() has run. The model is declared last and thus destroyed first,
    // while the card it was given still exists.
    QQuickWindow main;
    QQuickWindow other;
    Counter *background = nullptr;
    Counter *card = nullptr;
    Counter *field = nullptr;
    Counter *otherContent = nullptr;
    MenuCardModel model;

    // Returns false instead of using QVERIFY, whose bare return does not fit a function with a
    // result; callers wrap the call in QVERIFY themselves.
    bool show()
    {
        main.resize(400, 300);
        other.resize(200, 200);
        other.setPosition(500, 0);
        // Siblings created later lie on top, so the card must come after the background it covers.
        // The card spans x 20 to 220 and y 150 to 250: a click at (40, 170) hits it, while (300,
        // 50) hits only the background.
        background = new Counter(main.contentItem());
        background->setSize({400, 300});
        field = new Counter(main.contentItem());
        field->setSize({10, 10});
        card = new Counter(main.contentItem());
        card->setPosition({20, 150});
        card->setSize({200, 100});
        otherContent = new Counter(other.contentItem());
        otherContent->setSize({200, 200});
        model.setCard(card);
        main.show();
        other.show();
        if (!QTest::qWaitForWindowExposed(&main) || !QTest::qWaitForWindowExposed(&other))
            return false;
        // The other window was shown last and may have become the active one. Key events need the
        // main window active and its field focused, so both are settled before any test opens the
        // card.
        main.requestActivate();
        if (!QTest::qWaitForWindowActive(&main))
            return false;
        field->forceActiveFocus();
        return field->hasActiveFocus();
    }
};

} // namespace

class TestHelpMenu : public QObject
{
    Q_OBJECT
private slots:
    void inputRules_data();
    void inputRules();
    void openTwiceWatchesOnce();
    void withoutCard();
    void legalPages();
    void lastChecked_data();
    void lastChecked();
    void lastCheckedRedraws();
    void settingsSwitches();
    void unavailableBuild();
};

// Each row says whether the card stays open and who receives the input. A press outside the card
// in its own window is swallowed, but one in another window still does its work there. Escape is
// used up by closing, while other keys travel on to the field.
void TestHelpMenu::inputRules_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("staysOpen");
    QTest::addColumn<int>("backgroundPresses");
    QTest::addColumn<int>("cardPresses");
    QTest::addColumn<int>("otherPresses");
    QTest::addColumn<QList<int>>("fieldKeys");

    QTest::addRow("press outside, its window") << u"press-main"_s << false << 0 << 0 << 0 << QList<int>();
    QTest::addRow("right press outside, its window") << u"right-main"_s << false << 0 << 0 << 0 << QList<int>();
    QTest::addRow("press on the card") << u"press-card"_s << true << 0 << 1 << 0 << QList<int>();
    QTest::addRow("press in another window") << u"press-other"_s << false << 0 << 0 << 1 << QList<int>();
    QTest::addRow("Escape") << u"escape"_s << false << 0 << 0 << 0 << QList<int>();
    QTest::addRow("Return") << u"return"_s << true << 0 << 0 << 0 << QList<int>{Qt::Key_Return};
    QTest::addRow("Tab") << u"tab"_s << true << 0 << 0 << 0 << QList<int>{Qt::Key_Tab};
    QTest::addRow("a letter") << u"letter"_s << true << 0 << 0 << 0 << QList<int>{Qt::Key_A};
    QTest::addRow("deactivation") << u"deactivate"_s << false << 0 << 0 << 0 << QList<int>();
}

void TestHelpMenu::inputRules()
{
    QFETCH(QString, action);
    QFETCH(bool, staysOpen);
    QFETCH(int, backgroundPresses);
    QFETCH(int, cardPresses);
    QFETCH(int, otherPresses);
    QFETCH(QList<int>, fieldKeys);

    Windows w;
    QVERIFY(w.show());
    // Opened only after show(), when the card has its place and the field has focus; otherwise a
    // wrong result could come from the setup and not from the input rules.
    w.model.open();
    QVERIFY(w.model.isOpen());
    QVERIFY(w.model.isWatching());

    if (action == "press-main"_L1)
        QTest::mouseClick(&w.main, Qt::LeftButton, {}, QPoint(300, 50));
    else if (action == "right-main"_L1)
        QTest::mouseClick(&w.main, Qt::RightButton, {}, QPoint(300, 50));
    else if (action == "press-card"_L1)
        QTest::mouseClick(&w.main, Qt::LeftButton, {}, QPoint(40, 170));
    else if (action == "press-other"_L1)
        QTest::mouseClick(&w.other, Qt::LeftButton, {}, QPoint(50, 50));
    else if (action == "escape"_L1)
        QTest::keyClick(&w.main, Qt::Key_Escape);
    else if (action == "return"_L1)
        QTest::keyClick(&w.main, Qt::Key_Return);
    else if (action == "tab"_L1)
        QTest::keyClick(&w.main, Qt::Key_Tab);
    else if (action == "letter"_L1)
        QTest::keyClick(&w.main, Qt::Key_A);
    else if (action == "deactivate"_L1) {
        // The change of state is sent by hand so that the row does not depend on the desktop
        // taking focus away. sendEvent() delivers it before returning, so the checks can follow at
        // once.
        QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
        QCoreApplication::sendEvent(qApp, &inactive);
    }

    QCOMPARE(w.model.isOpen(), staysOpen);
    // Watching must end together with the open state; a watch left behind would go on swallowing
    // presses and Escape.
    QCOMPARE(w.model.isWatching(), staysOpen);
    QCOMPARE(w.background->presses, backgroundPresses);
    QCOMPARE(w.card->presses, cardPresses);
    QCOMPARE(w.otherContent->presses, otherPresses);
    QCOMPARE(w.field->keys, fieldKeys);
}

// Opening and closing are both idempotent: two calls of each give two change signals in total, one
// per real change, and a single close undoes a double open.
void TestHelpMenu::openTwiceWatchesOnce()
{
    Windows w;
    QVERIFY(w.show());
    QSignalSpy changes(&w.model, &MenuCardModel::isOpenChanged);
    w.model.open();
    w.model.open();
    QCOMPARE(changes.size(), 1);
    w.model.close();
    QVERIFY(!w.model.isWatching());
    w.model.close();
    QCOMPARE(changes.size(), 2);
    // Closed, nothing watches: Escape and presses reach the window as usual.
    QTest::keyClick(&w.main, Qt::Key_Escape);
    QCOMPARE(w.field->keys, QList<int>{Qt::Key_Escape});
    QTest::mouseClick(&w.main, Qt::LeftButton, {}, QPoint(300, 50));
    QCOMPARE(w.background->presses, 1);
}

// With no card to compare against, a press cannot be told to be inside or outside. The model then
// closes and does not swallow the press, unlike the press outside a known card in inputRules().
void TestHelpMenu::withoutCard()
{
    Windows w;
    QVERIFY(w.show());
    w.model.setCard(nullptr);
    w.model.open();
    QTest::mouseClick(&w.main, Qt::LeftButton, {}, QPoint(40, 170));
    QVERIFY(!w.model.isOpen());
    QCOMPARE(w.card->presses, 1); // let through
}

void TestHelpMenu::legalPages()
{
    QCOMPARE(LegalPage::allCases(), (QList<LegalPage::Page>{LegalPage::Privacy, LegalPage::Terms}));
    QCOMPARE(LegalPage::title(LegalPage::Privacy), u"Privacy Policy"_s);
    QCOMPARE(LegalPage::title(LegalPage::Terms), u"Terms of Use"_s);
    // A base with and without a closing slash must both give exactly one slash before the page
    // name.
    QCOMPARE(LegalPage::url(LegalPage::Terms, u"https://example.org/"_s), QUrl(u"https://example.org/terms"_s));
    QCOMPARE(LegalPage::url(LegalPage::Privacy, u"https://example.org"_s), QUrl(u"https://example.org/privacy"_s));
    const QUrl privacy = LegalPage::url(LegalPage::Privacy);
    QCOMPARE(privacy.scheme(), u"https"_s);
    QCOMPARE(privacy.host(), LegalPage::siteDomain());
    QVERIFY(!LegalPage::siteDomain().isEmpty());
}

void TestHelpMenu::lastChecked_data()
{
    QTest::addColumn<std::optional<QDateTime>>("checked");
    QTest::addColumn<QString>("expected");
    // A fixed time keeps the texts from changing with the day of the run. lastChecked() builds the
    // same moment again, and the two must stay equal or the distances in the rows shift.
    const QDateTime now(QDate(2026, 12, 16), QTime(14, 0), Qt::UTC);
    QTest::addRow("never") << std::optional<QDateTime>() << u"Not checked yet"_s;
    QTest::addRow("5 minutes ago") << std::optional(now.addSecs(-5 * 60)) << u"Last checked 5 minutes ago"_s;
    QTest::addRow("yesterday") << std::optional(now.addDays(-1)) << u"Last checked yesterday"_s;
}

void TestHelpMenu::lastChecked()
{
    QFETCH(std::optional<QDateTime>, checked);
    QFETCH(QString, expected);
    const QDateTime now(QDate(2026, 12, 16), QTime(14, 0), Qt::UTC);
    QCOMPARE(SettingsModel::lastCheckedText(checked, now), expected);
}

// The text depends on the clock as well as on the updater, so it goes stale with no event from the
// updater. This checks that the model announces it again on its own timer.
void TestHelpMenu::lastCheckedRedraws()
{
    auto backend = std::make_unique<FakeUpdateBackend>();
    QDateTime now(QDate(2026, 12, 16), QTime(14, 0), Qt::UTC);
    // Set before the move below, which leaves this pointer empty.
    backend->lastCheck = now.addSecs(-5 * 60);
    CorvelUpdater updater({u"key"_s, u"1.4.0"_s, u"88"_s}, std::move(backend));
    SettingsModel model;
    // The clock captures the variable by reference, so changing it further down moves the model's
    // time without waiting a real minute.
    model.setClock([&now] { return now; });
    model.setRefreshInterval(20ms);
    model.setUpdater(&updater);
    QCOMPARE(model.lastCheckedText(), u"Last checked 5 minutes ago"_s);
    QCOMPARE(model.versionLine(), u"vantory corvel 1.4.0 (88)"_s);
    // The clock moves on; the next redraw tells the new distance.
    now = now.addSecs(60);
    QSignalSpy redraw(&model, &SettingsModel::lastCheckedTextChanged);
    QVERIFY(redraw.wait(2000));
    QCOMPARE(model.lastCheckedText(), u"Last checked 6 minutes ago"_s);
}

// The install switch shows on only when checks and downloads are both on, yet each setting is
// stored by itself. Turning checks off must therefore hide the download setting without
// overwriting it.
void TestHelpMenu::settingsSwitches()
{
    auto owned = std::make_unique<FakeUpdateBackend>();
    // Ownership passes to the updater below, and this pointer stays usable only as long as the
    // updater lives. It lets the test read the stored settings directly, not just what the model
    // shows.
    FakeUpdateBackend *backend = owned.get();
    backend->checksAuto = true;
    backend->downloadsAuto = true;
    CorvelUpdater updater({u"key"_s, u"1.4.0"_s, u"88"_s}, std::move(owned));
    SettingsModel model;
    model.setUpdater(&updater);
    QVERIFY(model.isAvailable());
    QVERIFY(model.checksAutomatically());
    QVERIFY(model.installSwitchOn());
    // Checks off: the second switch shows off whatever the download setting is.
    model.setChecksAutomatically(false);
    QVERIFY(!updater.checksAutomatically());
    QVERIFY(!model.installSwitchOn());
    QVERIFY(backend->downloadsAuto);
    // Back on: the stored download setting shows again.
    model.setChecksAutomatically(true);
    QVERIFY(model.installSwitchOn());
    model.setInstallsAutomatically(false);
    QVERIFY(!backend->downloadsAuto);
    model.checkNow();
    QCOMPARE(backend->checks, 1);
    QVERIFY(model.checkDetail().contains(LegalPage::siteDomain()));
}

// The updater is built from the build's own data and given no backend, so it reports itself
// unavailable. The model must still give its texts, and a check must do nothing harmful.
void TestHelpMenu::unavailableBuild()
{
    CorvelUpdater updater(CorvelUpdater::buildInfo());
    SettingsModel model;
    model.setUpdater(&updater);
    QVERIFY(!updater.isAvailable());
    QCOMPARE(model.lastCheckedText(), u"Not checked yet"_s);
    QVERIFY(!model.installSwitchOn());
    model.checkNow(); // nothing to reach
    QVERIFY(model.unavailableText().contains(u"package manager"_s));
    QVERIFY(model.versionLine().startsWith(u"vantory corvel "_s));
    QVERIFY(!model.isAvailable());
    QVERIFY(!model.canCheckForUpdates());
    // Without an updater (one handed in went before the window), every value reads false.
    model.setUpdater(nullptr);
    QVERIFY(!model.isAvailable() && !model.checksAutomatically() && !model.canCheckForUpdates());
}

// Starts a GUI application, which the Qt Quick windows above need.
QTEST_MAIN(TestHelpMenu)
#include "tst_helpmenu.moc"
