// The prepared-card record: its file, its coding and the seven-day window.
#include "platform/appdata.h"
#include "provisioning/sdpreparedcard.h"
#include "referencedates.h"

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {

// Gives an empty array both for an empty file and for one that cannot be opened, so a comparison
// proves something only when the expected bytes are not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole file and creates no folders, so the parent must exist beforehand. A failing
// QVERIFY returns from this helper alone: the test is marked as failed, but the caller carries on
// with its next line.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// One fixed moment serves as both the preparation time and the current time, so results do not
// depend on the machine's clock. The 589 milliseconds make a coding that rounds to whole seconds
// fail the equality checks.
const QDateTime kNow(QDate(2026, 3, 14), QTime(9, 26, 53, 589), QTimeZone::utc());

// Sets every optional field and picks values that are hard to encode: a path with a space, an
// empty narration line and curly quotes outside ASCII.
SDPreparedCard fullCard()
{
    SDPreparedCard card;
    card.wholeDiskBSDName = "sdb";
    card.volumeBSDName = "sdb1";
    card.volumeName = "bootfs";
    card.volumeURL = QUrl::fromLocalFile("/media/me/boot fs");
    card.narration = {"Wrote the first-boot script.", "", "Wi-Fi: “Home”"};
    card.userName = "pi";
    card.hostName = "hubpi";
    card.preparedAt = kNow;
    card.installID = "0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B";
    card.volumeUUID = "4A1B-2C3D";
    return card;
}

// Leaves volumeURL, userName, hostName, installID and volumeUUID unset and the narration empty.
// The expected key list in roundTrip_data() depends on exactly this set.
SDPreparedCard bareCard()
{
    SDPreparedCard card;
    card.wholeDiskBSDName = "mmcblk0";
    card.volumeBSDName = "mmcblk0p1";
    card.volumeName = "boot";
    card.preparedAt = kNow;
    return card;
}

} // namespace

// Checks the record first as JSON text and then as the pending file on disk. Each test and each
// data row gets its own data home through XDG_DATA_HOME, so no saved record leaks into the next
// row. Times are passed in as kNow, which lets the window tests set an age by moving preparedAt
// instead of waiting.
class TestSDPreparedCard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void nullOptionalsReadAsAbsent();
    void dates_data();
    void dates();
    void badRecords_data();
    void badRecords();
    void mdnsHost_data();
    void mdnsHost();
    void equalityAndHash();

    void saveCreatesFolderAndReplaces();
    void clearWithoutFile();
    void pendingWindow_data();
    void pendingWindow();
    void unreadableFileIsNoCardAndStays();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

// Runs before each data row too. The variable has to be set before anything asks for
// pendingPath(), or the test would work on the user's own data folder.
void TestSDPreparedCard::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("XDG_DATA_HOME", m_home->path().toUtf8());
}

void TestSDPreparedCard::cleanup()
{
    m_home.reset();
}

// The key lists must be in sorted order, because roundTrip() sorts the keys it finds. An unset
// optional is expected to leave no key at all, while an empty narration still writes its key.
void TestSDPreparedCard::roundTrip_data()
{
    QTest::addColumn<SDPreparedCard>("card");
    QTest::addColumn<QStringList>("keys");
    QTest::addRow("every field") << fullCard()
                                 << QStringList{"hostName", "installID", "narration", "preparedAt", "userName",
                                                "volumeBSDName", "volumeName", "volumeURL", "volumeUUID",
                                                "wholeDiskBSDName"};
    QTest::addRow("no optionals") << bareCard()
                                  << QStringList{"narration", "preparedAt", "volumeBSDName", "volumeName",
                                                 "wholeDiskBSDName"};
}

void TestSDPreparedCard::roundTrip()
{
    QFETCH(SDPreparedCard, card);
    QFETCH(QStringList, keys);
    const QByteArray bytes = json::encode(card);
    // Looks for the spacing an indented or loosely spaced encoder would add. The search also
    // covers string values, so card texts in the rows must not contain these sequences themselves.
    QVERIFY(!bytes.contains('\n') && !bytes.contains("\": ") && !bytes.contains(", \"")); // compact
    QStringList written;
    for (const auto &key : json::parse(bytes).toMap().keys())
        written << key.toString();
    written.sort();
    QCOMPARE(written, keys);
    QCOMPARE(json::decode<SDPreparedCard>(bytes), card);

    card.savePending();
    QCOMPARE(SDPreparedCard::loadPending(kNow), std::optional<SDPreparedCard>(card));
}

// Reading is more lenient than writing: null in an optional field equals a missing key, and the
// unknown key "extra" is ignored. The number counts seconds from the start of 2001 in UTC: 9203
// days of 86400 seconds plus 34013.589 seconds give kNow.
void TestSDPreparedCard::nullOptionalsReadAsAbsent()
{
    const QByteArray text = R"({"wholeDiskBSDName":"mmcblk0","volumeBSDName":"mmcblk0p1","volumeName":"boot",)"
                            R"("volumeURL":null,"narration":[],"userName":null,"hostName":null,)"
                            R"("preparedAt":795173213.589,"installID":null,"volumeUUID":null,"extra":1})";
    QCOMPARE(json::decode<SDPreparedCard>(text), bareCard());
}

void TestSDPreparedCard::dates_data()
{
    addReferenceDateRows();
}

// A row with an invalid moment means the number must be refused. For the others the number is
// compared as a double after encoding again, so a different spelling of the same value passes.
void TestSDPreparedCard::dates()
{
    QFETCH(QByteArray, number);
    QFETCH(QDateTime, moment);
    const QByteArray text = R"({"wholeDiskBSDName":"sdb","volumeBSDName":"sdb1","volumeName":"bootfs",)"
                            R"("narration":["a"],"preparedAt":)"
        + number + "}";
    if (!moment.isValid()) {
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, json::decode<SDPreparedCard>(text));
        return;
    }
    const SDPreparedCard card = json::decode<SDPreparedCard>(text);
    QCOMPARE(card.preparedAt, moment);
    QCOMPARE(json::parse(json::encode(card)).toMap().value(QLatin1String("preparedAt")).toDouble(), number.toDouble());
}

void TestSDPreparedCard::badRecords_data()
{
    QTest::addColumn<QByteArray>("text");
    // Ends in a comma, so each row only appends the fields it wants to spoil. Rows built on it
    // have sound device and volume names, which leaves the appended part as the sole reason for
    // refusal.
    const QByteArray head = R"({"wholeDiskBSDName":"sdb","volumeBSDName":"sdb1","volumeName":"bootfs",)";
    QTest::addRow("not json") << QByteArray("{\"wholeDiskBSDName\":");
    QTest::addRow("null") << QByteArray("null");
    QTest::addRow("array") << QByteArray("[]");
    QTest::addRow("no preparedAt") << head + R"("narration":[]})";
    QTest::addRow("no narration") << head + R"("preparedAt":1})";
    QTest::addRow("narration not a list") << head + R"("narration":"x","preparedAt":1})";
    QTest::addRow("narration holds a number") << head + R"("narration":["a",2],"preparedAt":1})";
    QTest::addRow("host as number") << head + R"("narration":[],"preparedAt":1,"hostName":7})";
    QTest::addRow("web URL") << head + R"("narration":[],"preparedAt":1,"volumeURL":"https://example.com/x"})";
    QTest::addRow("URL not a URL") << head + R"("narration":[],"preparedAt":1,"volumeURL":"::"})";
    QTest::addRow("device as null") << QByteArray(R"({"wholeDiskBSDName":null,"volumeBSDName":"sdb1",)"
                                                  R"("volumeName":"b","narration":[],"preparedAt":1})");
}

void TestSDPreparedCard::badRecords()
{
    QFETCH(QByteArray, text);
    QVERIFY_THROWS_EXCEPTION(json::DecodeError, json::decode<SDPreparedCard>(text));
    // The same text must throw when decoded directly but count as no card when loaded from disk.
    // QFile creates no folders, so this write in a fresh home relies on pendingPath() having made
    // the data folder.
    writeRaw(SDPreparedCard::pendingPath(), text);
    QCOMPARE(SDPreparedCard::loadPending(kNow), std::nullopt);
}

void TestSDPreparedCard::mdnsHost_data()
{
    QTest::addColumn<std::optional<QString>>("hostName");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::addRow("none") << std::optional<QString>() << std::optional<QString>();
    // An empty host name counts as none; otherwise the result would be the useless name ".local".
    QTest::addRow("empty") << std::optional<QString>("") << std::optional<QString>();
    QTest::addRow("name") << std::optional<QString>("hubpi") << std::optional<QString>("hubpi.local");
}

void TestSDPreparedCard::mdnsHost()
{
    QFETCH(std::optional<QString>, hostName);
    QFETCH(std::optional<QString>, expected);
    SDPreparedCard card = bareCard();
    card.hostName = hostName;
    QCOMPARE(card.mdnsHost(), expected);
    QCOMPARE(card.mdnsHostText(), expected.value_or(QString()));
}

void TestSDPreparedCard::equalityAndHash()
{
    const SDPreparedCard a = fullCard();
    SDPreparedCard b = fullCard();
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    // Even an empty extra line makes the narration different, so equality may not skip blanks.
    b.narration.append(QString());
    QVERIFY(a != b);
    b = fullCard();
    b.volumeURL.reset();
    QVERIFY(a != b);
    QVERIFY(qHash(a) != qHash(b));
    b = fullCard();
    // One millisecond is the smallest step QDateTime can hold, so times are compared without
    // rounding.
    b.preparedAt = b.preparedAt.addMSecs(1);
    QVERIFY(a != b);
}

void TestSDPreparedCard::saveCreatesFolderAndReplaces()
{
    const QString folder = m_home->path() + "/vantory-corvel";
    QVERIFY(!QFileInfo::exists(folder));
    fullCard().savePending();
    QCOMPARE(SDPreparedCard::pendingPath(), folder + "/pending-first-boot.json");
    QVERIFY(QFileInfo::exists(SDPreparedCard::pendingPath()));
    // The mask keeps the owner, group and other bits and drops Qt's separate "user" bits, 0x0700,
    // which describe the current user. What remains must be read and write for the owner alone,
    // mode 0600.
    QCOMPARE(QFile::permissions(SDPreparedCard::pendingPath()) & 0x7077,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    bareCard().savePending();
    QCOMPARE(SDPreparedCard::loadPending(kNow), std::optional<SDPreparedCard>(bareCard()));
    // Saving over an existing record must leave one file, with no temporary file beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"pending-first-boot.json"});

    SDPreparedCard::clearPending();
    QVERIFY(!QFileInfo::exists(SDPreparedCard::pendingPath()));
    QCOMPARE(SDPreparedCard::loadPending(kNow), std::nullopt);
}

void TestSDPreparedCard::clearWithoutFile()
{
    SDPreparedCard::clearPending();
    QVERIFY(!QFileInfo::exists(SDPreparedCard::pendingPath()));
    // No data folder at all: a home below a plain file can never be created.
    writeRaw(m_home->filePath("file"), "x");
    // A path below a plain file fails for root as well, which a folder without write permission
    // would not. With no folder, the path is empty and saving, clearing and loading must all pass
    // quietly.
    qputenv("XDG_DATA_HOME", m_home->filePath("file/below").toUtf8());
    QCOMPARE(SDPreparedCard::pendingPath(), QString());
    fullCard().savePending();
    SDPreparedCard::clearPending();
    QCOMPARE(SDPreparedCard::loadPending(kNow), std::nullopt);
}

void TestSDPreparedCard::pendingWindow_data()
{
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<bool>("pending");
    QTest::addRow("just now") << qint64(0) << true;
    QTest::addRow("6 days 23 hours") << qint64(6 * 86400 + 23 * 3600) << true;
    // Here -1 is a marker and not an age: pendingWindow() turns it into 604,799,999 ms, one less
    // than seven days. Together with the next row it pins the limit as exclusive, since
    // 604,800,000 ms is already too old.
    QTest::addRow("a millisecond short of 7 days") << qint64(-1) << true;
    QTest::addRow("exactly 7 days") << qint64(7 * 86400) << false;
    QTest::addRow("a month") << qint64(30 * 86400) << false;
}

void TestSDPreparedCard::pendingWindow()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(bool, pending);
    SDPreparedCard card = bareCard();
    card.preparedAt = ageSeconds < 0 ? kNow.addMSecs(-(7 * 86400 * 1000LL - 1)) : kNow.addSecs(-ageSeconds);
    card.savePending();
    QCOMPARE(card.isPendingAt(kNow), pending);
    QCOMPARE(SDPreparedCard::loadPending(kNow).has_value(), pending);
    // An old record is ignored, not deleted.
    QVERIFY(QFileInfo::exists(SDPreparedCard::pendingPath()));
}

// A damaged record must be left in place, not cleaned up by loading. The path is spelled out and
// the folder made by hand, so the file exists before the class is first used.
void TestSDPreparedCard::unreadableFileIsNoCardAndStays()
{
    const QString path = m_home->path() + "/vantory-corvel/pending-first-boot.json";
    QVERIFY(QDir().mkpath(m_home->path() + "/vantory-corvel"));
    writeRaw(path, "{\"volumeName\": tru");
    QCOMPARE(SDPreparedCard::loadPending(kNow), std::nullopt);
    QCOMPARE(readAll(path), QByteArray("{\"volumeName\": tru"));
    // A folder in the file's place cannot be read either.
    QVERIFY(QFile::remove(path));
    // The plain file has to be removed first, because mkpath() cannot make a folder where a file
    // stands.
    QVERIFY(QDir().mkpath(path));
    QCOMPARE(SDPreparedCard::loadPending(kNow), std::nullopt);
}

QTEST_GUILESS_MAIN(TestSDPreparedCard)
#include "tst_sdpreparedcard.moc"
