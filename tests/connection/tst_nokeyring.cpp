// With no secret service at all (no session bus): every keyring step fails in the open.
// Adding a hub must not look like success, and no token may land anywhere in plain text.

#include "connection/hubstore.h"
#include "coroutines.h"
#include "connection/tokenstore.h"

#include <QCborArray>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;

namespace {

// The hubs.json text written by clientWithoutKeyring and forgetReportsKeptToken repeats these
// values, with 18:30 UTC as "2026-05-01T18:30:00Z". Change one and the other must follow, or the
// hub passed in no longer matches the saved one.
KnownHub sampleHub()
{
    KnownHub hub;
    hub.hubID = u"hub-7f3a9c"_s;
    hub.name = u"Maple House"_s;
    hub.host = u"127.0.0.1"_s;
    hub.port = 8420;
    hub.memberName = u"Study computer"_s;
    hub.createdAt = QDateTime(QDate(2026, 5, 1), QTime(18, 30), Qt::UTC);
    return hub;
}

} // namespace

class TestNoKeyring : public QObject
{
    Q_OBJECT

private slots:
    // Pins the exact wording for a missing service; addReportsRefusedToken then compares against
    // saveSentence() instead of repeating the text.
    void tokenWriteFailsWithSentence()
    {
        const TokenStore tokens;
        const TokenStore::Result written = awaitTask(tokens.write(u"hub-x"_s, u"secret-token"_s));
        QCOMPARE(written.kind, TokenStore::Result::Kind::NoService);
        QCOMPARE(written.saveSentence(),
                 u"Corvel couldn’t save this hub’s access because no keyring is available on this computer. "
                 u"Start the desktop’s keyring (such as GNOME Keyring or KWallet), then try again."_s);
        // A read has no error channel here: without a service it gives the same empty optional as
        // a token that was never saved.
        QCOMPARE(awaitTask(tokens.read(u"hub-x"_s)), std::optional<QString>());
    }

    void addReportsRefusedToken()
    {
        QTemporaryDir dir;
        HubStore store(dir.path(), TokenStore());
        // The spy must exist before add() runs, so that a signal sent and then undone during the
        // call would still be counted.
        QSignalSpy changed(&store, &HubStore::hubsChanged);
        const QByteArray canary = "no-keyring-canary-93b1";

        const HubStore::AddOutcome outcome = awaitTask(store.add(sampleHub(), QString::fromLatin1(canary)));
        QVERIFY(!outcome.added);
        QVERIFY(!outcome.remembered);
        // Built by hand with an empty detail, so the expected problem text depends on the kind
        // alone.
        const TokenStore::Result noService{TokenStore::Result::Kind::NoService, {}};
        QCOMPARE(outcome.problem, noService.saveSentence());
        // Nothing half-done: no entry, no file, no plain copy of the token anywhere.
        QCOMPARE(store.count(), 0);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!QFile::exists(store.fileName()));
        // QtKeychain's plain-text fallback would write to the settings folder (private to this test).
        for (const QString &root : {dir.path(), qEnvironmentVariable("XDG_CONFIG_HOME")}) {
            // An unset variable comes back as an empty string, which names no folder to search.
            if (root.isEmpty())
                continue;
            // Without the Hidden flag, files whose names begin with a dot would be left out of the
            // search.
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly))
                    QVERIFY2(!f.readAll().contains(canary), qPrintable(f.fileName()));
            }
        }
    }

    // A saved hub still gets a client, without a token, and quickly.
    void clientWithoutKeyring()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(u"hubs.json"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"([{"createdAt":"2026-05-01T18:30:00Z","host":"127.0.0.1","hubID":"hub-7f3a9c",
                       "memberName":"Study computer","name":"Maple House","port":8420}])");
        // Closing flushes the buffered bytes to disk; the store built next has to find the whole
        // array, as its count is checked straight after construction.
        file.close();
        HubStore store(dir.path(), TokenStore());
        QCOMPARE(store.count(), 1);
        const auto client = awaitTask(store.client(sampleHub()));
        QVERIFY(client.has_value());
        // The missing token shows up as an empty optional inside a valid client, so callers have
        // to test the two separately.
        QCOMPARE(client->token, std::optional<QString>());
        QCOMPARE(client->baseURL, QUrl(u"http://127.0.0.1:8420"_s));
    }

    void forgetReportsKeptToken()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(u"hubs.json"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"([{"createdAt":"2026-05-01T18:30:00Z","host":"127.0.0.1","hubID":"hub-7f3a9c",
                       "memberName":"Study computer","name":"Maple House","port":8420}])");
        file.close();
        HubStore store(dir.path(), TokenStore());
        // The entry is dropped although the keyring step fails; the returned result speaks only
        // for the token.
        const TokenStore::Result removed = awaitTask(store.forget(sampleHub()));
        QCOMPARE(store.count(), 0);
        QVERIFY(!removed.ok());
        QVERIFY(!removed.removeSentence().isEmpty());
        QFile saved(store.fileName());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The file stays and holds an empty array. Comparing parsed values keeps the check
        // independent of whitespace.
        QCOMPARE(json::parse(saved.readAll()), QCborValue(QCborArray()));
    }
};

QTEST_GUILESS_MAIN(TestNoKeyring)
#include "tst_nokeyring.moc"
