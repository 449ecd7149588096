// The target picker: which records it offers and when, what the resume cards say, discarding,
// the rows of the hubs found on the network and what their buttons hand to the wizard, and the
// relative time phrase.

#include "design/tones.h"
#include "wizard/relativetime.h"
#include "wizard/targetpickermodel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

// Every age in these tests counts from this fixed moment, never from the real clock, so the
// results at the boundaries repeat exactly. The picker gets it through setClock, relativeTimeText
// as its second argument.
const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc());

// Builds the record in memory only; nothing reaches the disk until the caller calls save(). Pass
// std::nullopt as the board for an install whose Pi model is unknown.
PendingPiInstall pending(const QDateTime &startedAt, std::optional<QString> board = QStringLiteral("Raspberry Pi 5"))
{
    PendingPiInstall p;
    p.host = QStringLiteral("10.0.0.7");
    p.user = QStringLiteral("pi");
    p.board = std::move(board);
    p.installID = QStringLiteral("install-1");
    p.startedAt = startedAt;
    return p;
}

SDPreparedCard card(const QDateTime &preparedAt)
{
    SDPreparedCard c;
    c.wholeDiskBSDName = QStringLiteral("sdb");
    c.volumeBSDName = QStringLiteral("sdb1");
    c.volumeName = QStringLiteral("bootfs");
    c.preparedAt = preparedAt;
    return c;
}

// An unset claimed differs from false: it stands for a hub that did not say. An unset host or port
// also stays unset here, so the rows below can check what the model falls back to.
DiscoveredHub hub(const QString &name, std::optional<QString> id, std::optional<bool> claimed,
                  std::optional<QString> host = std::nullopt, std::optional<int> port = std::nullopt)
{
    return DiscoveredHub{name, std::move(id), claimed, std::move(host), port};
}

} // namespace

// Qt Test runs init() before each test function and before each data row, so no test sees records
// saved by another.
class TestTargetPicker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void resumeAge_data();
    void resumeAge();
    void resumeTexts();
    void discard();
    void foundRows_data();
    void foundRows();
    void foundRowUpdates();
    void relativeTime_data();
    void relativeTime();

private:
    // Owns the folder of the running test. Assigning the next one deletes the previous folder with
    // all that was saved in it.
    std::unique_ptr<QTemporaryDir> m_home;
    QString dataFolder() const { return m_home->filePath(QStringLiteral("data/vantory-corvel")); }
};

// The variable must be set before a record is saved or its path asked for, or the test would work
// on the user's real data folder. The "data" folder itself is not created here, so the first save
// has to create it.
void TestTargetPicker::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", m_home->filePath(QStringLiteral("data")).toUtf8());
}

// The limit is seven days, 7 × 86400 = 604800 seconds, and it is exclusive: 604799 is still
// offered, 604800 no longer. The fault rows use an age of 60 seconds, so only the fault can be the
// reason that nothing is offered.
void TestTargetPicker::resumeAge_data()
{
    QTest::addColumn<bool>("install"); // which record: the install, else the card
    QTest::addColumn<qint64>("age");   // seconds before now of its date
    QTest::addColumn<QString>("fault"); // "", "undecodable", "unreadable", "no data folder"
    QTest::addColumn<bool>("offered");

    for (bool install : {true, false}) {
        // Goes into the row name, since both passes of the loop add the same seven cases and the
        // names have to differ.
        const char *which = install ? "install" : "card";
        QTest::addRow("%s one second fresh", which) << install << qint64(604799) << "" << true;
        QTest::addRow("%s exactly seven days", which) << install << qint64(604800) << "" << false;
        QTest::addRow("%s older", which) << install << qint64(90 * 86400) << "" << false;
        QTest::addRow("%s in the future", which) << install << qint64(-3600) << "" << true;
        QTest::addRow("%s undecodable", which) << install << qint64(60) << "undecodable" << false;
        QTest::addRow("%s unreadable", which) << install << qint64(60) << "unreadable" << false;
        QTest::addRow("%s no data folder", which) << install << qint64(60) << "no data folder" << false;
    }
}

// Saves one good record, damages it or its surroundings as the row asks, then loads. Whatever the
// outcome, loading must signal once and leave the disk as it was.
void TestTargetPicker::resumeAge()
{
    QFETCH(bool, install);
    QFETCH(qint64, age);
    QFETCH(QString, fault);
    QFETCH(bool, offered);

    // A negative age gives a date ahead of the clock: -3600 becomes 13:00 against a now of 12:00.
    const QDateTime at = kNow.addSecs(-age);
    install ? pending(at).save() : card(at).savePending();
    // Taken before the "no data folder" case changes XDG_DATA_HOME, so it keeps pointing at the
    // record just saved.
    const QString path = install ? PendingPiInstall::filePath() : SDPreparedCard::pendingPath();
    QVERIFY(QFile::exists(path));
    if (fault == QLatin1String("undecodable")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Breaks off inside an array, so this is not valid JSON, and host is a number where the
        // record holds text.
        f.write("{\"host\": 7, \"volumeName\": [");
    } else if (fault == QLatin1String("unreadable")) {
        // The file has to go first, because mkpath cannot make a folder where a file already has
        // that name.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path)); // a folder where the file should be: even root cannot read it as a file
    } else if (fault == QLatin1String("no data folder")) {
        // A path below a plain file can neither exist nor be created, so the data folder is out of
        // reach while the saved record stays intact in the old place.
        QFile blocker(m_home->filePath(QStringLiteral("plain-file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        qputenv("XDG_DATA_HOME", blocker.fileName().toUtf8() + "/below");
    }
    // Stays empty when the path is a folder, as the open fails then.
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    TargetPickerModel picker;
    picker.setClock([] { return kNow; });
    // The spy has to be attached before loading, or the signal would be missed. One signal is
    // expected even when no record is offered.
    QSignalSpy changed(&picker, &TargetPickerModel::resumablesChanged);
    picker.loadResumables();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(install ? picker.hasPendingInstall() : picker.hasPendingCard(), offered);
    // The other kind was never saved, so a record must not show up under the wrong card.
    QVERIFY(!(install ? picker.hasPendingCard() : picker.hasPendingInstall()));
    // Reading changes nothing on disk.
    QVERIFY(QFileInfo::exists(path));
    // For the folder case this open fails and the comparison is skipped; the existence check above
    // is what covers that case.
    QFile after(path);
    if (after.open(QIODevice::ReadOnly))
        QCOMPARE(after.readAll(), before);
}

void TestTargetPicker::resumeTexts()
{
    pending(kNow.addSecs(-2 * 3600)).save();
    // One day and one minute ago, which the card's message has to phrase as "yesterday".
    card(kNow.addSecs(-86400 - 60)).savePending();
    TargetPickerModel picker;
    picker.setClock([] { return kNow; });
    picker.loadResumables();
    QVERIFY(picker.hasPendingInstall());
    QVERIFY(picker.hasPendingCard());

    const ResumeCardTexts installCard = picker.installCard();
    QCOMPARE(installCard.step, QStringLiteral("Installing · step 3 of 4"));
    QCOMPARE(installCard.message, QStringLiteral("Raspberry Pi 5 at 10.0.0.7 started installing the hub 2 hours ago. It "
                                                 "runs on the Pi, so it has carried on without this window — open it to "
                                                 "see how far it has got."));
    // Exactly one blank line, so the message has two paragraphs.
    QCOMPARE(installCard.discardMessage.count(QStringLiteral("\n\n")), 1);
    QVERIFY(installCard.discardMessage.contains(QStringLiteral("under \"Found on your network\" when it finishes")));

    const ResumeCardTexts cardCard = picker.cardCard();
    QCOMPARE(cardCard.step, QStringLiteral("Card prepared · step 2 of 4 next"));
    QCOMPARE(cardCard.message, QStringLiteral("You prepared “bootfs” yesterday. Put it in the Pi and Corvel picks up "
                                              "where it left off — the card doesn't need preparing again."));
    QCOMPARE(cardCard.discardAction, QStringLiteral("Stop setting it up"));

    // Without a board the install card names the machine plainly.
    pending(kNow.addSecs(-300), std::nullopt).save();
    // The save above replaced the first install record, as both use the same file; loading again
    // brings the version without a board into the picker. Its 300 seconds read as 5 minutes.
    picker.loadResumables();
    QVERIFY(picker.installCard().message.startsWith(QStringLiteral("A Raspberry Pi at 10.0.0.7 started installing the hub 5 minutes ago.")));

    // Opening a card hands the record as read to the wizard.
    WizardModel wizard;
    picker.setCallbacks(wizard.callbacks());
    picker.openPendingInstall();
    // Compares the stage together with the record it carries, not just its kind.
    QCOMPARE(wizard.stage(), WizardStage::piInstall(picker.pendingInstall()));
}

// Discarding one record must clear it both in the picker and on disk and leave the other alone.
// There is no reload in between, so the picker's answers have to change through the discard
// itself.
void TestTargetPicker::discard()
{
    pending(kNow.addSecs(-60)).save();
    card(kNow.addSecs(-60)).savePending();
    TargetPickerModel picker;
    picker.setClock([] { return kNow; });
    picker.loadResumables();

    picker.discardPendingCard();
    QVERIFY(!picker.hasPendingCard());
    QVERIFY(picker.hasPendingInstall());
    QVERIFY(!QFile::exists(SDPreparedCard::pendingPath()));
    QVERIFY(QFile::exists(PendingPiInstall::filePath()));

    picker.discardPendingInstall();
    QVERIFY(!picker.hasPendingInstall());
    QVERIFY(!QFile::exists(PendingPiInstall::filePath()));
    // The rest of the folder is untouched.
    QVERIFY(QDir(dataFolder()).exists());
}

// A saved hub is known by its id, not its name, and being saved outranks being claimed. A hub that
// does not say whether it is claimed counts as ready to claim.
void TestTargetPicker::foundRows_data()
{
    QTest::addColumn<DiscoveredHub>("found");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<int>("tone");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("address");
    // Null and empty differ here: rows that must not open anything need QString(), since "" would
    // be a non-null id and make the test expect a signal.
    QTest::addColumn<QString>("opened"); // the id "Open" hands over; null: "Open" does nothing

    const int positive = StatusBadgeTone::Positive;
    const int neutral = StatusBadgeTone::Neutral;
    // The store holds "saved-1", whose service name is "Kitchen Hub".
    QTest::addRow("saved") << hub("Kitchen Hub", QStringLiteral("saved-1"), false, QStringLiteral("10.0.0.9"), 8420)
                           << "In My Hubs" << positive << "checkmark.seal.fill" << "Open" << "10.0.0.9:8420" << "saved-1";
    // The name differs from the saved one, so only the id can match. With no host there is no
    // address to show.
    QTest::addRow("saved though claimed") << hub("Other name", QStringLiteral("saved-1"), true)
                                          << "In My Hubs" << positive << "checkmark.seal.fill" << "Open" << "" << "saved-1";
    QTest::addRow("claimed by someone") << hub("Hub B", QStringLiteral("b"), true, QStringLiteral("10.0.0.2"), 9000)
                                        << "Claimed" << neutral << "server.rack" << "" << "10.0.0.2:9000" << QString();
    // Without a port the address falls back to 8420.
    QTest::addRow("claimed absent") << hub("Hub C", QStringLiteral("c"), std::nullopt, QStringLiteral("hub-c.local"))
                                    << "Ready to claim" << positive << "server.rack" << "Claim" << "hub-c.local:8420" << QString();
    // Name, host and port all equal the saved hub's, yet without an id the row must not count as
    // saved.
    QTest::addRow("no id, same name as saved") << hub("Kitchen Hub", std::nullopt, false, QStringLiteral("10.0.0.9"), 8420)
                                               << "Ready to claim" << positive << "server.rack" << "Claim" << "10.0.0.9:8420" << QString();
}

void TestTargetPicker::foundRows()
{
    QFETCH(DiscoveredHub, found);
    KnownHub saved;
    saved.hubID = QStringLiteral("saved-1");
    saved.name = QStringLiteral("Kitchen Hub");
    saved.host = QStringLiteral("10.0.0.9");

    TargetPickerModel picker;
    FoundHubsModel *rows = picker.found();
    // The row carries its saved flag ready-made; isSaved works it out here from the list of known
    // hubs, and the model only shows the result.
    rows->setRows({FoundHubRow{found, FoundHubsModel::isSaved(found, {saved})}});
    QCOMPARE(rows->rowCount(), 1);
    const QModelIndex row = rows->index(0);
    QTEST(row.data(FoundHubsModel::BadgeTextRole).toString(), "badge");
    QTEST(row.data(FoundHubsModel::BadgeToneRole).toInt(), "tone");
    QTEST(row.data(FoundHubsModel::SymbolRole).toString(), "symbol");
    QTEST(row.data(FoundHubsModel::ActionTextRole).toString(), "action");
    QTEST(row.data(FoundHubsModel::AddressRole).toString(), "address");
    QVERIFY(row.data(FoundHubsModel::IsFirstRole).toBool());

    WizardModel wizard;
    picker.setCallbacks(wizard.callbacks());
    QSignalSpy openedSpy(&wizard, &WizardModel::openHubRequested);
    // Called for every row, also those without an "Open" button, so the picker itself has to
    // refuse and not rely on the button being hidden.
    picker.open(0);
    QFETCH(QString, opened);
    if (opened.isNull()) {
        QCOMPARE(openedSpy.size(), 0);
    } else {
        QCOMPARE(openedSpy.size(), 1);
        QCOMPARE(openedSpy.first().first().toString(), opened);
    }
    // Opening a hub leaves through the signal and must not move the wizard to another stage.
    QCOMPARE(wizard.stage(), WizardStage::chooseTarget());

    // "Claim" goes to the claim stage only where the row offers it.
    picker.claim(0);
    QFETCH(QString, action);
    if (action == QLatin1String("Claim"))
        QCOMPARE(wizard.stage(), WizardStage::claim(found.host.value_or(QString()), found.port.value_or(8420), std::nullopt, std::nullopt));
    else
        QCOMPARE(wizard.stage(), WizardStage::chooseTarget());
}

// Rows follow the list by identity with row updates; the divider moves with the first row.
void TestTargetPicker::foundRowUpdates()
{
    FoundHubsModel rows;
    const FoundHubRow a{hub("A", QStringLiteral("a"), false), false};
    // Has no id, so the model has to recognise this row by something else when it comes back with
    // a changed saved flag.
    const FoundHubRow b{hub("B", std::nullopt, false), false};
    const FoundHubRow c{hub("C", QStringLiteral("c"), true), false};
    rows.setRows({a, b, c});
    // The spies start after the first fill, so they count only what the later updates cause.
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);

    // A goes, B is saved meanwhile (same identity), C stays.
    FoundHubRow bSaved = b;
    bSaved.saved = true;
    rows.setRows({bSaved, c});
    QCOMPARE(reset.size(), 0);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(rows.rows(), (QList<FoundHubRow>{bSaved, c}));
    QVERIFY(rows.index(0).data(FoundHubsModel::IsFirstRole).toBool());
    QVERIFY(!rows.index(1).data(FoundHubsModel::IsFirstRole).toBool());
    // B changes twice over, as it becomes saved and becomes the first row. The model may report
    // that in one signal or several, so only a minimum is checked.
    QVERIFY(changed.size() >= 1);

    rows.setRows({});
    QCOMPARE(rows.rowCount(), 0);
    // Emptying the list must also go through row removals, not a reset.
    QCOMPARE(reset.size(), 0);
}

// Only whole units count and the rest is dropped, in both directions. The rows sit on or near the
// points where the wording moves to the next unit.
void TestTargetPicker::relativeTime_data()
{
    QTest::addColumn<qint64>("ago"); // seconds; negative: in the future
    QTest::addColumn<QString>("text");

    QTest::addRow("same moment") << qint64(0) << "now";
        QTest::addRow("1 second") << qint64(1) << "1 second ago";
    QTest::addRow("45 seconds") << qint64(45) << "45 seconds ago";
    QTest::addRow("1 minute") << qint64(60) << "1 minute ago";
    // 359 seconds, one short of six minutes, still reads as 5.
    QTest::addRow("5 minutes") << qint64(5 * 60 + 59) << "5 minutes ago";
    QTest::addRow("1 hour") << qint64(3600) << "1 hour ago";
    QTest::addRow("23 hours") << qint64(23 * 3600 + 3599) << "23 hours ago";
    QTest::addRow("yesterday") << qint64(86400) << "yesterday";
    QTest::addRow("3 days") << qint64(3 * 86400 + 10) << "3 days ago";
    // One second below a week gives 6 days; the next row, one second later, switches to "last
    // week".
    QTest::addRow("6 days 23 hours") << qint64(604799) << "6 days ago";
    QTest::addRow("last week") << qint64(604800) << "last week";
    QTest::addRow("2 weeks") << qint64(15 * 86400) << "2 weeks ago";
    QTest::addRow("2 months") << qint64(70 * 86400) << "2 months ago";
    QTest::addRow("last year") << qint64(400 * 86400) << "last year";
    QTest::addRow("in 2 hours") << qint64(-2 * 3600) << "in 2 hours";
    // 90 seconds ahead drops to one whole minute and is not rounded up to two.
    QTest::addRow("in 1 minute") << qint64(-90) << "in 1 minute";
    QTest::addRow("tomorrow") << qint64(-86400 - 5) << "tomorrow";
    QTest::addRow("in 4 days") << qint64(-4 * 86400) << "in 4 days";
}

void TestTargetPicker::relativeTime()
{
    QFETCH(qint64, ago);
    // The moment described comes first and the reference second; swapping them would turn past
    // into future.
    QTEST(relativeTimeText(kNow.addSecs(-ago), kNow), "text");
}

// Runs with a QCoreApplication, so these tests need no display; the models are exercised without
// any view.
QTEST_GUILESS_MAIN(TestTargetPicker)
#include "tst_targetpicker.moc"
