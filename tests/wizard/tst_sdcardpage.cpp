// The SD card page: which panel, head, buttons and sentences each kind of card gets; what a write
// carries (Wi-Fi values, country, key); the Wi-Fi password rule; cards coming and going through a
// stand-in UDisks2 service on a private bus; and real cards: a FAT image prepared through the
// page and checked with fsck.vfat, mdir and wpa_passphrase, and a read-only card.
#include "cardkinds.h"
#include "coroutines.h"
#include "design/tones.h"
#include "fakeudisks.h"
#include "install/knownpis.h"
#include "install/sshinstaller.h"
#include "wizard/sdcardmodel.h"
#include "wizard/wizardmodel.h"

#include <QCoroTimer>
#include <QDBusConnection>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <unistd.h>

using namespace cardtools;

namespace {

// The page's default key loader hands this out. options() expects it unchanged in the write
// options, and the tests that really write a card search the script for it byte for byte.
const QString kKey = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJcEU2yRvqLMR9UD7sruoNJvO5owVzJAccK0gDpZtrgC vantory-corvel");
// What the page's digest source answers by default; resetting m_digest turns that answer into
// "none".
const QString kDigest = QString(64, QLatin1Char('b'));
// The page's clock stands still here, so preparedAt and lastSeen can be compared exactly. UTC
// keeps the value independent of the machine's time zone.
const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc());
// password() expects this exact sentence twice, as the password problem and as the hint beside the
// button, so a change of wording in the page has to be repeated here.
const QString kPasswordProblem = QStringLiteral(
    "A Wi-Fi password has 8 to 63 characters. Check this one — with it the Pi would never join the network.");

// A file that cannot be opened reads as empty, so a "does not contain" check also holds for a
// missing file. preparedThroughThePage() first looks for the install id in the record, which a
// missing file would not pass.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A key load that ends only once `released` turns true.
SDCardModel::KeyLoader slowKeyLoad(const bool &released)
{
    // Captures live in the lambda object, not in the coroutine's frame: both the stored loader and
    // the caller's `released` have to outlive a load that is still sleeping here.
    return [&released]() -> QCoro::Task<std::optional<QString>> {
        // Each sleep goes back to the event loop, so the test can carry on and flip the flag in
        // the meantime.
        while (!released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        co_return kKey;
    };
}

// Reads a card kind straight from its folder, with no page, wizard or disk service involved;
// rows() needs no more than that. The folder object ends with this call, the configuration is
// returned by value.
SDCardConfiguration configuration(const QString &kind)
{
    const CardFolder card = makeCard(kind);
    return SDCardConfiguration::read(card.volume());
}

} // namespace

// Qt Test calls init() and cleanup() around each test and each data row, so every row gets its own
// service, source and data folder. The usual path through a test is makeCard(), showPage(),
// insert(), waitForVolumes(), then select("sdb1"): the card travels over D-Bus to the page, and
// only a listed card can be picked. Pressing the primary button asks for confirmation, confirming
// writes, and a success shows as the wizard moving to SdFirstBoot. A test that needs another key,
// digest or service state sets it up before the step that reads it.
class TestSDCardPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void panels_data();
    void panels();
    void options_data();
    void options();
    void password_data();
    void password();
    void message_data();
    void message();
    void rows_data();
    void rows();
    void keyArrivesRowByRow();
    void cardsComeAndGo();
    void noDiskService_data();
    void noDiskService();
    void selectingClearsWiFi();
    void writeErrorThenCardGone();
    void cardGoneWhileConfirming();
    void pageGoneDuringCheck();
    void lateKeyLoadDropped();
    void passwordEmptiedWhenPageGoes();
    void preparedThroughThePage();
    void takeToPi();
    void rememberedPi_data();
    void rememberedPi();
    void readOnlyCard();
    void openNetwork();
    void userNameThePiCannotUse();

private:
    // Inserts a card folder as the partition `device` + "1" of a removable disk.
    void insert(const CardFolder &card, const QString &device = QStringLiteral("sdb"),
                const QString &label = QStringLiteral("bootfs"));
    void remove(const QString &device = QStringLiteral("sdb"));
    // A page on screen in the wizard's SD card stage.
    // A page on screen in the wizard's SD card stage; `keyLoader` replaces the quick key load.
    void showPage(SDCardModel::KeyLoader keyLoader = {});
    bool waitForVolumes(int count);

    // Holds the running test's XDG_DATA_HOME, so records saved below it in one row are not found
    // by the next. init() replaces the object, which deletes the previous folder.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<FakeUDisks> m_fake;
    std::unique_ptr<UDisks2Source> m_source;
    std::unique_ptr<WizardModel> m_wizard;
    // Built on m_source's raw pointer and on the wizard's callbacks, so it has to be gone before
    // either of them. Being declared after them gives the same order when the test object itself
    // is destroyed.
    std::unique_ptr<SDCardModel> m_page;
    // The default loader reads this when the page loads its key, so a test that wants a page
    // without a key resets it before showPage().
    std::optional<QString> m_key = kKey;
    // Read when the installer check runs, not when the page is made. Without a value the check
    // fails and the write is refused, as writeErrorThenCardGone() shows.
    std::optional<QString> m_digest = kDigest;
    // Messages logged since init(), gathered by captureLog(). preparedThroughThePage() searches
    // them for the Wi-Fi passphrase and the key derived from it.
    QStringList m_log;
};

namespace {
// A Qt message handler is a plain function without a context argument, so it can reach the test
// object's list only through a global.
QStringList *g_log = nullptr;
// The handler that was active before. captureLog() passes each message on to it; otherwise the
// messages would vanish from the test's output.
QtMessageHandler g_previous = nullptr;
void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_log)
        g_log->append(message);
    if (g_previous)
        g_previous(type, context, message);
}
} // namespace

void TestSDCardPage::initTestCase()
{
    // Turns on every level of the corvel categories, debug included, so the search for secrets in
    // m_log covers the detailed lines too. It is set before any test makes a page.
    QLoggingCategory::setFilterRules(QStringLiteral("corvel.*=true"));
    g_log = &m_log;
    g_previous = qInstallMessageHandler(captureLog);
}

void TestSDCardPage::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    // Set before the service, the source and the page exist, so whatever looks up the data folder
    // during the test finds this one.
    qputenv("XDG_DATA_HOME", m_home->filePath(QStringLiteral("data")).toUtf8());
    m_fake = std::make_unique<FakeUDisks>();
    QString error;
    // A failed check in init() makes Qt Test leave out the test function, so no test runs against
    // a service that did not start.
    QVERIFY2(m_fake->start(&error), qPrintable(error));
    // The fake service is started first, and the source then gets the shared session connection,
    // which Qt opens at its first use.
    m_source = std::make_unique<UDisks2Source>(QDBusConnection::sessionBus());
    // Tests reset these two to play "no key" and "no digest"; restoring them keeps that from
    // leaking into the next row.
    m_key = kKey;
    m_digest = kDigest;
    m_log.clear();
}

void TestSDCardPage::cleanup()
{
    // Users go before what they use: the page works with the source and the wizard's callbacks,
    // and the source talks to the fake service. Qt Test calls cleanup() after a failed test as
    // well, so a test that returned early is also taken down in this order.
    m_page.reset();
    m_wizard.reset();
    m_source.reset();
    m_fake.reset();
}

void TestSDCardPage::insert(const CardFolder &card, const QString &device, const QString &label)
{
    const QString drive = QStringLiteral("drives/reader_") + device;
    const QString disk = QStringLiteral("block_devices/") + device;
    // Drive, disk, partition: each object is added before the one that refers to its path, so the
    // service never announces a partition whose disk or drive is still unknown.
    m_fake->add(drive, FakeUDisks::drive(true, true, true));
    m_fake->add(disk, FakeUDisks::disk(device, 32'000'000'000, drive));
    // With device "sdb" this adds block_devices/sdb1, a partition named "sdb1" with the id
    // "4A1B-SDB". "sdb1" is the name select() takes, and preparedThroughThePage() expects that id
    // in the saved record.
    m_fake->add(QStringLiteral("block_devices/") + device + QLatin1Char('1'),
                FakeUDisks::partition(device + QLatin1Char('1'), disk, drive, card.path, label, "4A1B-" + device.toUpper()));
}

void TestSDCardPage::remove(const QString &device)
{
    // The reverse of insert(): the partition goes first, so at no moment is it left pointing at a
    // removed disk or drive. The names are built the same way in both and have to stay in step.
    m_fake->remove(QStringLiteral("block_devices/") + device + QLatin1Char('1'));
    m_fake->remove(QStringLiteral("block_devices/") + device);
    m_fake->remove(QStringLiteral("drives/reader_") + device);
}

void TestSDCardPage::showPage(SDCardModel::KeyLoader keyLoader)
{
    m_wizard = std::make_unique<WizardModel>();
    // Enters the stage through the wizard's own callback, so a finished page can move this same
    // wizard on to SdFirstBoot, which the writing tests wait for.
    m_wizard->callbacks()->pickSDCard();
    QCOMPARE(m_wizard->stageKind(), int(WizardStageKind::SdCard));
    m_page = std::make_unique<SDCardModel>(m_source.get());
    m_page->setCallbacks(m_wizard->callbacks());
    // A default-constructed loader tests false, which selects the quick one below; that one
    // answers with m_key without suspending.
    if (keyLoader)
        m_page->setKeyLoader(std::move(keyLoader));
    else
        m_page->setKeyLoader([this]() -> QCoro::Task<std::optional<QString>> { co_return m_key; });
    // Takes the place of the installer check. It ignores the object it is given and answers at
    // once, so with the default source a write is not held up here.
    m_page->setDigestSource([this](QPointer<QObject>) -> QCoro::Task<std::optional<QString>> { co_return m_digest; });
    m_page->setClock([] { return kNow; });
    // British English, so the Wi-Fi country is GB unless a test sets another locale, as options()
    // does.
    m_page->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // Comes last because appearing starts the key load; a loader set after this would miss the
    // first one. Digest source, locale and retry interval can still be changed later, and some
    // tests do that.
    m_page->appear();
}

// Cards arrive and leave through D-Bus messages, so the event loop has to run before the page
// knows of them; this runs it for up to 5 seconds. The count has to match exactly: after two
// insert() calls, waiting for 2 means both are listed. Callers wrap it in QVERIFY, so a timeout
// ends the test there and not at a later select() of a card that is not listed.
bool TestSDCardPage::waitForVolumes(int count)
{
    return QTest::qWaitFor([&] { return m_page->volumeCount() == count; }, 5000);
}

// --- panels ----------------------------------------------------------------------------------

void TestSDCardPage::panels_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("tone");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("primary"); // the primary button's title; "" when the panel has none
    QTest::addColumn<bool>("desktopNote");
    QTest::addColumn<QString>("wifi");      // summary | button
    QTest::addColumn<bool>("wifiWarns");
    // False also means that the card needs to be written anew with Raspberry Pi Imager's job
    // redone: panels() checks that cardNeedsRewrite() is the exact opposite of this column.
    QTest::addColumn<bool>("changes");

    using P = SDCardPanel::Panel;
    QTest::addRow("lite") << "lite" << int(P::Usable) << int(FocusTone::Action) << "Prepare “bootfs”"
                          << "Prepare card" << false
                          << "No Wi-Fi on this card — set one up, unless the Pi has a network cable | Set up" << true << true;
    QTest::addRow("imager, 64-bit") << "imager" << int(P::Usable) << int(FocusTone::Action) << "Prepare “bootfs”"
                                    << "Prepare card" << true << "Joins the Wi-Fi network “Home Net” | Change" << false
                                    << true;
    // An empty primary makes panels() return before the desktop note and the Wi-Fi columns, so
    // those values only fill the row here. Panel, tone, title and changes are still compared.
    QTest::addRow("32-bit") << "32-bit" << int(P::ThirtyTwoBit) << int(FocusTone::Problem)
                            << "This card has the 32-bit system on it" << "" << false << "" << false << false;
    // Two obstacles at once: the 32-bit system wins over the missing account, so the panel and
    // title match the row above.
    QTest::addRow("32-bit without account") << "32-bit, no account" << int(P::ThirtyTwoBit) << int(FocusTone::Problem)
                                            << "This card has the 32-bit system on it" << "" << false << "" << false
                                            << false;
    QTest::addRow("no account") << "no account" << int(P::NeedsUser) << int(FocusTone::Problem)
                                << "This card needs a username first" << "" << false << "" << false << false;
    // No account is found on this card either, yet it is usable: once a card has booted, its
    // account and network are already in the system. That is also why the Wi-Fi line speaks of
    // keeping a network and does not warn.
    QTest::addRow("no account, booted before") << "booted before" << int(P::Usable) << int(FocusTone::Action)
                                               << "Prepare “bootfs”" << "Prepare card" << false
                                               << "Keeps the network the Pi already uses | Change" << false << true;
    // Bitness that cannot be told does not block the card; only a card recognised as 32-bit is
    // turned down.
    QTest::addRow("bitness unknown") << "bitness unknown" << int(P::Usable) << int(FocusTone::Action)
                                     << "Prepare “bootfs”" << "Prepare card" << false
                                     << "No Wi-Fi on this card — set one up, unless the Pi has a network cable | Set up"
                                     << true << true;
    // Once C++ has read the literal, the network name is Office \"5G\" with a backslash before
    // each quote, and the summary is expected to show those backslashes.
    QTest::addRow("desktop") << "desktop" << int(P::Usable) << int(FocusTone::Action) << "Prepare “bootfs”"
                             << "Prepare card" << true << "Joins the Wi-Fi network “Office \\\"5G\\\"” | Change" << false
                             << true;
    // A prepared card gets the Done tone and a primary button that hands the card on without
    // writing; "Prepare it again" is a separate button, checked in panels() through
    // showsPrepareAgain().
    QTest::addRow("prepared") << "prepared" << int(P::Usable) << int(FocusTone::Done) << "This card is ready"
                              << "Take it to the Pi" << false
                              << "No Wi-Fi on this card — set one up, unless the Pi has a network cable | Set up" << true
                              << true;
}

void TestSDCardPage::panels()
{
    QFETCH(QString, kind);
    QFETCH(int, panel);
    QFETCH(int, tone);
    QFETCH(QString, title);
    QFETCH(QString, primary);
    QFETCH(bool, desktopNote);
    QFETCH(QString, wifi);
    QFETCH(bool, wifiWarns);
    QFETCH(bool, changes);

    const CardFolder card = makeCard(kind);
    showPage();
    // Nothing has been added to the service yet, so the page has to start by waiting. This also
    // shows that the list below comes from insert().
    QCOMPARE(m_page->panel(), int(SDCardPanel::Waiting));
    QCOMPARE(m_page->head().title, QString("Put your SD card in this computer"));
    insert(card);
    QVERIFY(waitForVolumes(1));
    QCOMPARE(m_page->panel(), int(SDCardPanel::CardList));
    QCOMPARE(m_page->head().title, QString("Is this the card?"));
    // Going back to the list makes sense only with a second card in it; cardsComeAndGo() covers
    // that case with two.
    QVERIFY(!m_page->showsChooseAnother());
    QVERIFY(!m_page->primaryEnabled());

    m_page->select("sdb1");
    QCOMPARE(m_page->panel(), panel);
    QCOMPARE(m_page->head().tone, tone);
    QCOMPARE(m_page->head().title, title);
    QCOMPARE(m_page->showsChanges(), changes);
    // The page's flag and the rule behind it are asked separately, so the two cannot drift apart
    // unnoticed.
    QCOMPARE(SDCardRules::cardNeedsRewrite(m_page->cardConfiguration()), !changes);
    QVERIFY(!m_page->showsChooseAnother());
    if (primary.isEmpty())
        return;
    QCOMPARE(m_page->primaryTitle(), primary);
    QVERIFY(m_page->primaryEnabled());
    QCOMPARE(m_page->showsPrepareAgain(), kind == "prepared");
    QCOMPARE(m_page->showsDesktopNote(), desktopNote);
    // Joined the way the wifi column writes it, summary first, then the button's label, so one
    // comparison covers both.
    QCOMPARE(m_page->wifiSummary() + " | " + m_page->wifiButtonLabel(), wifi);
    QCOMPARE(m_page->wifiWarns(), wifiWarns);
    QVERIFY(m_page->chosenCardLine().startsWith("sdb1 · "));
    // The card's own network fills the name field, and the summary keeps telling the card's network.
    QCOMPARE(m_page->wifiSSID(), m_page->cardConfiguration()->wifiSSID.value_or(QString()));
}

// --- what a write carries --------------------------------------------------------------------

void TestSDCardPage::options_data()
{
    QTest::addColumn<bool>("wifiOn");
    QTest::addColumn<QString>("locale");
    // "None" needs a mark of its own because an empty password is a real value: it stands for an
    // open network.
    QTest::addColumn<QString>("ssid");     // expected; "-" for none
    QTest::addColumn<QString>("password"); // expected; "-" for none
    QTest::addColumn<QString>("country");

    // The test types " name\t" and " pass word ". The name is trimmed to "name", while the
    // password keeps all its spaces, since they are part of the passphrase.
    QTest::addRow("Wi-Fi on, spaces and tabs") << true << "en_GB" << "name" << " pass word " << "GB";
    QTest::addRow("Wi-Fi off, fields filled") << false << "en_GB" << "-" << "-" << "GB";
    // The C locale belongs to no country, so the write falls back to US.
    QTest::addRow("locale C") << false << "C" << "-" << "-" << "US";
    // es_419 is Spanish for a whole region and its territory code is a number. That is no
    // two-letter country, so US is expected here as well.
    QTest::addRow("Latin America") << false << "es_419" << "-" << "-" << "US";
    QTest::addRow("Germany") << false << "de_DE" << "-" << "-" << "DE";
}

void TestSDCardPage::options()
{
    QFETCH(bool, wifiOn);
    QFETCH(QString, locale);
    QFETCH(QString, ssid);
    QFETCH(QString, password);
    QFETCH(QString, country);

    const CardFolder card = makeCard("lite");
    showPage();
    // Replaces the locale showPage() had set, with the page already on screen: the country has to
    // follow the locale in force when the options are built.
    m_page->setLocale(QLocale(locale));
    insert(card);
    QVERIFY(waitForVolumes(1));
    m_page->select("sdb1");
    // The key load has to be over before the options are read, or authorizedKey would still be
    // empty.
    QTRY_VERIFY(m_page->hasKey());
    // Wi-Fi is turned on and filled in for every row, then off again for some. The off rows
    // thereby prove that filled fields are left out, not merely that empty ones are.
    m_page->toggleWiFi();
    m_page->setWifiSSID(" name\t");
    m_page->setWifiPassword(" pass word ");
    if (!wifiOn)
        m_page->toggleWiFi();

    const SDProvisioner::Options options = m_page->currentOptions("id");
    QCOMPARE(options.wifiSSID.value_or("-"), ssid);
    QCOMPARE(options.wifiPassword.value_or("-"), password);
    QCOMPARE(options.wifiCountry, country);
    QCOMPARE(options.authorizedKey, std::optional<QString>(kKey));
    QCOMPARE(options.installID, std::optional<QString>("id"));
    // The typed values survive Wi-Fi going off and come back with it.
    if (!wifiOn) {
        // Off, then on again: the password comes back with its spaces, so turning Wi-Fi off hides
        // the values from a write but does not erase them.
        m_page->toggleWiFi();
        QCOMPARE(m_page->currentOptions("id").wifiPassword, std::optional<QString>(" pass word "));
    }
}

// The rule behind these rows: empty is allowed, 8 to 63 bytes are allowed, and 64 only when all of
// them are hex digits. UTF-8 bytes count, not letters, which is why the sentence's "8 to 63
// characters" is exact for plain ASCII only.
void TestSDCardPage::password_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("usable");

    QTest::addRow("empty: an open network") << "" << true;
    QTest::addRow("7 bytes") << "1234567" << false;
    QTest::addRow("8 bytes") << "12345678" << true;
    QTest::addRow("63 bytes") << QString(63, 'x') << true;
    QTest::addRow("64 bytes, not a key") << QString(64, 'x') << false;
    // The same length as the row above, but "A" is a hex digit, so this is taken as a ready-made
    // key; capital letters count too.
    QTest::addRow("64 hex digits: the key itself") << QString(64, 'A') << true;
    QTest::addRow("ü counted in bytes: 4 letters, 8 bytes") << "üüüü" << true;
    // Three times two bytes plus one makes 7, one short of the minimum.
    QTest::addRow("ü counted in bytes: 7 bytes") << "üüüa" << false;
    // 0xFC is ü, two bytes in UTF-8: 32 letters make 64 bytes. That is one over the limit for a
    // passphrase, and the letters are not hex digits.
    QTest::addRow("32 ü: 64 bytes") << QString(32, QChar(0xFC)) << false;
}

void TestSDCardPage::password()
{
    QFETCH(QString, password);
    QFETCH(bool, usable);

    const CardFolder lite = makeCard("lite");
    const CardFolder prepared = makeCard("prepared");
    showPage();
    insert(lite, "sdb");
    insert(prepared, "sdc");
    QVERIFY(waitForVolumes(2));
    // The same password is tried on a card that still has to be written and on one that is ready,
    // since the primary button means something different on each.
    for (const QString &device : {QStringLiteral("sdb1"), QStringLiteral("sdc1")}) {
        m_page->select(device);
        // Selecting a card turns Wi-Fi off, as selectingClearsWiFi() checks, so a single toggle
        // turns it on for both cards.
        m_page->toggleWiFi();
        m_page->setWifiSSID("Home");
        m_page->setWifiPassword(password);
        const bool isPrepared = device == "sdc1";
        QCOMPARE(m_page->wifiPasswordProblem(), usable ? QString() : kPasswordProblem);
        QCOMPARE(m_page->actionHint(), usable ? QString() : kPasswordProblem);
        // "Take it to the Pi" writes nothing, so it ignores the Wi-Fi values.
        QCOMPARE(m_page->primaryEnabled(), isPrepared || usable);
        // Preparing again does write, so it obeys the password rule; on a card that is not
        // prepared yet it stays disabled whatever the password.
        QCOMPARE(m_page->prepareAgainEnabled(), isPrepared && usable);
        // The buttons are pressed although they are disabled: the page itself has to refuse, not
        // just the button's look. The primary is left out on the prepared card because there it
        // would rightly move the wizard on.
        if (!usable) {
            m_page->pressPrepareAgain();
            if (!isPrepared)
                m_page->pressPrimary();
            QVERIFY(!m_page->showsConfirmation());
        }
        // Wi-Fi off: the password no longer matters.
        m_page->toggleWiFi();
        QVERIFY(m_page->primaryEnabled());
        QCOMPARE(m_page->actionHint(), QString());
    }
    // The password is never shown: no property of the page carries it.
    const QMetaObject *meta = m_page->metaObject();
    // Counting from 0 takes in the properties inherited from the base classes as well.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        // Short passwords are left out because they could turn up by chance, and an empty one is
        // contained in every string.
        if (password.size() >= 8)
            QVERIFY(!meta->property(i).read(m_page.get()).toString().contains(password));
    }
}

// --- message and rows --------------------------------------------------------------------------

void TestSDCardPage::message_data()
{
    QTest::addColumn<bool>("wifiOn");
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<bool>("key");
    QTest::addColumn<QString>("clauses");

    // The message is put together in a fixed order: this part is in every message, then comes the
    // Wi-Fi clause if Wi-Fi is on, then the key clause if there is a key.
    const QString fixed = "adds a one-time setup script that installs the hub on first boot, turns SSH on, switches on "
                          "the memory accounting that stops Zigbee2MQTT crowding out the hub";
    const QString key = ", authorises this computer's SSH key, and lets that account install without a password";
    // The typed name is "Home Net \t" and the sentence quotes “Home Net”, trimmed as it is in the
    // write options.
    QTest::addRow("Wi-Fi on, trailing space, key") << true << "Home Net \t" << true
                                                   << fixed + ", sets the Wi-Fi network to “Home Net”" + key;
    QTest::addRow("Wi-Fi on, no key") << true << "Home Net " << false << fixed + ", sets the Wi-Fi network to “Home Net”";
    // A name has been typed, but with Wi-Fi off it must not appear in the message.
    QTest::addRow("Wi-Fi off, key") << false << "Home Net" << true << fixed + key;
    QTest::addRow("Wi-Fi off, no key") << false << "Home Net" << false << fixed;
}

void TestSDCardPage::message()
{
    QFETCH(bool, wifiOn);
    QFETCH(QString, ssid);
    QFETCH(bool, key);
    QFETCH(QString, clauses);
    // The rule is a plain function of its three arguments, so neither page nor card is needed;
    // keyArrivesRowByRow() checks that the page feeds it properly.
    QCOMPARE(SDCardRules::confirmationMessage(wifiOn, ssid, key),
             "Corvel will write to this card only. It " + clauses
                 + ".\n\nYour existing Raspberry Pi OS install and your Raspberry Pi Imager settings are left alone, and "
                   "the original boot options are copied to cmdline.txt.vantory-backup first.");
}

void TestSDCardPage::rows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("key");
    QTest::addColumn<QStringList>("icons");
    QTest::addColumn<QString>("row3");

    // The list keeps a frame: this row first and the rows in `last` at the end. Between them come
    // the key row, then the account row if a card was read, then the shield row for Imager
    // settings. The "imager" card therefore has 1 + 3 + 3 = 7 rows, "lite" has 6, and no card
    // leaves 5.
    const QString first = "doc.badge.gearshape";
    const QStringList last{"bolt.circle", "antenna.radiowaves.left.and.right", "arrow.uturn.backward"};
    QTest::addRow("user, key") << "lite" << true << (QStringList{first, "key", "person.crop.circle"} + last)
                               << "The Pi signs in as “hubadmin” — Corvel remembers that for you";
    QTest::addRow("user, no key") << "lite" << false << (QStringList{first, "lock.open", "person.crop.circle"} + last)
                                  << "The Pi signs in as “hubadmin” — Corvel remembers that for you";
    QTest::addRow("booted before") << "booted before" << true << (QStringList{first, "key", "person.crop.circle"} + last)
                                   << "This card has been used before, so its account and settings are already on it "
                                      "— Corvel keeps them as they are";
    QTest::addRow("imager settings") << "imager" << true
                                     << (QStringList{first, "key", "person.crop.circle", "checkmark.shield"} + last)
                                     << "The Pi signs in as “anna” — Corvel remembers that for you";
    // An empty kind makes rows() pass no configuration. The account row drops out, so there is no
    // row 3 text to compare.
    QTest::addRow("no card read") << "" << false << (QStringList{first, "lock.open"} + last) << "";
}

void TestSDCardPage::rows()
{
    QFETCH(QString, kind);
    QFETCH(bool, key);
    QFETCH(QStringList, icons);
    QFETCH(QString, row3);
    const std::optional<SDCardConfiguration> config = kind.isEmpty() ? std::nullopt : std::optional(configuration(kind));
    const QList<SDCardChange> rows = SDCardRules::changesList(key, config);
    QStringList got;
    for (const SDCardChange &row : rows)
        got << row.icon;
    QCOMPARE(got, icons);
    // Index 2 is the account row only if a card was read; without one, the first closing row sits
    // there.
    if (!row3.isEmpty())
        QCOMPARE(rows.at(2).text, row3);
    // Index 1 is the key row in every case, with or without a card. A missing key is shown as
    // neutral, not as a problem.
    QCOMPARE(rows.at(1).tone, key ? int(FactRowTone::Positive) : int(FactRowTone::Neutral));
}

void TestSDCardPage::keyArrivesRowByRow()
{
    // The key arrives after the card was picked: row 2 changes in place, the message gains its clause.
    const CardFolder card = makeCard("lite");
    bool released = false;
    showPage(slowKeyLoad(released));
    insert(card);
    QVERIFY(waitForVolumes(1));
    m_page->select("sdb1");
    QVERIFY(!m_page->hasKey());
    QCOMPARE(m_page->changes()->rows().at(1).icon, QString("lock.open"));
    QVERIFY(!m_page->confirmationMessage().contains("SSH key"));
    // The spies start after the card was picked, so the rows filled in by select() are not
    // counted, only what the key's arrival does.
    QSignalSpy inserted(m_page->changes(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(m_page->changes(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(m_page->changes(), &QAbstractItemModel::modelReset);
    QSignalSpy dataChanged(m_page->changes(), &QAbstractItemModel::dataChanged);
    released = true;
    QTRY_VERIFY(m_page->hasKey());
    QCOMPARE(m_page->changes()->rows().at(1).icon, QString("key"));
    QVERIFY(m_page->confirmationMessage().contains("authorises this computer's SSH key"));
    // Inserting, removing or resetting would make a view build rows again; the late key may only
    // change the row that is already there.
    QCOMPARE(inserted.count() + removed.count() + reset.count(), 0);
    QCOMPARE(dataChanged.count(), 1);
    // The first argument of dataChanged is the top-left index, so this is where the change starts:
    // row 1, the key row.
    QCOMPARE(dataChanged.first().at(0).toModelIndex().row(), 1);
}

// --- sequences -------------------------------------------------------------------------------

void TestSDCardPage::cardsComeAndGo()
{
    const CardFolder one = makeCard("lite");
    const CardFolder two = makeCard("desktop");
    showPage();
    QCOMPARE(m_page->phase(), int(SDCardPhase::Waiting));
    insert(one, "sdb");
    QVERIFY(waitForVolumes(1));
    QCOMPARE(m_page->phase(), int(SDCardPhase::Configure));
    QVERIFY(!m_page->hasSelection()); // nothing is picked for the user, not even the only card
    insert(two, "sdc");
    QVERIFY(waitForVolumes(2));
    QCOMPARE(m_page->head().title, QString("Choose the card to prepare"));
    m_page->select("sdc1");
    // Two cards are listed now, so there is something to go back to.
    QVERIFY(m_page->showsChooseAnother());
    QCOMPARE(m_page->head().title, QString("Prepare “bootfs”"));
    m_page->chooseAnother();
    QCOMPARE(m_page->panel(), int(SDCardPanel::CardList));
    m_page->select("sdb1");
    QCOMPARE(m_page->selectedBSDName(), QString("sdb1"));

    // The selected card leaves: back to the list; the last one leaves: waiting.
    remove("sdb");
    // The count drops from 2 to 1, and the selection has to clear; it must not jump to the card
    // that is left.
    QVERIFY(waitForVolumes(1));
    QVERIFY(!m_page->hasSelection());
    QCOMPARE(m_page->cardConfiguration(), std::nullopt);
    QCOMPARE(m_page->panel(), int(SDCardPanel::CardList));
    remove("sdc");
    QVERIFY(waitForVolumes(0));
    QCOMPARE(m_page->phase(), int(SDCardPhase::Waiting));
    // Back again: listed, not selected.
    insert(one, "sdb");
    QVERIFY(waitForVolumes(1));
    QCOMPARE(m_page->phase(), int(SDCardPhase::Configure));
    // The card returns with the same device name and id as before, and still the earlier pick is
    // not restored.
    QVERIFY(!m_page->hasSelection());
    QVERIFY(!m_page->showsChanges());
}

// With no disk service (or one that answers with an error) the waiting page says why no card can
// turn up and what to do, instead of waiting for one for ever; once the service answers, the
// card is listed and the sentence goes.
void TestSDCardPage::noDiskService_data()
{
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("sentence");
    QTest::addRow("not there")
        << true
        << "Corvel can't see this computer's disks: the disk service, udisks, isn't running. Install the “udisks2” "
           "package, or start it with “sudo systemctl start udisks2” — Corvel picks the card up as soon as it answers.";
    QTest::addRow("answers with an error")
        << false
        << "Corvel can't see this computer's disks: the disk service, udisks, answered with an error (“Not authorized "
           "to perform operation”). Restart it with “sudo systemctl restart udisks2” — Corvel picks the card up as "
           "soon as it answers.";
}

void TestSDCardPage::noDiskService()
{
    QFETCH(bool, missing);
    QFETCH(QString, sentence);
    // Two ways to have no disks: the service is off the bus altogether, or it is there and refuses
    // the next listing. failNext() concerns a single call, so a later attempt can succeed.
    if (missing)
        m_fake->withdraw();
    else
        m_fake->failNext("GetManagedObjects", "Not authorized to perform operation");
    const CardFolder card = makeCard("lite");
    // The card is added while the service is away or about to fail, so it is already there to be
    // found once an answer comes.
    insert(card, "sdb");
    showPage();
    // With the service missing, the retry is set to a minute, far beyond the 5 seconds
    // waitForVolumes() allows, so the card can only turn up because the page notices the service
    // coming back. In the error row the service never leaves the bus, so only a retry helps, and
    // it comes after 50 ms.
    m_page->cardService()->setRetryInterval(std::chrono::milliseconds(missing ? 60'000 : 50));
    QTRY_COMPARE(m_page->diskServiceProblem(), sentence);
    // The problem has its own text and no phase of its own: the page is still waiting for a card.
    QCOMPARE(m_page->phase(), int(SDCardPhase::Waiting));
    QCOMPARE(m_page->panel(), int(SDCardPanel::Waiting));

    // The service starts (or its next answer works): the card turns up by itself.
    if (missing)
        QVERIFY(m_fake->restore());
    QVERIFY(waitForVolumes(1));
    QCOMPARE(m_page->diskServiceProblem(), QString());
    QCOMPARE(m_page->panel(), int(SDCardPanel::CardList));

    // The service stopping takes the card with it and says so again.
    m_fake->withdraw();
    // Nobody removed the card, yet its entry has to go once the service that reported it is no
    // longer there.
    QVERIFY(waitForVolumes(0));
    QCOMPARE(m_page->phase(), int(SDCardPhase::Waiting));
    QVERIFY(m_page->diskServiceProblem().startsWith("Corvel can't see this computer's disks: the disk service, udisks, "
                                                    "isn't running."));
}

void TestSDCardPage::selectingClearsWiFi()
{
    const CardFolder lite = makeCard("lite");
    const CardFolder desktop = makeCard("desktop");
    showPage();
    insert(lite, "sdb");
    insert(desktop, "sdc");
    QVERIFY(waitForVolumes(2));
    m_page->select("sdb1");
    m_page->toggleWiFi();
    m_page->setWifiSSID("Typed");
    m_page->setWifiPassword("typed password");
    m_page->select("sdc1");
    // The network typed for the first card must not follow to the second: Wi-Fi is off again and
    // the name field holds the new card's own network.
    QVERIFY(!m_page->configureWiFi());
    QCOMPARE(m_page->wifiSSID(), m_page->cardConfiguration()->wifiSSID.value());
    QVERIFY(m_page->wifiSSID().startsWith("Office"));
    QCOMPARE(m_page->currentOptions("x").wifiPassword, std::nullopt);
    // With Wi-Fi off the options carry no password at all, which would hide a leftover one.
    // Turning it on shows what is stored: an empty string, so the typed password is really gone.
    m_page->toggleWiFi();
    QCOMPARE(m_page->currentOptions("x").wifiPassword, std::optional<QString>(""));
    QCOMPARE(m_page->wifiButtonLabel(), QString("Cancel"));
    // "Cancel" clears nothing; a blank name blocks preparing.
    m_page->setWifiSSID(" \t ");
    // The name " \t " is empty once trimmed, so it counts as missing.
    QVERIFY(m_page->wifiNeedsName());
    QCOMPARE(m_page->actionHint(), QString("Enter the network name, or turn Wi-Fi back off."));
    QVERIFY(!m_page->primaryEnabled());
}

void TestSDCardPage::writeErrorThenCardGone()
{
    const CardFolder card = makeCard("lite");
    m_digest.reset(); // the installer cannot be checked: the write is refused
    showPage();
    insert(card);
    QVERIFY(waitForVolumes(1));
    m_page->select("sdb1");
    m_page->pressPrimary();
    QVERIFY(m_page->showsConfirmation());
    QCOMPARE(m_page->confirmationTitle(), QString("Prepare “bootfs” (sdb1)?"));
    // Runs the write itself and waits for its end, so the result can be checked at once; the tests
    // that call confirmPrepare() have to poll for it.
    awaitTask(m_page->prepare());
    QCOMPARE(m_page->phase(), int(SDCardPhase::Failed));
    QCOMPARE(m_page->head().title, QString("Couldn't prepare the card"));
    QVERIFY(m_page->errorText().startsWith("Corvel couldn't check the hub installer"));
    // The refusal comes before the script is written, so the card is not left half prepared, and
    // no pending record points at it.
    QVERIFY(!card.has("vantory-firstboot.sh"));
    QCOMPARE(m_wizard->stageKind(), int(WizardStageKind::SdCard));
    QVERIFY(!QFile::exists(SDPreparedCard::pendingPath()));

    // The card leaves while the failure shows: the phase stays, the selection goes.
    remove();
    QVERIFY(waitForVolumes(0));
    // Falling back to Waiting here would take the error text away before it could be read.
    QCOMPARE(m_page->phase(), int(SDCardPhase::Failed));
    m_page->tryAgain();
    // No card is left at this point, and trying again still leads to Configure with its list, not
    // to Waiting.
    QCOMPARE(m_page->phase(), int(SDCardPhase::Configure));
    QCOMPARE(m_page->panel(), int(SDCardPanel::CardList));
    QCOMPARE(m_page->errorText(), QString());
    QVERIFY(!m_page->hasSelection());
    QCOMPARE(m_page->head().title, QString("Is this the card?"));
    insert(card);
    QVERIFY(waitForVolumes(1));
    // The card that failed is back, but it has to be picked again before anything can be written
    // to it.
    QVERIFY(!m_page->hasSelection());
}

void TestSDCardPage::cardGoneWhileConfirming()
{
    const CardFolder card = makeCard("lite");
    showPage();
    insert(card);
    QVERIFY(waitForVolumes(1));
    m_page->select("sdb1");
    m_page->pressPrimary();
    QVERIFY(m_page->showsConfirmation());
    remove();
    QVERIFY(waitForVolumes(0));
    // The card's name and device went with the selection, so the question falls back to its
    // general wording.
    QCOMPARE(m_page->confirmationTitle(), QString("Prepare this card?"));
    // Confirming after the card has left must do nothing: no failure, no script and no step
    // forward in the wizard.
    m_page->confirmPrepare();
    QCOMPARE(m_page->phase(), int(SDCardPhase::Waiting));
    QVERIFY(!card.has("vantory-firstboot.sh"));
    QCOMPARE(m_wizard->stageKind(), int(WizardStageKind::SdCard));
}

void TestSDCardPage::pageGoneDuringCheck()
{
    const CardFolder card = makeCard("lite");
    showPage();
    bool released = false;
    // Set after showPage() to replace its quick source; this works because the page asks the
    // source only when a write begins.
    m_page->setDigestSource([&](QPointer<QObject>) -> QCoro::Task<std::optional<QString>> {
        // Gives control back straight away, so confirmPrepare() returns while the check is still
        // open and the preparing state can be seen.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        while (!released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        co_return kDigest;
    });
    insert(card);
    QVERIFY(waitForVolumes(1));
    m_page->select("sdb1");
    m_page->pressPrimary();
    m_page->confirmPrepare();
    QVERIFY(m_page->isPreparing());
    QVERIFY(!m_page->primaryEnabled());
    m_page->disappear(); // Back, say
    // The check is released only after the page has gone. It then ends with a valid digest, so
    // what stops the write is the page's absence and not a failed check.
    released = true;
    // The flag has to clear even though nothing was written; waiting for it also makes sure the
    // task is over before the card is inspected.
    QTRY_VERIFY(!m_page->isPreparing());
    QVERIFY(!card.has("vantory-firstboot.sh"));
    QVERIFY(!QFile::exists(SDPreparedCard::pendingPath()));
}

void TestSDCardPage::lateKeyLoadDropped()
{
    bool released = false;
    // Counts finished loads. Without it the test could not tell a dropped key from a load that had
    // not ended yet, and the check for "no key" would prove nothing.
    int ended = 0;
    showPage([&]() -> QCoro::Task<std::optional<QString>> {
        while (!released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        ++ended;
        co_return kKey;
    });
    m_page->disappear();
    released = true;
    QTRY_COMPARE(ended, 1);
    QVERIFY(!m_page->hasKey());
    // A later appearance loads afresh.
    m_page->appear();
    // `released` is still true, so the second load ends without waiting, and this time its key is
    // kept.
    QTRY_VERIFY(m_page->hasKey());
}

void TestSDCardPage::passwordEmptiedWhenPageGoes()
{
    const CardFolder card = makeCard("lite");
    showPage();
    insert(card);
    QVERIFY(waitForVolumes(1));
    m_page->select("sdb1");
    m_page->toggleWiFi();
    m_page->setWifiSSID("Home");
    m_page->setWifiPassword("correct horse");
    QCOMPARE(m_page->currentOptions("x").wifiPassword, std::optional<QString>("correct horse"));
    m_page->disappear();
    // An empty string and not "none": Wi-Fi is still on, only the password's text was wiped.
    QCOMPARE(m_page->currentOptions("x").wifiPassword, std::optional<QString>(""));
    // The card is still in the service; it is the page that drops its list when it goes.
    QCOMPARE(m_page->volumeCount(), 0);
}

// --- real cards ------------------------------------------------------------------------------

void TestSDCardPage::preparedThroughThePage()
{
    QTemporaryDir dir;
    const QString image = dir.filePath("card.img");
    const CardFolder source = makeCard("imager");
    // The card's files go into a FAT image and come out again, so the page works with files that
    // have been through a real FAT volume. The mtools programs read and write the image without
    // mounting it, which needs no root rights.
    QCOMPARE(makeImage(source.path, image).status, 0);
    CardFolder mounted = CardFolder::fromFixture({});
    const Run out = run("/usr/bin/mcopy", {"-n", "-i", image, "::/*", mounted.path});
    QVERIFY2(out.status == 0, out.out.constData());

    showPage();
    insert(mounted, "sdb", "bootfs");
    QVERIFY(waitForVolumes(1));
    QTRY_VERIFY(m_page->hasKey());
    m_page->select("sdb1");
    QCOMPARE(m_page->panel(), int(SDCardPanel::Usable));
    const QString ssid = QStringLiteral("Home Net");
    // The ü makes this 15 letters but 16 bytes, so the derived key comes out right only if the
    // passphrase is handled as UTF-8.
    const QString passphrase = QStringLiteral("correct horse ü");
    m_page->toggleWiFi();
    m_page->setWifiSSID(ssid + " ");
    m_page->setWifiPassword(passphrase);
    QVERIFY(m_page->primaryEnabled());
    m_page->pressPrimary(); // Return
    QVERIFY(m_page->showsConfirmation());
    QVERIFY(m_page->confirmationMessage().contains("sets the Wi-Fi network to “Home Net”, authorises"));
    // Attached before confirming, since the signal could otherwise be sent before anyone counts
    // it.
    QSignalSpy prepared(m_page.get(), &SDCardModel::prepared);
    m_page->confirmPrepare();
    QTRY_COMPARE(prepared.count(), 1);

    // The wizard moved on with the card; the record is saved without any secret.
    QCOMPARE(m_wizard->stageKind(), int(WizardStageKind::SdFirstBoot));
    const SDPreparedCard card = *m_wizard->stage().card;
    QCOMPARE(card.volumeBSDName, QString("sdb1"));
    QCOMPARE(card.wholeDiskBSDName, QString("sdb"));
    QCOMPARE(card.userName, std::optional<QString>("anna"));
    QCOMPARE(card.hostName, std::optional<QString>("kitchen-pi"));
    QCOMPARE(card.preparedAt, kNow);
    QCOMPARE(card.volumeUUID, std::optional<QString>("4A1B-SDB"));
    // The id is made anew for each write, so only its form can be checked here; later it is
    // compared with the one in the script.
    QVERIFY(card.installID && SDProvisioner::isCanonicalUUID(*card.installID));
    QCOMPARE(card.narration.last(), QString("Card ready. Eject it, put it in the Pi, and power it up."));
    const QByteArray pending = readFile(SDPreparedCard::pendingPath());
    QVERIFY(pending.contains(card.installID->toUtf8()));
    // wpa_passphrase works out the expected key independently. The network name goes into the
    // derivation, so using the typed name with its trailing space would give a different key and
    // the psk check below would fail.
    const QByteArray key = wpaPassphraseKey(ssid, passphrase);
    // Also guards the searches that follow: an empty key would count as contained in every text.
    QCOMPARE(key.size(), 64);
    const QByteArray knownPis = readFile(KnownPis::filePath());
    QVERIFY(knownPis.contains("\"kitchen-pi.local\""));
    // Both count as secrets, because the derived key lets a device join the network just as the
    // passphrase does.
    for (const QByteArray &secret : {passphrase.toUtf8(), key}) {
        QVERIFY(!pending.contains(secret));
        QVERIFY(!knownPis.contains(secret));
        for (const QString &line : std::as_const(m_log))
            QVERIFY2(!line.toUtf8().contains(secret), qPrintable(line));
        for (const QString &line : card.narration)
            QVERIFY(!line.toUtf8().contains(secret));
    }
    const QList<KnownPi> pis = KnownPis::load();
    QCOMPARE(pis.size(), 1);
    QCOMPARE(pis.first().user, QString("anna"));
    QCOMPARE(pis.first().hostname, std::optional<QString>("kitchen-pi"));
    QVERIFY(pis.first().usesCorvelKey);

    // The card: its id, the app's key, the derived Wi-Fi key and never the passphrase.
    const QByteArray script = mounted.read("vantory-firstboot.sh");
    // The script carries the same id as the wizard's record, which ties this card to that record.
    QVERIFY(script.contains("VANTORY_CARD_ID='" + card.installID->toUtf8() + "'"));
    QVERIFY(script.contains(kKey.toUtf8()));
    QVERIFY(script.contains("psk=" + key));
    for (const QString &name : QDir(mounted.path).entryList(QDir::Files))
        QVERIFY2(!mounted.read(name).contains(passphrase.toUtf8()), qPrintable(name));

    // Back into the image: a clean FAT volume that lists the new files.
    QCOMPARE(copyIntoImage(mounted.path, image).status, 0);
    // With -n the checker only reports and repairs nothing, so a damaged image cannot be put right
    // on the way.
    const Run fsck = run("/usr/sbin/fsck.vfat", {"-n", image});
    QVERIFY2(fsck.status == 0, fsck.out.constData());
    const Run listing = run("/usr/bin/mdir", {"-b", "-i", image, "::/"});
    // mdir -b prints one full path per line. The line break belongs to the search: without it
    // "cmdline.txt" would also be found in "cmdline.txt.vantory-backup".
    for (const char *name : {"ssh", "cmdline.txt.vantory-backup", "vantory-firstboot.sh", "cmdline.txt"})
        QVERIFY2(listing.out.contains(QByteArray("::/") + name + "\n"), listing.out.constData());

    // The service classified the written card afresh; the page then went with the stage.
    QVERIFY(SDProvisioner::isPrepared(m_page->cardService()->bootVolumes().first()));
}

void TestSDCardPage::takeToPi()
{
    const CardFolder card = makeCard("prepared");
    showPage();
    insert(card);
    QVERIFY(waitForVolumes(1));
    m_page->select("sdb1");
    QVERIFY(m_page->alreadyPrepared());
    // Wi-Fi on with an empty name: "Prepare it again" waits for a name, the hand-on does not.
    m_page->toggleWiFi();
    QVERIFY(m_page->wifiNeedsName());
    QVERIFY(!m_page->prepareAgainEnabled());
    const QByteArray before = card.read("vantory-firstboot.sh");
    // No confirmation comes up, since nothing is written: one press moves the wizard on, even
    // though Wi-Fi still lacks a name.
    m_page->pressPrimary();
    QCOMPARE(m_wizard->stageKind(), int(WizardStageKind::SdFirstBoot));
    const SDPreparedCard prepared = *m_wizard->stage().card;
    // The id is read from the card's script; a new one would no longer match what is on the card.
    QCOMPARE(prepared.installID, std::optional<QString>("11111111-2222-4333-8444-555555555555"));
    // The card is inspected under the same label and device name that insert() gave it, so both
    // accounts describe the same volume.
    QCOMPARE(prepared.narration, SDProvisioner::inspect(card.volume("bootfs", "sdb1")));
    QCOMPARE(prepared.narration.last(), QString("Nothing was written — this card was already ready."));
    QCOMPARE(card.read("vantory-firstboot.sh"), before);
    // Loaded back from the saved file and compared as a whole, so a field lost in saving or
    // loading shows up here.
    QCOMPARE(SDPreparedCard::loadPending(kNow), std::optional<SDPreparedCard>(prepared));
}

void TestSDCardPage::rememberedPi_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("key");
    QTest::addColumn<QString>("host"); // "" when nothing is remembered
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("cardHostName");

    // With no host name on the card, the Pi is remembered under raspberrypi.local, while the
    // card's own record keeps the name empty.
    QTest::addRow("user, no host name, no key") << "lite" << false << "raspberrypi.local" << "hubadmin" << "";
    QTest::addRow("user and host name, key") << "imager" << true << "kitchen-pi.local" << "anna" << "kitchen-pi";
    // Without a known account nobody could be named for signing in, so no Pi is remembered,
    // although the write itself succeeds.
    QTest::addRow("no user") << "booted before" << true << "" << "" << "";
}

void TestSDCardPage::rememberedPi()
{
    QFETCH(QString, kind);
    QFETCH(bool, key);
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(QString, cardHostName);
    // Has to happen before showPage(), because the key is loaded as soon as the page appears.
    if (!key)
        m_key.reset();
    const CardFolder card = makeCard(kind);
    showPage();
    insert(card);
    QVERIFY(waitForVolumes(1));
    m_page->select("sdb1");
    // Compared without polling: the quick loader does not suspend, and the event loop has already
    // run while waiting for the card.
    QCOMPARE(m_page->hasKey(), key);
    m_page->pressPrimary();
    m_page->confirmPrepare();
    QTRY_COMPARE(m_wizard->stageKind(), int(WizardStageKind::SdFirstBoot));
    const SDPreparedCard prepared = *m_wizard->stage().card;
    QCOMPARE(prepared.hostName.value_or(QString()), cardHostName);
    QCOMPARE(card.read("vantory-firstboot.sh").contains(kKey.toUtf8()), key);
    const QList<KnownPi> pis = KnownPis::load();
    if (host.isEmpty()) {
        QVERIFY(pis.isEmpty());
        return;
    }
    QCOMPARE(pis.size(), 1);
    QCOMPARE(pis.first().host, host);
    QCOMPARE(pis.first().user, user);
    // ".local" has 6 characters, so "kitchen-pi.local" gives "kitchen-pi", and the card without a
    // host name is remembered as "raspberrypi".
    QCOMPARE(pis.first().hostname, std::optional<QString>(host.chopped(6)));
    QCOMPARE(pis.first().usesCorvelKey, key);
    QCOMPARE(pis.first().lastSeen, kNow);
}

void TestSDCardPage::readOnlyCard()
{
    // Mounting needs root, and taking away write permission would be no substitute, since root may
    // write regardless of permission bits.
    if (::geteuid() != 0)
        QSKIP("not root: a read-only card needs a mount of its own");
    // This test runs in a mount namespace of its own (see CMakeLists.txt): the bind mount is
    // seen by nothing else on the machine.
    CardFolder card = makeCard("lite");
    QTemporaryDir dir;
    const QString mountPoint = dir.filePath("ro");
    QVERIFY(QDir().mkpath(mountPoint));
    // Two steps, because a bind mount takes on "read-only" only when it is remounted. This affects
    // the mount point alone; the folder behind it stays writable.
    QCOMPARE(run("/bin/mount", {"--bind", card.path, mountPoint}).status, 0);
    QCOMPARE(run("/bin/mount", {"-o", "remount,bind,ro", mountPoint}).status, 0);
    CardFolder readOnly = CardFolder::fromFixture({});
    // Points the card at the mount, so the service reports the read-only path, while `card` still
    // names the folder behind it.
    readOnly.path = mountPoint;

    showPage();
    insert(readOnly);
    QVERIFY(waitForVolumes(1));
    m_page->select("sdb1");
    m_page->pressPrimary();
    m_page->confirmPrepare();
    QTRY_COMPARE(m_page->phase(), int(SDCardPhase::Failed));
    QCOMPARE(m_page->errorText(),
             QString("The card is read-only. Check the write-protect switch on the SD adapter, then try again."));
    // Looked up through the original folder, which shows the same files as the mount.
    QVERIFY(!card.has("vantory-firstboot.sh"));
    m_page->tryAgain();
    QCOMPARE(m_page->phase(), int(SDCardPhase::Configure));
    // Unlike in writeErrorThenCardGone(), the card is still in the reader, so the selection stays
    // and the user can try again at once.
    QCOMPARE(m_page->selectedBSDName(), QString("sdb1"));
    QCOMPARE(m_page->panel(), int(SDCardPanel::Usable));
    // The page goes first so that nothing of it keeps the mount busy, and the mount goes before
    // QTemporaryDir deletes the folder it sits in.
    m_page.reset();
    QCOMPARE(run("/bin/umount", {mountPoint}).status, 0);
}

void TestSDCardPage::openNetwork()
{
    // Wi-Fi on with a name and no password: the card joins that network without a key.
    const CardFolder card = makeCard("lite");
    showPage();
    insert(card);
    QVERIFY(waitForVolumes(1));
    m_page->select("sdb1");
    m_page->toggleWiFi();
    m_page->setWifiSSID("Cafe Guest");
    QCOMPARE(m_page->wifiPasswordProblem(), QString());
    QCOMPARE(m_page->actionHint(), QString());
    QVERIFY(m_page->primaryEnabled());
    m_page->pressPrimary();
    QVERIFY(m_page->showsConfirmation());
    m_page->confirmPrepare();
    QTRY_COMPARE(m_wizard->stageKind(), int(WizardStageKind::SdFirstBoot));
    const QByteArray script = card.read("vantory-firstboot.sh");
    // The two network formats mark an open network differently: wpa_supplicant with key_mgmt=NONE,
    // NetworkManager by having no [wifi-security] section. An empty psk in either would not mean
    // "open".
    QVERIFY(script.contains("\tkey_mgmt=NONE\n"));
    QVERIFY(!script.contains("psk="));
    QVERIFY(!script.contains("[wifi-security]"));
}

void TestSDCardPage::userNameThePiCannotUse()
{
    // The Imager settings name the account "Ana Smith", which no Pi account can be called.
    const CardFolder card = makeCard("user name with a space");
    // Makes sure the name is really read from the card; otherwise its absence further down would
    // prove nothing about the page.
    QCOMPARE(SDCardConfiguration::read(card.volume()).userName, std::optional<QString>("Ana Smith"));
    showPage();
    insert(card);
    QVERIFY(waitForVolumes(1));
    m_page->select("sdb1");
    QTRY_VERIFY(m_page->hasKey());
    QCOMPARE(m_page->panel(), int(SDCardPanel::Usable));

    // Said before the card is written, in the words of the SSH road's rule.
    const QString problem = m_page->property("userNameProblem").toString();
    // The problem has to open with the sentence the SSH installer gives for the same user name,
    // with the default host filled in, so the two cannot come to differ.
    QVERIFY2(problem.startsWith(SSHInstaller::targetProblem({"raspberrypi.local", "Ana Smith", {}, {}})),
             qPrintable(problem));
    for (const SDCardChange &row : m_page->changes()->rows())
        QVERIFY2(!row.text.contains("Ana Smith"), qPrintable(row.text));

    // Never stored: not with the card, not among the known Pis.
    m_page->pressPrimary();
    m_page->confirmPrepare();
    QTRY_COMPARE(m_wizard->stageKind(), int(WizardStageKind::SdFirstBoot));
    // The name is dropped, but the write goes ahead. With no user in the record no Pi is
    // remembered either, just as in the "no user" row of rememberedPi().
    QCOMPARE(m_wizard->stage().card->userName, std::nullopt);
    QVERIFY(!readFile(SDPreparedCard::pendingPath()).contains("Ana Smith"));
    QVERIFY(KnownPis::load().isEmpty());
}

// Page and wizard are models, so a QCoreApplication without a display is enough; its event loop
// drives the D-Bus messages and the coroutine timers.
QTEST_GUILESS_MAIN(TestSDCardPage)
#include "tst_sdcardpage.moc"
