// The data folder, the app's SSH key pair (with the real ssh-keygen) and the known Pis.
#include "install/corvelkey.h"
#include "coroutines.h"
#include "install/knownpis.h"
#include "platform/appdata.h"
#include "referencedates.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {

// QFile::permissions() also reports the ReadUser, WriteUser and ExeUser bits, which describe the
// user running the test. Masking down to owner, group and other lets a mode be compared exactly,
// so a stray group or other bit fails the test.
constexpr QFileDevice::Permissions kModeMask = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::WriteOther | QFileDevice::ExeOther;

QFileDevice::Permissions mode(const QString &path)
{
    return QFile::permissions(path) & kModeMask;
}

// Gives empty bytes when the file can't be opened, so a missing file reads the same as an empty
// one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Overwrites in place, so an existing file keeps its permissions. The file is closed on return,
// before the code under test reads it. A failed QVERIFY here leaves only this helper: the test is
// marked as failed, but its caller runs on.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Has ssh-keygen work out the public half from the private key file (-y), an answer that doesn't
// depend on CorvelKey or on the .pub file. The passphrase is given with -P so that ssh-keygen
// doesn't stop to ask for one. Only key type and key data are returned, or an empty string when
// the file holds no usable key.
QString derivePublic(const QString &privatePath)
{
    QProcess p;
    p.start("/usr/bin/ssh-keygen", {"-y", "-P", "", "-f", privatePath});
    p.waitForFinished();
    const QStringList parts = QString::fromUtf8(p.readAllStandardOutput()).simplified().split(' ');
    return parts.size() >= 2 ? parts[0] + ' ' + parts[1] : QString();
}

// Cuts a public key line down to type and data, so "ssh-ed25519 AAAA vantory-corvel" becomes
// "ssh-ed25519 AAAA". The trailing comment isn't part of the key and would upset a comparison with
// derivePublic().
QString material(const QString &line)
{
    const QStringList parts = line.simplified().split(' ');
    return parts.size() >= 2 ? parts[0] + ' ' + parts[1] : QString();
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so every one
// starts with an empty data home and none can lean on files left by another.
class TestCorvelKey : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dataFolderIsPrivate();
    void dataFolderUnavailable();
    void atomicWriteIsPrivate();

    void ensureMakesPair();
    void ensureKeepsMatchingPair();
    void ensureMendsBrokenPairs_data();
    void ensureMendsBrokenPairs();

    void rememberAndLoad();
    void decodeRules_data();
    void decodeRules();
    void dates_data();
    void dates();
    void userLookup();
    void corruptFileThenRemember();

private:
    // Owns the data home of the running test; destroying it deletes the folder with the keys and
    // records in it.
    std::unique_ptr<QTemporaryDir> m_home;
    // The expected folder, put together here without asking corvelDataDir(), so that looking at it
    // neither creates nor repairs anything.
    QString dataDir() const { return m_home->path() + "/vantory-corvel"; }
};

// The variable is set for the whole process, so it has to point at the new folder before a test
// first calls the app's code.
void TestCorvelKey::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("XDG_DATA_HOME", m_home->path().toUtf8());
}

void TestCorvelKey::cleanup()
{
    m_home.reset();
}

void TestCorvelKey::dataFolderIsPrivate()
{
    // The first call has to create the folder, as the data home starts out empty.
    QCOMPARE(corvelDataDir(), dataDir());
    QCOMPARE(mode(dataDir()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Loosens the existing folder from 0700 to 0705. The next call must tighten it again, not just
    // set the mode when creating it.
    QVERIFY(QFile::setPermissions(dataDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther));
    QCOMPARE(corvelDataDir(), dataDir());
    QCOMPARE(mode(dataDir()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestCorvelKey::dataFolderUnavailable()
{
    // A data home below a plain file can never be created.
    writeRaw(m_home->filePath("file"), "x");
    qputenv("XDG_DATA_HOME", m_home->filePath("file/below").toUtf8());
    QCOMPARE(corvelDataDir(), QString());
    QCOMPARE(CorvelKey::privateKeyPath(), QString());
    QCOMPARE(CorvelKey::existingPath(), std::nullopt);
    QCOMPARE(awaitTask(CorvelKey::ensure()), std::nullopt);
    // remember() returns nothing that could be checked, so the test is that it gets through
    // without a folder and that load() then finds no entries.
    KnownPis::remember("pi.local", "pi", std::nullopt, true);
    QVERIFY(KnownPis::load().isEmpty());
}

void TestCorvelKey::atomicWriteIsPrivate()
{
    const QString path = m_home->filePath("record.json");
    writeRaw(path, "old");
    // The old file starts as 0604. Ending up at 0600 shows that the replacement doesn't take over
    // the looser mode of the file it replaces.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    QVERIFY(writeFileAtomically(path, "new"));
    QCOMPARE(readAll(path), QByteArray("new"));
    QCOMPARE(mode(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Empty content still has to produce a file, and a private one.
    QVERIFY(writeFileAtomically(m_home->filePath("fresh.json"), ""));
    QCOMPARE(mode(m_home->filePath("fresh.json")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The parent folder doesn't exist: the write must report failure, not create it.
    QVERIFY(!writeFileAtomically(m_home->filePath("missing/folder.json"), "x"));
}

void TestCorvelKey::ensureMakesPair()
{
    QCOMPARE(CorvelKey::existingPath(), std::nullopt);
    const std::optional<QString> key = awaitTask(CorvelKey::ensure());
    QVERIFY(key.has_value());
    // The returned line is used as a whole, type, data and comment, and must be a single line to
    // fit an authorized_keys entry.
    QVERIFY2(key->startsWith("ssh-ed25519 ") && key->endsWith(" vantory-corvel"), qPrintable(*key));
    QVERIFY(!key->contains('\n'));
    const QString privatePath = dataDir() + "/id_ed25519_vantory";
    QCOMPARE(CorvelKey::existingPath(), std::optional<QString>(privatePath));
    QCOMPARE(mode(privatePath), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(mode(dataDir()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(derivePublic(privatePath), material(*key));
    QVERIFY(readAll(privatePath).contains("OPENSSH PRIVATE KEY"));
}

void TestCorvelKey::ensureKeepsMatchingPair()
{
    const std::optional<QString> first = awaitTask(CorvelKey::ensure());
    QVERIFY(first.has_value());
    // Comparing the private file byte for byte shows that the second ensure() left it alone and
    // didn't make a new pair.
    const QByteArray privateBytes = readAll(dataDir() + "/id_ed25519_vantory");
    const std::optional<QString> second = awaitTask(CorvelKey::ensure());
    QCOMPARE(second, first);
    QCOMPARE(readAll(dataDir() + "/id_ed25519_vantory"), privateBytes);
}

void TestCorvelKey::ensureMendsBrokenPairs_data()
{
    QTest::addColumn<QString>("damage");
    // True where the private key is still usable: then only the public half may be rewritten.
    // False where it is gone or unreadable, which calls for a whole new pair.
    QTest::addColumn<bool>("keepsPrivateKey");
    QTest::addRow("lone public key") << "remove-private" << false;
    QTest::addRow("public key is only white space, no private key") << "blank-public-no-private" << false;
    QTest::addRow("private key without public key") << "remove-public" << true;
    QTest::addRow("public key of another pair") << "foreign-public" << true;
    QTest::addRow("private key is not a key") << "garbage-private" << false;
}

// Each row makes a sound pair, damages it in one way, and calls ensure() again to see what it
// keeps and what it replaces.
void TestCorvelKey::ensureMendsBrokenPairs()
{
    QFETCH(QString, damage);
    QFETCH(bool, keepsPrivateKey);
    const std::optional<QString> original = awaitTask(CorvelKey::ensure());
    QVERIFY(original.has_value());
    const QString privatePath = dataDir() + "/id_ed25519_vantory";
    const QString publicPath = privatePath + ".pub";
    const QByteArray originalPrivate = readAll(privatePath);

    if (damage == "remove-private") {
        QVERIFY(QFile::remove(privatePath));
    } else if (damage == "blank-public-no-private") {
        QVERIFY(QFile::remove(privatePath));
        writeRaw(publicPath, " \n\t\n");
    } else if (damage == "remove-public") {
        QVERIFY(QFile::remove(publicPath));
    } else if (damage == "foreign-public") {
        // A valid public key that doesn't match: it can't be told from the right one by its form,
        // only by comparing it with the private key.
        QTemporaryDir other;
        QVERIFY(QProcess::execute("/usr/bin/ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", other.filePath("k")}) == 0);
        writeRaw(publicPath, readAll(other.filePath("k.pub")));
    } else if (damage == "garbage-private") {
        writeRaw(privatePath, "not a key\n");
    }

    const std::optional<QString> mended = awaitTask(CorvelKey::ensure());
    QVERIFY(mended.has_value());
    QVERIFY(CorvelKey::existingPath().has_value());
    // Whatever happened, the two files belong together afterwards.
    QCOMPARE(derivePublic(privatePath), material(*mended));
    // The file on disk has to agree too, not just the line ensure() returned.
    QCOMPARE(material(QString::fromUtf8(readAll(publicPath))), material(*mended));
    if (keepsPrivateKey) {
        QCOMPARE(readAll(privatePath), originalPrivate);
        QCOMPARE(material(*mended), material(*original));
    } else {
        QVERIFY(material(*mended) != material(*original));
    }
}

void TestCorvelKey::rememberAndLoad()
{
    QVERIFY(KnownPis::load().isEmpty());
    KnownPis::remember("pi.local", "pi", QString("raspberrypi"), false);
    KnownPis::remember("10.0.0.5", "admin", std::nullopt, true);
    KnownPis::remember("pi.local", "hubuser", QString("hubpi"), true);
    KnownPis::remember("PI.local", "other", std::nullopt, false);

    const QList<KnownPi> pis = KnownPis::load();
    QCOMPARE(pis.size(), 3);
    QCOMPARE(pis[0].host, QString("PI.local"));
    QCOMPARE(pis[1].host, QString("pi.local"));
    QCOMPARE(pis[1].user, QString("hubuser"));
    QCOMPARE(pis[1].hostname, std::optional<QString>("hubpi"));
    QCOMPARE(pis[1].usesCorvelKey, true);
    QCOMPARE(pis[2].host, QString("10.0.0.5"));
    QCOMPARE(pis[2].hostname, std::nullopt);
    // The time is stamped by remember() itself, so it can only be checked roughly; a minute leaves
    // room for a slow machine.
    QVERIFY(qAbs(pis[0].lastSeen.secsTo(QDateTime::currentDateTimeUtc())) < 60);

    const QString path = dataDir() + "/known-pis.json";
    QCOMPARE(KnownPis::filePath(), path);
    QCOMPARE(mode(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = readAll(path);
    // The file is compact JSON, without line breaks or a space after a colon, and a missing
    // hostname is left out instead of being written as null.
    QVERIFY2(!bytes.contains('\n') && !bytes.contains(": "), bytes.constData());
    QVERIFY(!bytes.contains("\"hostname\":null"));
}

// The count is how many entries load() must return. A single bad entry empties the result: the row
// without usesCorvelKey has a good entry first and still expects 0, not 1.
void TestCorvelKey::decodeRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("count");
    QTest::addRow("hostname absent")
        << QByteArray(R"([{"host":"a","user":"u","usesCorvelKey":true,"lastSeen":1}])") << 1;
    QTest::addRow("hostname null")
        << QByteArray(R"([{"host":"a","user":"u","hostname":null,"usesCorvelKey":true,"lastSeen":1}])") << 1;
    QTest::addRow("other keys ignored")
        << QByteArray(R"([{"host":"a","user":"u","usesCorvelKey":false,"lastSeen":1.5,"extra":[1]}])") << 1;
    QTest::addRow("entry without usesCorvelKey spoils the file")
        << QByteArray(R"([{"host":"a","user":"u","usesCorvelKey":true,"lastSeen":1},{"host":"b","user":"u","lastSeen":1}])") << 0;
    QTest::addRow("hostname of wrong type")
        << QByteArray(R"([{"host":"a","user":"u","hostname":5,"usesCorvelKey":true,"lastSeen":1}])") << 0;
    QTest::addRow("object instead of list") << QByteArray(R"({"host":"a"})") << 0;
    QTest::addRow("not JSON") << QByteArray("\x00\xff garbage", 11) << 0;
    QTest::addRow("empty file") << QByteArray() << 0;
    QTest::addRow("empty list") << QByteArray("[]") << 0;
}

void TestCorvelKey::decodeRules()
{
    QFETCH(QByteArray, json);
    QFETCH(int, count);
    // Asking for the folder creates it; writeRaw() can't open a file in a folder that doesn't
    // exist.
    QVERIFY(!corvelDataDir().isEmpty());
    writeRaw(KnownPis::filePath(), json);
    QCOMPARE(KnownPis::load().size(), count);
}

// The shared rows fill the columns dates() fetches: the number as it stands in the JSON, and the
// moment it means, invalid where the number must be refused.
void TestCorvelKey::dates_data()
{
    addReferenceDateRows();
}

// A bad date spoils the whole file, as any other bad value does.
void TestCorvelKey::dates()
{
    QFETCH(QByteArray, number);
    QFETCH(QDateTime, moment);
    // The number is spliced in as raw text, so the parser meets its exact spelling. The good entry
    // in front tells skipping from refusing: a bad second date must give 0 entries, where skipping
    // it would give 1.
    writeRaw(KnownPis::filePath(),
             R"([{"host":"a","user":"u","usesCorvelKey":true,"lastSeen":1},{"host":"h","user":"u","usesCorvelKey":true,"lastSeen":)"
                 + number + "}]");
    const QList<KnownPi> pis = KnownPis::load();
    QCOMPARE(pis.size(), moment.isValid() ? 2 : 0);
    if (!moment.isValid())
        return;
    QCOMPARE(pis.at(1).lastSeen, moment);
    const QJsonArray written = QJsonDocument::fromJson(KnownPis::encode(pis)).array();
    // Encoding must give back the same value; it is compared as a double because the same number
    // can be spelled in several ways.
    QCOMPARE(written.at(1).toObject().value("lastSeen").toDouble(), number.toDouble());
}

void TestCorvelKey::userLookup()
{
    QCOMPARE(KnownPis::user("pi.local"), std::nullopt);
    KnownPis::remember("pi.local", "pi", std::nullopt, true);
    KnownPis::remember("other.local", "admin", std::nullopt, true);
    QCOMPARE(KnownPis::user("pi.local"), std::optional<QString>("pi"));
    // The lookup is case-sensitive, in line with how remember() tells hosts apart.
    QCOMPARE(KnownPis::user("Pi.local"), std::nullopt);
    writeRaw(KnownPis::filePath(), "{broken");
    QCOMPARE(KnownPis::user("pi.local"), std::nullopt);
}

// A file that can't be decoded counts as an empty list, so remember() replaces it and the new
// entry is the only one left.
void TestCorvelKey::corruptFileThenRemember()
{
    QVERIFY(!corvelDataDir().isEmpty());
    writeRaw(KnownPis::filePath(), "[{\"host\":");
    KnownPis::remember("new.local", "pi", std::nullopt, false);
    const QList<KnownPi> pis = KnownPis::load();
    QCOMPARE(pis.size(), 1);
    QCOMPARE(pis.first().host, QString("new.local"));
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestCorvelKey)
#include "tst_corvelkey.moc"
