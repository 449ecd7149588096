// The sidebar flag against a real settings file, and the app's update state against a scripted
// update engine.
#include "shell/corvelshellmodel.h"
#include "shell/corvelupdater.h"
#include "shell/sidebarmodel.h"

#include "fakeupdatebackend.h"
#include "shellfixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Fixes the version at 1.4.0 and the build at 88, so a test that uses this varies only the key.
// The three values are positional: key, short version, build.
CorvelUpdater::BuildInfo withKey(const QString &key)
{
    return {key, u"1.4.0"_s, u"88"_s};
}

} // namespace

// Qt Test runs each private slot as a test, in the order declared. A slot ending in _data fills
// the table for the slot of the same name, which then runs once per row and reads its values with
// QFETCH.
class TestShellState : public QObject
{
    Q_OBJECT

private slots:
    void sidebarFlagRead_data();
    void sidebarFlagRead();
    void everyToggleWrites();
    void noKeyNoUpdates_data();
    void noKeyNoUpdates();
    void versionText_data();
    void versionText();
    void engineValuesMirrored();
    void notices();
    void waitingUpdateStaysVisible();
    void updateCard();
};

void TestShellState::sidebarFlagRead_data()
{
    QTest::addColumn<QString>("stored"); // the line under [General], empty: key absent
    QTest::addColumn<bool>("visible");
    QTest::addRow("absent") << QString() << true;
    QTest::addRow("stored false") << u"corvel.sidebarVisible=false"_s << false;
    QTest::addRow("stored true") << u"corvel.sidebarVisible=true"_s << true;
    // Only the words true and false count as stored values. Anything else falls back to the
    // default, which is visible.
    QTest::addRow("yes is not a boolean") << u"corvel.sidebarVisible=yes"_s << true;
    // This row tells the strict reading apart from QVariant's own conversion, where the text 0
    // becomes false. The model has to answer true here.
    QTest::addRow("a number is not a boolean") << u"corvel.sidebarVisible=0"_s << true;
}

void TestShellState::sidebarFlagRead()
{
    QFETCH(QString, stored);
    QFETCH(bool, visible);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"corvel.conf"_s);
    {
        // The inner scope closes the file, so the line is on disk before the snapshot is taken and
        // before QSettings opens it.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[General]\n") + stored.toUtf8() + "\n");
    }
    const QByteArray before = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    {
        // The scope ends the model and the QSettings it owns before the file is compared.
        // QSettings writes pending changes when it is destroyed, so a change queued while reading
        // would reach the file in time to be noticed.
        CorvelShellModel model(std::make_unique<QSettings>(file, QSettings::IniFormat));
        QCOMPARE(model.isSidebarVisible(), visible);
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before); // reading wrote nothing
}

void TestShellState::everyToggleWrites()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"corvel.conf"_s);
    CorvelShellModel model(std::make_unique<QSettings>(file, QSettings::IniFormat));
    QVERIFY(!QFile::exists(file)); // the first launch writes nothing
    QSignalSpy changed(&model, &CorvelShellModel::sidebarVisibleChanged);
    QCOMPARE(model.sidebarToggleTooltip(), u"Hide Sidebar (Ctrl+Alt+S)"_s);

    model.toggleSidebar();
    // The value is compared as text, so a stored 0 or 1 would fail here even though it converts to
    // the same boolean.
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(u"corvel.sidebarVisible"_s).toString(), u"false"_s);
    // The title and the tooltip name what the next toggle will do, not the present state: once
    // hidden, they offer Show.
    QCOMPARE(model.sidebarActionTitle(), u"Show Sidebar"_s);
    QCOMPARE(model.sidebarToggleTooltip(), u"Show Sidebar (Ctrl+Alt+S)"_s);
    model.toggleSidebar();
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(u"corvel.sidebarVisible"_s).toString(), u"true"_s);
    // Two toggles give two signals. The count is taken before the call below that sets an
    // unchanged value.
    QCOMPARE(changed.count(), 2);

    // An unchanged value is written too: the file is rewritten with the value after removal.
    QSettings(file, QSettings::IniFormat).remove(u"corvel.sidebarVisible"_s);
    // The removal went past the model, which still holds true from the second toggle. A setter
    // that returned early on an equal value would leave the key missing from the file.
    model.setSidebarVisible(true);
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(u"corvel.sidebarVisible"_s).toString(), u"true"_s);
    CorvelShellModel again(std::make_unique<QSettings>(file, QSettings::IniFormat));
    QCOMPARE(again.isSidebarVisible(), true);
}

void TestShellState::noKeyNoUpdates_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("withBackend");
    QTest::addRow("empty key") << QString() << true;
    // A key made only of white space counts as no key, so the updater has to trim before it tests
    // for empty.
    QTest::addRow("spaces and line breaks") << u"  \n\t \r\n"_s << true;
    QTest::addRow("a key but no engine (Linux builds)") << u"MCowBQYDK2VwAyEA"_s << false;
}

void TestShellState::noKeyNoUpdates()
{
    QFETCH(QString, key);
    QFETCH(bool, withBackend);
    auto backend = std::make_unique<FakeUpdateBackend>();
    // The plain pointer is taken before the move because the unique_ptr is empty afterwards. The
    // updater owns the engine from then on, so the pointer is good for as long as the updater
    // lives.
    FakeUpdateBackend *engine = backend.get();
    // With withBackend false the updater gets null and the fake stays with the local variable.
    CorvelUpdater updater(withKey(key), withBackend ? std::move(backend) : nullptr);
    QVERIFY(!updater.isAvailable());
    QVERIFY(!updater.canCheckForUpdates());
    QVERIFY(!updater.checksAutomatically());
    QVERIFY(!updater.lastChecked());
    QCOMPARE(updater.noticeKind(), UpdateNoticeKind::None);
    // Called although canCheckForUpdates() is false: the call must do nothing, and it must also
    // cope with having no engine at all.
    updater.checkForUpdates();
    // A usable key is needed even to start the engine, so both counters stay at zero. In the row
    // without an engine the fake was never handed over, and its counters would prove nothing.
    if (withBackend) {
        QCOMPARE(engine->starts, 0);
        QCOMPARE(engine->checks, 0);
    }
}

void TestShellState::versionText_data()
{
    QTest::addColumn<QString>("shortVersion");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("text");
    QTest::addRow("both") << u"1.4.0"_s << u"88"_s << u"1.4.0 (88)"_s;
    // Each missing part is replaced by its own question mark, so one missing value does not hide
    // the other.
    QTest::addRow("both missing") << QString() << QString() << u"? (?)"_s;
    QTest::addRow("build missing") << u"1.4.0"_s << QString() << u"1.4.0 (?)"_s;
}

void TestShellState::versionText()
{
    QFETCH(QString, shortVersion);
    QFETCH(QString, build);
    QFETCH(QString, text);
    // No engine is passed: the version text has to work in builds that cannot update.
    CorvelUpdater updater({QString(), shortVersion, build});
    QCOMPARE(updater.versionText(), text);
}

void TestShellState::engineValuesMirrored()
{
    auto backend = std::make_unique<FakeUpdateBackend>();
    FakeUpdateBackend *engine = backend.get();
    // Set before the updater is built, so that the value is there when the updater first reads it.
    // UTC keeps the time independent of the machine's time zone.
    engine->lastCheck = QDateTime(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC);
    CorvelUpdater updater(withKey(u"key"_s), std::move(backend));
    QVERIFY(updater.isAvailable());
    // Building the updater with a key and an engine starts the engine, exactly once and without a
    // separate call.
    QCOMPARE(engine->starts, 1);
    QVERIFY(updater.canCheckForUpdates());
    QVERIFY(updater.checksAutomatically());
    QVERIFY(!updater.installsAutomatically());
    QCOMPARE(updater.lastChecked(), engine->lastCheck);

    QSignalSpy values(&updater, &CorvelUpdater::valuesChanged);
    updater.setInstallsAutomatically(true);
    QCOMPARE(values.count(), 1);
    QVERIFY(updater.installsAutomatically());

    QSignalSpy checked(&updater, &CorvelUpdater::lastCheckedChanged);
    // The time is changed on the engine directly, behind the updater's back. The updater picks it
    // up when updateCycleFinished() is called, and announces it with one signal.
    engine->lastCheck = QDateTime(QDate(2026, 12, 16), QTime(8, 0), Qt::UTC);
    updater.updateCycleFinished();
    QCOMPARE(checked.count(), 1);
    QCOMPARE(updater.lastChecked(), engine->lastCheck);
}

void TestShellState::notices()
{
    CorvelUpdater updater(withKey(u"key"_s), std::make_unique<FakeUpdateBackend>());
    updater.updateFound(u"1.5"_s, true); // the engine shows it itself
    QCOMPARE(updater.noticeKind(), UpdateNoticeKind::None);
    updater.updateFound(u"1.5"_s, false);
    QCOMPARE(updater.noticeKind(), UpdateNoticeKind::Available);
    QCOMPARE(updater.noticeVersion(), u"1.5"_s);
    // An available notice lasts only as long as the engine's interface, so its end clears the
    // notice.
    updater.interfaceEnded();
    QCOMPARE(updater.noticeKind(), UpdateNoticeKind::None);

    int installs = 0;
    // The updater keeps the callback and runs it from installNow(). It captures the counter by
    // reference, so the counter must still exist when that happens.
    updater.willInstallOnQuit(u"1.5"_s, [&] { ++installs; });
    QCOMPARE(updater.noticeKind(), UpdateNoticeKind::Ready);
    updater.interfaceEnded(); // a ready notice survives
    QCOMPARE(updater.noticeKind(), UpdateNoticeKind::Ready);
    updater.installNow();
    QCOMPARE(installs, 1);
}

// A later available notice replaces a ready one; when its interface ends, the update that still
// installs on quit shows again instead of the card vanishing.
void TestShellState::waitingUpdateStaysVisible()
{
    CorvelUpdater updater(withKey(u"key"_s), std::make_unique<FakeUpdateBackend>());
    int installs = 0;
    updater.willInstallOnQuit(u"1.5"_s, [&] { ++installs; });
    updater.updateFound(u"1.6"_s, false);
    QCOMPARE(updater.noticeKind(), UpdateNoticeKind::Available);
    QCOMPARE(updater.noticeVersion(), u"1.6"_s);
    updater.interfaceEnded();
    QCOMPARE(updater.noticeKind(), UpdateNoticeKind::Ready);
    QCOMPARE(updater.noticeVersion(), u"1.5"_s);
    // The callback belongs to 1.5 and was kept while the card showed 1.6, so installing still
    // works after the detour.
    updater.installNow();
    QCOMPARE(installs, 1);
}

void TestShellState::updateCard()
{
    auto backend = std::make_unique<FakeUpdateBackend>();
    FakeUpdateBackend *engine = backend.get();
    CorvelUpdater updater(withKey(u"key"_s), std::move(backend));
    ShellFixture f;
    // The model gets a plain pointer to the updater and does not own it. The updater is declared
    // first and so outlives the model.
    SidebarModel model(f.store.get(), f.statuses.get(), f.browser.get(), &updater);
    QVERIFY(!model.showsUpdateCard());
    QSignalSpy changed(&model, &SidebarModel::updateCardChanged);

    updater.updateFound(u"1.5"_s, false);
    QVERIFY(model.showsUpdateCard());
    QCOMPARE(model.updateCardSymbol(), u"arrow.down.circle"_s);
    QCOMPARE(model.updateCardTitle(), u"vantory corvel 1.5"_s);
    QCOMPARE(model.updateCardDetail(), u"Update available"_s);
    QCOMPARE(model.updateCardTooltip(), u"See what’s new in 1.5, and install it"_s);
    QCOMPARE(model.updateCardAccessibleName(), u"vantory corvel 1.5, Update available"_s);
    // While an update is merely available, activating the card asks the engine for a check.
    // Nothing is installed yet.
    model.activateUpdateCard();
    QCOMPARE(engine->checks, 1);

    int installs = 0;
    // The version stays 1.5 and only the kind of notice changes, from available to ready. The
    // symbol, detail and tooltip must follow that change too.
    updater.willInstallOnQuit(u"1.5"_s, [&] { ++installs; });
    QCOMPARE(model.updateCardSymbol(), u"arrow.clockwise.circle"_s);
    QCOMPARE(model.updateCardDetail(), u"Restart to update"_s);
    QCOMPARE(model.updateCardTooltip(), u"Install 1.5 and open Corvel again"_s);
    model.activateUpdateCard();
    QCOMPARE(installs, 1);
    // Still 1 from the first activation: a ready card runs the install callback instead of asking
    // for another check.
    QCOMPARE(engine->checks, 1);
    // One signal for updateFound() and one for willInstallOnQuit(). The two activations add none.
    QCOMPARE(changed.count(), 2);
}

// The guiless main creates a QCoreApplication, so the test needs no display. The moc file is
// included below because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestShellState)
#include "tst_shellstate.moc"
