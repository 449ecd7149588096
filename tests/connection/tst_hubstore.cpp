// The claimed-hub store: "hubs.json", its tokens in a real Secret Service (run under
// with-keyring.sh), restarts, unreadable files, and clients for saved hubs.

#include "connection/hubstore.h"
#include "coroutines.h"
#include "connection/mqttjournal.h"
#include "connection/tokenstore.h"
#include "hubsim.h"

#include <QCborArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;

namespace {

// The store finds hubs by id, so callers pass {} as the name when they only want to point at a
// saved hub. createdAt has no fraction of a second, which lets a record compare equal after it has
// been written and read back.
KnownHub makeHub(const QString &id, const QString &name, const QString &host = u"127.0.0.1"_s, int port = 8420)
{
    KnownHub hub;
    hub.hubID = id;
    hub.name = name;
    hub.host = host;
    hub.port = port;
    hub.memberName = u"Study computer"_s;
    hub.createdAt = QDateTime(QDate(2026, 5, 1), QTime(18, 30, 0), Qt::UTC);
    return hub;
}

// A file that cannot be opened gives the same empty result as an empty file. Tests that care about
// the difference check for existence separately.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes past the store, which is not told of the change. A failed check here returns only from
// this helper: the failure is recorded, but the calling test carries on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Keeps the list's order, so comparing the result checks the order of the hubs as well as which
// ones are there.
QStringList idsOf(const QList<KnownHub> &hubs)
{
    QStringList ids;
    for (const KnownHub &h : hubs)
        ids.append(h.hubID);
    return ids;
}

// A missing token becomes "none", which cannot be confused with the digest of an empty one. The
// child process prints this form, so the parent can compare tokens without their text passing
// through the output.
QString tokenDigest(const std::optional<QString> &token)
{
    if (!token)
        return u"none"_s;
    return QString::fromLatin1(QCryptographicHash::hash(token->toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Tests derive variants by replacing exact pieces of this text, such as the id, the date or
// "port":8420 without a space. Changing its spelling would make those replacements match nothing.
// The line break inside is plain JSON whitespace.
const QByteArray kGoodElement = R"({"createdAt":"2026-05-01T18:30:00Z","host":"127.0.0.1","hubID":"hub-good",
 "memberName":"Study computer","name":"Maple House","port":8420})";

// The child half of the restart test: a fresh process opens the store in the folder it is given
// and prints, per saved hub, what a client for it would use. Tokens appear only as digests.
int childMain(const QString &folder)
{
    HubStore store(folder, TokenStore());
    // The stream is buffered and writes out its rest when it is destroyed on return, before the
    // process ends.
    QTextStream out(stdout);
    for (const KnownHub &hub : store.hubs()) {
        // The store is asked for a client just as a caller in the app would ask, so a printed line
        // proves that both the address and the token were found again. A hub without a usable
        // client still gets a line, with "no-client" and "none".
        const auto client = awaitTask(store.client(hub));
        out << hub.hubID << ' ' << hub.name << ' ' << hub.createdAt.toString(Qt::ISODateWithMs) << ' '
            << (client ? client->baseURL.toString() : u"no-client"_s) << ' '
            << tokenDigest(client ? client->token : std::nullopt) << '\n';
    }
    return 0;
}

} // namespace

// The folder is new for each test, but the keyring is shared by the whole run, so tokens have to
// be removed explicitly between tests. Tests imitate a restart by building a second store over the
// same folder.
class TestHubStore : public QObject
{
    Q_OBJECT

private:
    // Replaced in init(), so folder() and file() are valid only while a test is running. Replacing
    // it also deletes the previous test's files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Two levels below the temporary folder, so the path does not exist until the store or a test
    // creates it.
    QString folder() const { return m_dir->filePath(u"data/vantory-corvel"_s); }
    QString file() const { return folder() + u"/hubs.json"_s; }

    // A store over a file that already holds these bytes.
    std::unique_ptr<HubStore> storeOver(const QByteArray &bytes)
    {
        // The folder has to be there first, as opening a file for writing does not create its
        // parents. The bytes in turn must be in place before the store is built, because it loads
        // the list at construction.
        QDir().mkpath(folder());
        writeAll(file(), bytes);
        return std::make_unique<HubStore>(folder(), TokenStore());
    }
    // A store holding A, B and C (added through the store, tokens in the keyring).
    QTemporaryDir m_journalDir;
    // Built from the path of m_journalDir, which therefore has to be declared before it: members
    // are initialised in the order of their declaration.
    MqttJournal m_journal{m_journalDir.path() + u"/mqtt"_s};

    std::unique_ptr<HubStore> storeWithABC()
    {
        // This store is given the journal, so forgetting a hub can remove that hub's journal file
        // too. Stores built without the third argument have none to clean.
        auto store = std::make_unique<HubStore>(folder(), TokenStore(), &m_journal);
        for (const QString &id : {u"A"_s, u"B"_s, u"C"_s}) {
            // Gives names such as "Hub B" and tokens such as "token-B". Other tests rely on this
            // pattern, for example the rename row that expects "Hub B" to count as no change.
            const auto outcome = awaitTask(store->add(makeHub(id, u"Hub "_s + id), u"token-"_s + id));
            // Only warns, because QVERIFY cannot be used in a function that returns a value. A hub
            // that was not added shows up in the calling test's own checks.
            if (!outcome.added)
                qWarning() << outcome.problem;
        }
        return store;
    }

private slots:
    // Runs before each test function and each data row, so rows do not see one another's files.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup()
    {
        // Leave the keyring as each test found it.
        const TokenStore tokens;
        // A test that saves a token under an id not listed here must forget that hub itself, as
        // the one using hub-1 and hub-2 does. Otherwise the token would still be there for later
        // tests.
        for (const QString &id : {u"A"_s, u"B"_s, u"C"_s, u"hub-good"_s, u"hub-sim"_s, u"stray"_s})
            awaitTask(tokens.remove(id));
    }

    void startsEmptyWithoutFile()
    {
        HubStore store(folder(), TokenStore());
        QCOMPARE(store.count(), 0);
        QVERIFY(!QFile::exists(file()));
        // Building a store creates the folder, open to its owner only, but not the file. Qt
        // reports the owner's rights and the current user's rights as separate flags, and as the
        // owner is running the test, both sets are expected.
        QCOMPARE(QFileInfo(folder()).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                     | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        QVERIFY(store.keptAsideFileName().isEmpty());
    }

    // The app's own store lives in $XDG_DATA_HOME/vantory-corvel (private to this test run).
    void defaultLocation()
    {
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        // Checked before the store is built: without the variable the default location would be
        // the real data folder of whoever runs the test.
        QVERIFY(!data.isEmpty());
        MqttJournal journal;
        HubStore store(&journal);
        QCOMPARE(store.fileName(), data + u"/vantory-corvel/hubs.json"_s);
        QCOMPARE(QFileInfo(data + u"/vantory-corvel"_s).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                     | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    }

    void writesSortedPrettyPrivateFile()
    {
        HubStore store(folder(), TokenStore());
        QSignalSpy changed(&store, &HubStore::hubsChanged);
        KnownHub first = makeHub(u"hub-1"_s, u"Maple House"_s, u"192.0.2.10"_s);
        // The 250 ms are there to be lost: the file is expected to hold 18:30:00Z.
        first.createdAt = QDateTime(QDate(2025, 5, 1), QTime(18, 30, 0, 250), Qt::UTC); // cut on writing
        const auto outcome = awaitTask(store.add(first, u"token-1"_s));
        // The outcome's problem text is also the failure message, so an unreachable keyring
        // explains itself in the test log.
        QVERIFY2(outcome.added && outcome.remembered && outcome.problem.isEmpty(), qPrintable(outcome.problem));
        QCOMPARE(changed.count(), 1);
        // The quotation marks in the name have to be escaped in the file, and the second hub shows
        // that entries follow the order in which they were added.
        QVERIFY(awaitTask(store.add(makeHub(u"hub-2"_s, u"Barn \"2\""_s, u"hub.local"_s, 9000), u"token-2"_s)).added);

        // moc cannot read a raw string holding \", so the expected file is spelled out.
        const QByteArray expected =
            "[\n"
            "  {\n"
            "    \"createdAt\": \"2025-05-01T18:30:00Z\",\n"
            "    \"host\": \"192.0.2.10\",\n"
            "    \"hubID\": \"hub-1\",\n"
            "    \"memberName\": \"Study computer\",\n"
            "    \"name\": \"Maple House\",\n"
            "    \"port\": 8420\n"
            "  },\n"
            "  {\n"
            "    \"createdAt\": \"2026-05-01T18:30:00Z\",\n"
            "    \"host\": \"hub.local\",\n"
            "    \"hubID\": \"hub-2\",\n"
            "    \"memberName\": \"Study computer\",\n"
            "    \"name\": \"Barn \\\"2\\\"\",\n"
            "    \"port\": 9000\n"
            "  }\n"
            "]\n";
        QCOMPARE(readAll(file()), expected);
        // Read and write for the owner and nothing for anyone else.
        QCOMPARE(QFileInfo(file()).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        // The token is in the keyring, never in the file.
        QVERIFY(!readAll(file()).contains("token-1"));
        // Read through a new TokenStore, so the value comes from the keyring and not from anything
        // the hub store remembers.
        QCOMPARE(awaitTask(TokenStore().read(u"hub-1"_s)), std::optional<QString>(u"token-1"_s));
        awaitTask(store.forget(first));
        // The id is enough to forget a hub; the record passed in has no name and a different
        // address.
        awaitTask(store.forget(makeHub(u"hub-2"_s, {})));
        // After the last hub is gone the file holds an empty list. It is not deleted.
        QCOMPARE(readAll(file()), QByteArray("[]\n"));
    }

    // A new process reads what this one wrote, tokens included; createdAt comes back to the second.
    void survivesRestartInNewProcess()
    {
        {
            HubStore store(folder(), TokenStore());
            KnownHub a = makeHub(u"A"_s, u"Alpha"_s, u"127.0.0.1"_s, 8420);
            // The 678 ms are the point here: they survive in the memory of the store that added
            // the hub but not in the file.
            a.createdAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
            QVERIFY(awaitTask(store.add(a, u"token-A"_s)).added);
            QVERIFY(awaitTask(store.add(makeHub(u"B"_s, u"Beta"_s, u"127.0.0.2"_s, 9001), u"token-B"_s)).added);

            // In this process the fraction is still there; after a restart it is not.
            HubStore again(folder(), TokenStore());
            QCOMPARE(again.count(), 2);
            // The reloaded record differs from the one added only by the lost fraction, as the
            // comparison with cut shows.
            QVERIFY(again.hubs().at(0) != a);
            KnownHub cut = a;
            cut.createdAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
            QCOMPARE(again.hubs().at(0), cut);
        }

        QProcess child;
        // Starts from this process's environment because the child must reach the same keyring
        // session. Only the folder variable is added.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"CORVEL_STORE_CHILD_FOLDER"_s, folder());
        child.setProcessEnvironment(env);
        // Runs this same test program again. main() sees the variable and goes to childMain()
        // instead of the tests.
        child.start(QCoreApplication::applicationFilePath(), {});
        // waitForFinished() also returns false when the program could not be started, so both a
        // failed start and a hang end the test here.
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // The whole output is compared, so an extra hub, a changed order or a wrong digest fails.
        // The .000 comes from printing with milliseconds and shows that A's 678 ms are gone.
        QCOMPARE(lines, (QStringList{
                            u"A Alpha 2026-01-02T03:04:05.000Z http://127.0.0.1:8420 "_s + tokenDigest(u"token-A"_s),
                            u"B Beta 2026-05-01T18:30:00.000Z http://127.0.0.2:9001 "_s + tokenDigest(u"token-B"_s),
                        }));
    }

    // Pair with the simulator, keep the hub, restart, and call the hub with the stored token.
    void pairRestartAndCallWithStoredToken()
    {
        HubSim sim;
        sim.loadDefaultFixture();
        QVERIFY(sim.start());
        {
            HubStore store(folder(), TokenStore());
            QCborMap body;
            body.insert(u"code"_s, sim.pairingCode());
            body.insert(u"memberName"_s, u"Study computer"_s);
            body.insert(u"deviceName"_s, u"study"_s);
            body.insert(u"claimId"_s, QUuid::createUuid().toString(QUuid::WithoutBraces));
            // Pairing happens before there is a token, so this client is built without one. The
            // token in the answer is what the store is then given.
            const HubAPIClient anonymous(sim.baseUrl(), std::nullopt);
            const QCborMap answer = awaitTask(anonymous.sendJSON<QCborMap>(u"api/v1/pair"_s, body, "POST"));
            const QString token = answer.value(u"token"_s).toString();
            QVERIFY(!token.isEmpty());

            // Saved under the fixed id "hub-sim" and not the simulator's own, so that cleanup()
            // can remove its token.
            KnownHub hub = makeHub(u"hub-sim"_s, u"Maple House"_s, sim.address().toString(), sim.port());
            const auto outcome = awaitTask(store.add(hub, token));
            QVERIFY2(outcome.added, qPrintable(outcome.problem));
            // The token is looked for as raw bytes, so it would be found in whatever field it had
            // been written to.
            QVERIFY(!readAll(file()).contains(token.toUtf8()));
        }
        HubStore restarted(folder(), TokenStore());
        // The lookup record carries the right id but not the simulator's port. The call below can
        // only reach the simulator with the saved address.
        const auto client = awaitTask(restarted.client(makeHub(u"hub-sim"_s, {})));
        QVERIFY(client.has_value());
        QCOMPARE(client->timeout, 10.0);
        // Drops the pairing request, so the requests counted below belong to the call with the
        // stored token.
        sim.clearRequests();
        const QCborValue members = awaitTask(client->get<QCborValue>(u"api/v1/members"_s));
        QVERIFY(members.isArray());
        QCOMPARE(sim.requestsTo("GET", u"api/v1/members"_s).size(), 1);
        // The simulator judges the header it received, which shows that the token from the keyring
        // is the very one it issued when pairing.
        QVERIFY(sim.isAuthorized(sim.requestsTo("GET", u"api/v1/members"_s).first()));
    }

    void addReplacesSameHub()
    {
        auto store = storeWithABC();
        QCOMPARE(idsOf(store->hubs()), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
        KnownHub again = makeHub(u"A"_s, u"Alpha renamed"_s, u"127.0.0.9"_s);
        QVERIFY(awaitTask(store->add(again, u"token-A2"_s)).added);
        // Adding a known id removes the old entry and appends the new one, so A, B, C becomes B,
        // C, A, and the count stays at three.
        QCOMPARE(idsOf(store->hubs()), (QStringList{u"B"_s, u"C"_s, u"A"_s}));
        QCOMPARE(store->hubs().last(), again);
        const auto client = awaitTask(store->client(again));
        QVERIFY(client);
        // The keyring entry is overwritten along with the record, so the earlier "token-A" is no
        // longer used.
        QCOMPARE(client->token, std::optional<QString>(u"token-A2"_s));
        QCOMPARE(HubStore(folder(), TokenStore()).hubs(), store->hubs());
    }

    // A change that cannot be written says so, and stays in the list for this session.
    void failedWriteIsReported_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("rename") << u"rename"_s;
        QTest::newRow("member name") << u"memberName"_s;
        QTest::newRow("move") << u"move"_s;
    }
    void failedWriteIsReported()
    {
        QFETCH(QString, change);
        QVERIFY(QDir().mkpath(folder()));
        // The second entry is a copy of the first with another id. Two are needed because moving
        // the only hub would change nothing and so write nothing.
        writeAll(file(), "[" + kGoodElement + "," + QByteArray(kGoodElement).replace("hub-good", "hub-two") + "]");
        HubStore store(folder(), TokenStore());
        QCOMPARE(store.count(), 2);
        // The file's place is taken by a folder that cannot be replaced, even by root.
        QVERIFY(QFile::remove(file()));
        QVERIFY(QDir().mkpath(file() + u"/blocked"_s));
        QSignalSpy failed(&store, &HubStore::saveFailed);
        // Copied before the change, so the last check can show that the list differs although
        // nothing reached the disk.
        const QList<KnownHub> before = store.hubs();
        if (change == u"rename"_s)
            store.rename(store.hubs().first(), u"Birch House"_s);
        else if (change == u"memberName"_s)
            store.setMemberName(u"Desk"_s, store.hubs().first());
        else
            store.move(0, 1);
        // Exactly one report per failed change, carrying the store's own sentence as its first
        // argument.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), HubStore::kSaveFailedSentence);
        QVERIFY(store.hubs() != before);
    }

    // The member column picks the method, so the one test body covers both rename() and
    // setMemberName(). The rows with changes at false cover an equal value and an unknown id.
    void renameAndMemberName_data()
    {
        QTest::addColumn<bool>("member");
        QTest::addColumn<QString>("hubID");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("changes");
        QTest::addRow("rename") << false << u"B"_s << u"Barn"_s << true;
        // The value goes in as typed: outer blanks and the line break are kept, and trimming would
        // fail this row.
        QTest::addRow("rename kept exactly") << false << u"B"_s << u"  Barn \n two  "_s << true;
        QTest::addRow("rename to same name") << false << u"B"_s << u"Hub B"_s << false;
        QTest::addRow("rename unknown hub") << false << u"Z"_s << u"Zed"_s << false;
        QTest::addRow("member name") << true << u"C"_s << u"Kitchen laptop"_s << true;
        QTest::addRow("member name same") << true << u"C"_s << u"Study computer"_s << false;
        QTest::addRow("member name unknown hub") << true << u"Z"_s << u"Zed"_s << false;
    }
    void renameAndMemberName()
    {
        QFETCH(bool, member);
        QFETCH(QString, hubID);
        QFETCH(QString, value);
        QFETCH(bool, changes);
        auto store = storeWithABC();
        const QList<KnownHub> before = store->hubs();
        // Written after the store has loaded its list, so a save replaces it with the list in
        // memory. If the word is still there, the store did not write.
        writeAll(file(), "sentinel"); // tells whether the store wrote the file
        QSignalSpy changed(store.get(), &HubStore::hubsChanged);

        // The records passed in share only the id with the saved hub. The made-up name and host
        // must not find their way into the list.
        if (member)
            store->setMemberName(value, makeHub(hubID, u"ignored"_s, u"ignored.host"_s));
        else
            store->rename(makeHub(hubID, u"ignored"_s, u"ignored.host"_s), value);

        QCOMPARE(changed.count(), changes ? 1 : 0);
        QCOMPARE(readAll(file()) != "sentinel", changes);
        // The expected list is worked out from the earlier one by changing a single field of the
        // matching hub. Comparing whole records then also shows that no other field or hub was
        // touched.
        QList<KnownHub> expected = before;
        for (KnownHub &h : expected) {
            if (changes && h.hubID == hubID)
                (member ? h.memberName : h.name) = value;
        }
        QCOMPARE(store->hubs(), expected);
        if (changes)
            QCOMPARE(HubStore(folder(), TokenStore()).hubs(), expected);
    }

    void move_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("order");
        const QStringList same{u"A"_s, u"B"_s, u"C"_s};
        // The target is the hub's index once the move is done: A goes from 0 to 2 and the others
        // close up, giving B, C, A.
        QTest::addRow("first to last") << 0 << 2 << QStringList{u"B"_s, u"C"_s, u"A"_s};
        QTest::addRow("last to first") << 2 << 0 << QStringList{u"C"_s, u"A"_s, u"B"_s};
        QTest::addRow("middle down") << 1 << 2 << QStringList{u"A"_s, u"C"_s, u"B"_s};
        QTest::addRow("same place") << 1 << 1 << same;
        // Three hubs have the indexes 0 to 2, so -1 and 3 lie just outside. They are ignored on
        // either side and not clamped to the nearest end.
        QTest::addRow("from below") << -1 << 0 << same;
        QTest::addRow("from past end") << 3 << 0 << same;
        QTest::addRow("to past end") << 0 << 3 << same;
        QTest::addRow("to below") << 0 << -1 << same;
    }
    void move()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, order);
        auto store = storeWithABC();
        writeAll(file(), "sentinel");
        QSignalSpy changed(store.get(), &HubStore::hubsChanged);
        store->move(from, to);
        QCOMPARE(idsOf(store->hubs()), order);
        // Rows that expect the original order must have no effect whatever: neither a signal nor a
        // write.
        const bool changes = order != QStringList{u"A"_s, u"B"_s, u"C"_s};
        QCOMPARE(changed.count(), changes ? 1 : 0);
        QCOMPARE(readAll(file()) != "sentinel", changes);
        if (changes)
            QCOMPARE(idsOf(HubStore(folder(), TokenStore()).hubs()), order);
    }

    void forgetRemovesHubAndToken()
    {
        auto store = storeWithABC();
        // A journal for B and one for C; forgetting B deletes B's only.
        const QString journalB = m_journal.filePath(u"B"_s);
        const QString journalC = m_journal.filePath(u"C"_s);
        // The content does not matter, only that both files exist, so that one can vanish while
        // the other stays.
        writeAll(journalB, "{}\n");
        writeAll(journalC, "{}\n");
        QSignalSpy changed(store.get(), &HubStore::hubsChanged);
        const TokenStore::Result removed = awaitTask(store->forget(makeHub(u"B"_s, {})));
        QVERIFY(removed.ok());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(idsOf(store->hubs()), (QStringList{u"A"_s, u"C"_s}));
        QCOMPARE(idsOf(HubStore(folder(), TokenStore()).hubs()), (QStringList{u"A"_s, u"C"_s}));
        const TokenStore tokens;
        QCOMPARE(awaitTask(tokens.read(u"B"_s)), std::optional<QString>());
        QCOMPARE(awaitTask(tokens.read(u"A"_s)), std::optional<QString>(u"token-A"_s));
        // Without a saved record there is no client, even though the id was valid a moment
        // earlier.
        QVERIFY(!awaitTask(store->client(makeHub(u"B"_s, {}))).has_value());
        // The journal file is deleted in the background, so its absence can be checked only once
        // that work is done.
        MqttJournal::waitForIdle();
        QVERIFY(!QFile::exists(journalB));
        QVERIFY(QFile::exists(journalC));
    }

    // Forgetting an id that is not saved still rewrites the file and drops a stray token.
    void forgetUnknownHub()
    {
        auto store = storeWithABC();
        // The file as the store itself wrote it, kept for comparison before the sentinel replaces
        // it.
        const QByteArray saved = readAll(file());
        QVERIFY(awaitTask(TokenStore().write(u"stray"_s, u"stray-token"_s)).ok());
        writeAll(file(), "sentinel");
        QSignalSpy changed(store.get(), &HubStore::hubsChanged);
        QVERIFY(awaitTask(store->forget(makeHub(u"stray"_s, {}))).ok());
        // The list did not change, so no signal is expected, yet the next check requires the file
        // to have been rewritten with the same three hubs.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(readAll(file()), saved);
        QCOMPARE(awaitTask(TokenStore().read(u"stray"_s)), std::optional<QString>());
    }

    void clientUsesSavedRecord()
    {
        auto store = storeWithABC();
        // A stale copy: the address in it is not where the store keeps the hub.
        const KnownHub stale = makeHub(u"B"_s, u"Hub B"_s, u"198.51.100.7"_s, 1234);
        // Only the id of the record passed in counts. The address comes from the saved entry and
        // the token from the keyring, so a copy held since before a change still gives a working
        // client.
        const auto client = awaitTask(store->client(stale));
        QVERIFY(client);
        QCOMPARE(client->baseURL, QUrl(u"http://127.0.0.1:8420"_s));
        QCOMPARE(client->token, std::optional<QString>(u"token-B"_s));
        QCOMPARE(client->timeout, 10.0);
        QVERIFY(!awaitTask(store->client(makeHub(u"unknown"_s, {}))).has_value());
    }

    void clientEdgeCases()
    {
        // One entry per case: a hub with no token in the keyring, a host that contains a slash, a
        // port above 65535, and a second entry with an id already used. Each has the expected keys
        // and value types, so the file as such counts as readable.
        auto store = storeOver(R"([
            {"createdAt":"2026-05-01T18:30:00Z","host":"127.0.0.1","hubID":"no-token","memberName":"m","name":"n","port":8420},
            {"createdAt":"2026-05-01T18:30:00Z","host":"bad host/evil","hubID":"bad-host","memberName":"m","name":"n","port":8420},
            {"createdAt":"2026-05-01T18:30:00Z","host":"127.0.0.1","hubID":"bad-port","memberName":"m","name":"n","port":70000},
            {"createdAt":"2026-05-01T18:30:00Z","host":"127.0.0.1","hubID":"no-token","memberName":"second","name":"n","port":9}
        ])");
        QCOMPARE(store->count(), 4); // duplicates are read as they are
        const auto noToken = awaitTask(store->client(makeHub(u"no-token"_s, {})));
        QVERIFY(noToken);
        // A missing token still gives a client, just one without a token, whereas an unusable
        // address below gives no client at all.
        QCOMPARE(noToken->token, std::optional<QString>());
        QCOMPARE(noToken->baseURL, QUrl(u"http://127.0.0.1:8420"_s)); // the first entry of that id
        QVERIFY(!awaitTask(store->client(makeHub(u"bad-host"_s, {}))).has_value());
        QVERIFY(!awaitTask(store->client(makeHub(u"bad-port"_s, {}))).has_value());
        // An address that cannot be used is not an unreadable file, so nothing is put aside for
        // it.
        QVERIFY(store->keptAsideFileName().isEmpty());
    }

    // The first rows hold no readable list at all, so no hub is expected. In the others a single
    // element is bad, and the good one next to it must still load.
    void unreadableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("readable");
        QTest::addRow("not JSON") << QByteArray("[{\"hubID\": ") << QStringList();
        // An empty file counts as unreadable, unlike a missing one, which is simply an empty
        // store.
        QTest::addRow("empty file") << QByteArray() << QStringList();
        QTest::addRow("an object") << QByteArray("{}") << QStringList();
        QTest::addRow("JSON null") << QByteArray("null") << QStringList();
        QTest::addRow("missing key") << "[" + kGoodElement + R"(,{"createdAt":"2026-05-01T18:30:00Z","host":"h","hubID":"x","name":"n","port":1}])"
                                     << QStringList{u"hub-good"_s};
        QTest::addRow("port as text") << "[" + kGoodElement + R"(,{"createdAt":"2026-05-01T18:30:00Z","host":"h","hubID":"x","memberName":"m","name":"n","port":"1"}])"
                                      << QStringList{u"hub-good"_s};
        // The bad element comes first here, which shows that reading goes on past it. Dates are
        // written in whole seconds, so one with a fraction is refused.
        QTest::addRow("fraction of a second") << R"([{"createdAt":"2026-05-01T18:30:00.5Z","host":"h","hubID":"x","memberName":"m","name":"n","port":1},)" + kGoodElement + "]"
                                              << QStringList{u"hub-good"_s};
        QTest::addRow("not a date") << "[" + kGoodElement + R"(,{"createdAt":"yesterday","host":"h","hubID":"x","memberName":"m","name":"n","port":1}])"
                                    << QStringList{u"hub-good"_s};
        QTest::addRow("element not an object") << "[7," + kGoodElement + "]" << QStringList{u"hub-good"_s};
        // In UTC these fall into the year 0 and the year 10000, which cannot be written back as
        // they are: the file would change on its first save.
        QTest::addRow("before the first year in UTC") << "[" + kGoodElement
                + R"(,{"createdAt":"0001-01-01T00:30:00+01:00","host":"h","hubID":"x","memberName":"m","name":"n","port":1}])"
                                                      << QStringList{u"hub-good"_s};
        // An hour behind UTC, 23:59:59 on the last day of 9999 is 00:59:59 on the first day of the
        // year 10000. The row above is the mirror case: 00:30 an hour ahead of UTC falls on the
        // evening before the year 1 begins.
        QTest::addRow("after the last year in UTC") << "[" + kGoodElement
                + R"(,{"createdAt":"9999-12-31T23:59:59-01:00","host":"h","hubID":"x","memberName":"m","name":"n","port":1}])"
                                                    << QStringList{u"hub-good"_s};
    }
    void unreadableFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, readable);
        auto store = storeOver(content);
        QCOMPARE(idsOf(store->hubs()), readable);
        // True even when some elements could be read: a single bad one is enough to mark the whole
        // file.
        QVERIFY(store->fileWasUnreadable());
        QCOMPARE(readAll(file()), content); // reading never writes

        // The first change keeps the unreadable file aside, whole, before writing the new list.
        QVERIFY(awaitTask(store->add(makeHub(u"A"_s, u"Alpha"_s), u"token-A"_s)).added);
        const QString aside = store->keptAsideFileName();
        QVERIFY(!aside.isEmpty());
        // The copy stays in the same folder, with a name that begins with that of the file it came
        // from.
        QCOMPARE(QFileInfo(aside).absolutePath(), QFileInfo(file()).absolutePath());
        QVERIFY(QFileInfo(aside).fileName().startsWith(u"hubs.json.unreadable-"_s));
        QCOMPARE(readAll(aside), content);
        // The new file holds only the hubs that could be read plus the added one. What could not
        // be read survives only in the file kept aside.
        QCOMPARE(idsOf(HubStore(folder(), TokenStore()).hubs()), readable + QStringList{u"A"_s});

        // Later changes write normally; nothing else is put aside.
        store->rename(makeHub(u"A"_s, {}), u"Alpha 2"_s);
        // The two files are hubs.json and the one kept aside. A third would mean a second copy or
        // a temporary left behind by a save.
        QCOMPARE(QDir(folder()).entryList(QDir::Files).size(), 2);
    }

    void datesAtTheEndsOfTheRangeLoadAgain_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("written");
        // The first and the last second that can be written, reached through an offset.
        QTest::addRow("first year, ahead of UTC") << u"0001-01-01T01:00:00+01:00"_s << u"0001-01-01T00:00:00Z"_s;
        // One hour behind UTC, 22:59:59 is 23:59:59 in UTC, still within 9999. An hour later it
        // would be in the unreadable rows above.
        QTest::addRow("last year, behind UTC") << u"9999-12-31T22:59:59-01:00"_s << u"9999-12-31T23:59:59Z"_s;
        QTest::addRow("ordinary offset") << u"2026-05-01T20:30:00+02:00"_s << u"2026-05-01T18:30:00Z"_s;
    }
    void datesAtTheEndsOfTheRangeLoadAgain()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, written);
        QByteArray element = kGoodElement;
        element.replace("2026-05-01T18:30:00Z", createdAt.toUtf8());
        auto store = storeOver("[" + element + "]");
        QCOMPARE(idsOf(store->hubs()), QStringList{u"hub-good"_s});
        // Loading does not write, so a change is needed before the file shows the date in its
        // written form.
        store->rename(store->hubs().first(), u"Renamed"_s);
        QVERIFY(readAll(file()).contains("\"createdAt\": \"" + written.toUtf8() + '"'));
        HubStore again(folder(), TokenStore());
        QCOMPARE(idsOf(again.hubs()), QStringList{u"hub-good"_s});
        // What the store writes it must also accept, or the boundary dates would make its own file
        // unreadable at the next start.
        QVERIFY(!again.fileWasUnreadable());
    }

    void abandonedTemporariesGoAtStartUp()
    {
        // What a kill during a save leaves: only those older than a minute belong to no running save.
        QDir().mkpath(folder());
        writeAll(file(), "[" + kGoodElement + "]");
        // Two minutes back, clearly past the one-minute limit.
        const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-120);
        // Two names are old leftovers and must go. The other three each have one reason to stay:
        // Young1 is too recent, the unreadable copy is kept on purpose whatever its age, and the
        // last belongs to another file.
        const QStringList names{u"hubs.json.Ab12Cd"_s, u"hubs.json.zz99zz"_s, u"hubs.json.Young1"_s,
                                u"hubs.json.unreadable-20260501T183000Z"_s, u"other.json.Ab12Cd"_s};
        for (const QString &name : names) {
            QFile f(folder() + u'/' + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[");
            f.flush(); // before the time is set: a later flush would set it again
            if (name != u"hubs.json.Young1"_s)
                QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        // The clearing happens while the store is built, with no change or save needed.
        HubStore store(folder(), TokenStore());
        QCOMPARE(idsOf(store.hubs()), QStringList{u"hub-good"_s});
        QStringList left = QDir(folder()).entryList(QDir::Files);
        // Sorted in plain string order so that the comparison does not depend on how the folder
        // listing was ordered.
        left.sort();
        QCOMPARE(left, (QStringList{u"hubs.json"_s, u"hubs.json.Young1"_s, u"hubs.json.unreadable-20260501T183000Z"_s,
                                    u"other.json.Ab12Cd"_s}));
    }

    // A key the store does not know must not mark the file as unreadable, unlike a missing key or
    // a value of the wrong type.
    void extraKeysAreReadable()
    {
        QByteArray element = kGoodElement;
        element.replace("\"port\":8420", "\"port\":8420,\"colour\":\"red\"");
        auto store = storeOver("[" + element + "]");
        QCOMPARE(idsOf(store->hubs()), QStringList{u"hub-good"_s});
        QVERIFY(!store->fileWasUnreadable());
        // A save is when an unreadable file would be put aside, so the checks below mean something
        // only after a change.
        store->rename(store->hubs().first(), u"Renamed"_s);
        QVERIFY(store->keptAsideFileName().isEmpty());
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{u"hubs.json"_s});
    }
};

int main(int argc, char **argv)
{
    // The switch between the two roles of this program. The child has to turn off before the tests
    // run, or its own restart test would start a further child, and so on without end.
    const QString childFolder = qEnvironmentVariable("CORVEL_STORE_CHILD_FOLDER");
    if (!childFolder.isEmpty()) {
        // Only one application object may exist at a time. This branch creates its own and
        // returns, so it does not meet the one below.
        QCoreApplication app(argc, argv);
        return childMain(childFolder);
    }
    QCoreApplication app(argc, argv);
    // Created after the application object, which the tests need for the event loop and for the
    // program's own path.
    TestHubStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hubstore.moc"
