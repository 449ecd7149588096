// The token store against a real Secret Service (run under with-keyring.sh).

#include "connection/hubstore.h"
#include "coroutines.h"
#include "connection/tokenstore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoroTask>

#include <signal.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The desktop's password window that nobody sees: it takes the keyring's prompts on its own
// connection to the session bus and never answers them.
class SilentPrompter : public QDBusVirtualObject
{
public:
    static constexpr auto kName = "org.gnome.keyring.SystemPrompter";

    SilentPrompter() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"silent-prompter"_s)) { }
    ~SilentPrompter() override
    {
        m_bus.unregisterObject(u"/"_s);
        m_bus.unregisterService(QString::fromLatin1(kName));
        QDBusConnection::disconnectFromBus(u"silent-prompter"_s);
    }
    bool start()
    {
        return m_bus.registerVirtualObject(u"/"_s, this, QDBusConnection::SubPath)
            && m_bus.registerService(QString::fromLatin1(kName));
    }
    QStringList asked() const { return m_asked; }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        m_asked.append(message.member());
        return true; // taken, never answered
    }

private:
    QDBusConnection m_bus;
    QStringList m_asked;
};

// Stops the keyring daemon (it answers nothing) until the end of the scope.
class StoppedKeyring
{
public:
    StoppedKeyring() : m_pid(QDBusConnection::sessionBus().interface()->servicePid(u"org.freedesktop.secrets"_s)) { }
    ~StoppedKeyring()
    {
        if (m_stopped)
            ::kill(pid_t(m_pid), SIGCONT);
    }
    bool stop()
    {
        m_stopped = m_pid > 0 && ::kill(pid_t(m_pid), SIGSTOP) == 0;
        return m_stopped;
    }

private:
    uint m_pid = 0;
    bool m_stopped = false;
};

bool lockLoginKeyring()
{
    QProcess lock;
    lock.start(u"dbus-send"_s, {u"--session"_s, u"--print-reply"_s, u"--dest=org.freedesktop.secrets"_s,
                                u"/org/freedesktop/secrets"_s, u"org.freedesktop.Secret.Service.Lock"_s,
                                u"array:objpath:/org/freedesktop/secrets/collection/login"_s});
    return lock.waitForFinished(10000) && lock.exitCode() == 0;
}

} // namespace

class TestTokenStore : public QObject
{
    Q_OBJECT

private:
    // Every regular file under the private HOME and data folders that holds `needle`.
    static QStringList filesHolding(const QByteArray &needle)
    {
        QStringList hits;
        for (const char *var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            QDirIterator it(qEnvironmentVariable(var), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
                    hits.append(f.fileName());
            }
        }
        return hits;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run this test under with-keyring.sh");
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("hubID");
        QTest::addColumn<QString>("token");
        QTest::addRow("plain") << "hub-7f3a9c" << "vth_0123456789abcdef";
        QTest::addRow("unicode") << "hub-ü" << QString::fromUtf8("tøken-🔑-\u00e9");
        QTest::addRow("odd id") << "a/b c:d" << "t";
        QTest::addRow("long") << "hub-long" << QString(4096, QLatin1Char('x'));
    }
    void roundTrip()
    {
        QFETCH(QString, hubID);
        QFETCH(QString, token);
        const TokenStore store;
        const TokenStore::Result written = awaitTask(store.write(hubID, token));
        QVERIFY2(written.ok(), qPrintable(written.detail));
        QCOMPARE(awaitTask(store.read(hubID)), std::optional<QString>(token));
        QVERIFY(awaitTask(store.remove(hubID)).ok());
        QCOMPARE(awaitTask(store.read(hubID)), std::optional<QString>());
    }

    void replaceKeepsOneItem()
    {
        const TokenStore store;
        QVERIFY(awaitTask(store.write(QStringLiteral("hub-a"), QStringLiteral("first-token"))).ok());
        QVERIFY(awaitTask(store.write(QStringLiteral("hub-b"), QStringLiteral("other-token"))).ok());
        QVERIFY(awaitTask(store.write(QStringLiteral("hub-a"), QStringLiteral("second-token"))).ok());
        QCOMPARE(awaitTask(store.read(QStringLiteral("hub-a"))), std::optional<QString>(QStringLiteral("second-token")));
        QCOMPARE(awaitTask(store.read(QStringLiteral("hub-b"))), std::optional<QString>(QStringLiteral("other-token")));

        // Ask the keyring itself, with its own tool, how many items it holds for hub-a.
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"),
                                                   QStringLiteral("server"), QString::fromLatin1(TokenStore::kService),
                                                   QStringLiteral("user"), QStringLiteral("hub-a")});
        QVERIFY(tool.waitForFinished(10000));
        const QByteArray listing = tool.readAllStandardOutput() + tool.readAllStandardError();
        QCOMPARE(listing.count("secret = "), 1);
        QVERIFY(listing.contains("secret = second-token"));
        QVERIFY(listing.contains(TokenStore::kService));

        QVERIFY(awaitTask(store.remove(QStringLiteral("hub-a"))).ok());
        QVERIFY(awaitTask(store.remove(QStringLiteral("hub-b"))).ok());
    }

    void missingItem()
    {
        const TokenStore store;
        QCOMPARE(awaitTask(store.read(QStringLiteral("never-saved"))), std::optional<QString>());
        // Removing what is not there is not a failure.
        const TokenStore::Result removed = awaitTask(store.remove(QStringLiteral("never-saved")));
        QVERIFY(removed.ok());
        QVERIFY(removed.removeSentence().isEmpty());
    }

    void servicesAreSeparate()
    {
        const TokenStore app;
        const TokenStore other(QStringLiteral("com.example.other"));
        QVERIFY(awaitTask(other.write(QStringLiteral("hub-s"), QStringLiteral("other-service-token"))).ok());
        QCOMPARE(awaitTask(app.read(QStringLiteral("hub-s"))), std::optional<QString>());
        QVERIFY(awaitTask(other.remove(QStringLiteral("hub-s"))).ok());
    }

    // The token goes to the keyring's encrypted store only; no plain copy lands in a file.
    void noPlainTextCopy()
    {
        const TokenStore store;
        const QByteArray token = "plain-text-canary-5b1e0c";
        QVERIFY(awaitTask(store.write(QStringLiteral("hub-canary"), QString::fromLatin1(token))).ok());
        QCOMPARE(filesHolding(token), QStringList());
        QVERIFY(awaitTask(store.remove(QStringLiteral("hub-canary"))).ok());
    }

    // A keyring that answers nothing: the save ends after the answer time-out with a sentence,
    // and nothing of it is left for the keyring to do once it answers again.
    void silentKeyring()
    {
        const TokenStore patient;
        const TokenStore hasty(QString::fromLatin1(TokenStore::kService), {300ms, 300ms});
        {
            StoppedKeyring stopped;
            QVERIFY(stopped.stop());
            const TokenStore::Result written = awaitTask(hasty.write(u"hub-silent"_s, u"silent-token"_s));
            QCOMPARE(written.kind, TokenStore::Result::Kind::NoAnswer);
            QCOMPARE(written.saveSentence(),
                     u"The keyring didn’t answer, so Corvel couldn’t save this hub’s access. Check that the desktop’s "
                     u"keyring is running and its login keyring is unlocked, then try again."_s);
        }
        QCOMPARE(awaitTask(patient.read(u"hub-silent"_s)), std::optional<QString>());
        // The same token saves once the keyring answers.
        QVERIFY(awaitTask(patient.write(u"hub-silent"_s, u"silent-token"_s)).ok());
        QCOMPARE(awaitTask(patient.read(u"hub-silent"_s)), std::optional<QString>(u"silent-token"_s));
        QVERIFY(awaitTask(patient.remove(u"hub-silent"_s)).ok());
    }

    // Runs last: it leaves the keyring locked. A locked keyring asks for its password in a window;
    // when nobody answers it in time the save fails with a sentence and the window stays up. When
    // no window can be shown at all, the keyring stays locked and the save fails at once. Either
    // way nothing is half-done.
    void lockedKeyring()
    {
        QVERIFY(awaitTask(TokenStore().write(u"hub-locked"_s, u"before-lock"_s)).ok());
        QVERIFY(lockLoginKeyring());
        const uint keyring = QDBusConnection::sessionBus().interface()->servicePid(u"org.freedesktop.secrets"_s);
        {
            SilentPrompter prompter;
            QVERIFY(prompter.start());
            const TokenStore::Result unanswered =
                awaitTask(TokenStore(QString::fromLatin1(TokenStore::kService), {5s, 300ms}).write(u"hub-new"_s, u"new-token"_s));
            QCOMPARE(unanswered.kind, TokenStore::Result::Kind::PromptUnanswered);
            QCOMPARE(unanswered.saveSentence(),
                     u"The login keyring is locked, so Corvel couldn’t save this hub’s access. Unlock it — in the "
                     u"keyring’s password window, or in the desktop’s keyring app (such as Passwords and Keys) — then "
                     u"try again."_s);
            QVERIFY(!prompter.asked().isEmpty());
            // The window is left to whoever may see it; the keyring carries on.
            QCOMPARE(QDBusConnection::sessionBus().interface()->servicePid(u"org.freedesktop.secrets"_s).value(), keyring);
        }

        const TokenStore::Result written = awaitTask(TokenStore().write(u"hub-new"_s, u"new-token"_s));
        QVERIFY(!written.ok());
        QCOMPARE(written.kind, TokenStore::Result::Kind::Denied);
        QCOMPARE(written.saveSentence(), u"The keyring refused to save this hub’s access because it is locked. "
                                         u"Unlock the keyring when it asks, then try again."_s);
        QCOMPARE(awaitTask(TokenStore().read(u"hub-locked"_s)), std::optional<QString>());

        QTemporaryDir dir;
        HubStore store(dir.path(), TokenStore());
        KnownHub hub;
        hub.hubID = u"hub-new"_s;
        hub.name = u"Maple House"_s;
        hub.host = u"127.0.0.1"_s;
        hub.memberName = u"Study computer"_s;
        hub.createdAt = QDateTime::currentDateTimeUtc();
        const HubStore::AddOutcome outcome = awaitTask(store.add(hub, u"new-token"_s));
        QVERIFY(!outcome.added);
        QCOMPARE(outcome.problem, written.saveSentence());
        QCOMPARE(store.count(), 0);
        QVERIFY(!QFile::exists(store.fileName()));
    }
};

QTEST_GUILESS_MAIN(TestTokenStore)
#include "tst_tokenstore.moc"
