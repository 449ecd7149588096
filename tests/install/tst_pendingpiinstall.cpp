// The pending SSH install record: file form, freshness, and its derived .local name.
#include "install/pendingpiinstall.h"
#include "platform/appdata.h"
#include "referencedates.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {

// Checks that the record of a pending install survives being saved and loaded, stops being offered
// after its fresh period, and compares and hashes by value. Each test works in an empty data
// folder set by init(). Small helpers read and write the file directly, so the tests can inspect
// what was saved and plant damaged content. Most loads are given a fixed moment, which keeps the
// age of a record independent of the real clock.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failure here returns to the calling test, which then runs on; the failure itself is still
    // recorded.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// All fields but the start time are fixed, so two samples with the same time are equal. The tests
// for equality rely on that.
PendingPiInstall sample(const QDateTime &startedAt)
{
    return PendingPiInstall{"192.168.1.40", "pi", QString("raspberrypi"), QString("Raspberry Pi 4 Model B Rev 1.4"),
                            "1b4e28ba-2fa1-11d2-883f-0016d3cca427", startedAt};
}

// The half second makes a save that drops fractions visible, because the loaded record would no
// longer equal the saved one.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0, 0, 500), QTimeZone::utc());

} // namespace

class TestPendingPiInstall : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveLoadClear();
    void fileForm();
    void freshness_data();
    void freshness();
    void decodeRules_data();
    void decodeRules();
    void dates_data();
    void dates();
    void localHostName_data();
    void localHostName();
    void equalityAndHash();
    void noDataFolder();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestPendingPiInstall::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("XDG_DATA_HOME", m_home->path().toUtf8());
}

void TestPendingPiInstall::cleanup()
{
    m_home.reset();
}

void TestPendingPiInstall::saveLoadClear()
{
    QCOMPARE(PendingPiInstall::load(kNow), std::nullopt);
    PendingPiInstall::clear(); // no file: nothing happens

    const PendingPiInstall first = sample(kNow.addSecs(-60));
    first.save();
    QCOMPARE(PendingPiInstall::load(kNow), std::optional(first));

    PendingPiInstall second = first;
    second.host = "hubpi.local";
    // The optional fields are emptied to show that nothing of the first record is left behind in
    // the file.
    second.hostName.reset();
    second.board.reset();
    second.save(); // replaces the file
    QCOMPARE(PendingPiInstall::load(kNow), std::optional(second));

    // Seeing the file here first gives the check after clear() its meaning.
    QVERIFY(QFile::exists(PendingPiInstall::filePath()));
    PendingPiInstall::clear();
    QVERIFY(!QFile::exists(PendingPiInstall::filePath()));
    QCOMPARE(PendingPiInstall::load(kNow), std::nullopt);

    // The clock-less load reads against the real clock.
    const PendingPiInstall now = sample(QDateTime::currentDateTimeUtc());
    now.save();
    // The real time has milliseconds, which must survive as a fraction of a second for the two
    // records to be equal.
    QCOMPARE(PendingPiInstall::load(), std::optional(now));
}

void TestPendingPiInstall::fileForm()
{
    // Start times are stored as seconds since the beginning of 2001 in UTC. One minute, 40 seconds
    // and 250 ms give 100.25, which a double holds exactly.
    PendingPiInstall record = sample(QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40, 250), QTimeZone::utc()));
    record.board.reset();
    record.save();
    const QString path = corvelDataDir() + "/pending-pi-install.json";
    QCOMPARE(PendingPiInstall::filePath(), path);
    const QByteArray bytes = readAll(path);
    // The file is compact JSON, so it has neither line breaks nor a space after a colon.
    QVERIFY2(!bytes.contains('\n') && !bytes.contains(": "), bytes.constData());
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    QCOMPARE(object.value("startedAt").toDouble(), 100.25);
    QCOMPARE(object.value("hostName").toString(), QString("raspberrypi"));
    // An absent value leaves its key out of the file instead of writing null.
    QVERIFY2(!object.contains("board"), bytes.constData());
    QCOMPARE(object.value("installID").toString(), record.installID);
    // The expected value is the empty set of flags: neither the group nor others may read the
    // file.
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

void TestPendingPiInstall::freshness_data()
{
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("offered");
    // Ages are in milliseconds, so the limit in seconds is multiplied by 1000.
    const qint64 week = PendingPiInstall::kFreshSeconds * 1000;
    QTest::addRow("just started") << qint64(0) << true;
    QTest::addRow("one second short of seven days") << week - 1000 << true;
    QTest::addRow("one millisecond short of seven days") << week - 1 << true;
    // The limit itself is already too old, while one millisecond less is still offered.
    QTest::addRow("exactly seven days") << week << false;
    QTest::addRow("a month") << week * 4 << false;
    // A start time after the present gives a negative age, which is below the limit and so counts
    // as fresh.
    QTest::addRow("in the future") << qint64(-3600 * 1000) << true;
}

void TestPendingPiInstall::freshness()
{
    QFETCH(qint64, ageMs);
    QFETCH(bool, offered);
    // Subtracting the age places the start in the past. An age of minus one hour places it an hour
    // after kNow.
    sample(kNow.addMSecs(-ageMs)).save();
    QCOMPARE(PendingPiInstall::load(kNow).has_value(), offered);
    QVERIFY2(QFile::exists(PendingPiInstall::filePath()), "reading never deletes the file");
}

void TestPendingPiInstall::decodeRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("loads");
    QTest::addRow("all keys")
        << QByteArray(R"({"host":"h","user":"u","hostName":"pi","board":"b","installID":"i","startedAt":100})") << true;
    QTest::addRow("without hostName and board")
        << QByteArray(R"({"host":"h","user":"u","installID":"i","startedAt":100.5})") << true;
    // For the two optional fields null means the same as a missing key.
    QTest::addRow("null hostName and board")
        << QByteArray(R"({"host":"h","user":"u","hostName":null,"board":null,"installID":"i","startedAt":1})") << true;
    QTest::addRow("other keys ignored")
        << QByteArray(R"({"host":"h","user":"u","installID":"i","startedAt":1,"extra":{"a":[1]}})") << true;
    QTest::addRow("without installID") << QByteArray(R"({"host":"h","user":"u","startedAt":1})") << false;
    QTest::addRow("without host") << QByteArray(R"({"user":"u","installID":"i","startedAt":1})") << false;
    // A wrong type in an optional field rejects the whole record and does not merely drop the
    // field.
    QTest::addRow("board of wrong type")
        << QByteArray(R"({"host":"h","user":"u","board":4,"installID":"i","startedAt":1})") << false;
    // A required field may not be null, unlike hostName and board.
    QTest::addRow("user null") << QByteArray(R"({"host":"h","user":null,"installID":"i","startedAt":1})") << false;
    QTest::addRow("list instead of object") << QByteArray(R"([{"host":"h"}])") << false;
    QTest::addRow("cut short") << QByteArray(R"({"host":"h","user":"u","instal)") << false;
    // The length is given because the first byte is zero. Without it the text would end there, and
    // the row would only repeat the empty file.
    QTest::addRow("not JSON") << QByteArray("\x00\xff garbage", 11) << false;
    QTest::addRow("empty file") << QByteArray() << false;
}

void TestPendingPiInstall::decodeRules()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, loads);
    // The data folder must exist before the next line, as writeRaw() creates no folders and the
    // home is new.
    QVERIFY(!corvelDataDir().isEmpty());
    writeRaw(PendingPiInstall::filePath(), json);
    // The dates in the table lie in 2001: read them back at a moment close to that.
    const QDateTime then = fromReferenceSeconds(200);
    // With 200 as the present, start times from 1 to 100.5 are at most 199 seconds old. A refusal
    // therefore comes from decoding and not from age.
    QCOMPARE(PendingPiInstall::load(then).has_value(), loads);
    QVERIFY(QFile::exists(PendingPiInstall::filePath()));
}

void TestPendingPiInstall::dates_data()
{
    addReferenceDateRows();
}

void TestPendingPiInstall::dates()
{
    QFETCH(QByteArray, number);
    QFETCH(QDateTime, moment);
    // The number is inserted as raw text, so the decoder sees it exactly as the row spells it.
    const std::optional<PendingPiInstall> record =
        PendingPiInstall::decode(R"({"host":"h","user":"u","installID":"i","startedAt":)" + number + "}");
    // A row with an invalid moment holds a number that has to be refused.
    QCOMPARE(record.has_value(), moment.isValid());
    if (!record)
        return;
    QCOMPARE(record->startedAt, moment);
    const QJsonObject written = QJsonDocument::fromJson(record->encode()).object();
    QCOMPARE(written.value("startedAt").toDouble(), number.toDouble());
}

void TestPendingPiInstall::localHostName_data()
{
    QTest::addColumn<std::optional<QString>>("hostName");
    QTest::addColumn<std::optional<QString>>("expected");
    using Text = std::optional<QString>;
    QTest::addRow("plain name") << Text("raspberrypi") << Text("raspberrypi.local");
    // A name that already contains a dot gets no suffix, which also covers names ending in .local.
    QTest::addRow("full domain name") << Text("hub.example.org") << Text();
    QTest::addRow("already .local") << Text("hubpi.local") << Text();
    // An empty name gives no result, not a bare ".local".
    QTest::addRow("empty") << Text(QString("")) << Text();
    QTest::addRow("absent") << Text() << Text();
}

void TestPendingPiInstall::localHostName()
{
    QFETCH(std::optional<QString>, hostName);
    QFETCH(std::optional<QString>, expected);
    PendingPiInstall record = sample(kNow);
    record.hostName = hostName;
    QCOMPARE(record.localHostName(), expected);
}

void TestPendingPiInstall::equalityAndHash()
{
    const PendingPiInstall base = sample(kNow);
    PendingPiInstall emptyName = base;
    emptyName.hostName = QString("");
    PendingPiInstall noName = base;
    noName.hostName.reset();
    PendingPiInstall later = base;
    // One millisecond is enough to make two records differ.
    later.startedAt = kNow.addMSecs(1);

    QVERIFY(emptyName != noName); // absent differs from any present value, the empty text too
    QVERIFY(base != later);
    QCOMPARE(sample(kNow), base);
    // Equal records must have equal hashes, or a QSet could hold the same record twice.
    QCOMPARE(qHash(sample(kNow)), qHash(base));

    const QSet<PendingPiInstall> set{base, emptyName, noName, later, sample(kNow)};
    // Five records go in, but the last equals base, so four remain.
    QCOMPARE(set.size(), 4);
}

void TestPendingPiInstall::noDataFolder()
{
    QTemporaryDir other;
    writeRaw(other.filePath("file"), "x");
    // The path leads through a regular file, so no folder can be created there, whatever rights
    // the test runs with.
    qputenv("XDG_DATA_HOME", other.filePath("file/below").toUtf8());
    QCOMPARE(PendingPiInstall::filePath(), QString());
    // Without a folder, save() and clear() have to return quietly and load() has to find nothing.
    sample(kNow).save();
    QCOMPARE(PendingPiInstall::load(kNow), std::nullopt);
    PendingPiInstall::clear();
}

QTEST_GUILESS_MAIN(TestPendingPiInstall)
#include "tst_pendingpiinstall.moc"
