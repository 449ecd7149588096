// A claim into a keyring nobody has made the login keyring in yet (run under
// with-keyring.sh --no-login): the hub simulator started as the README says, claimed on the app's
// own claim page and with devclaim. The save fails at once with a sentence that says what to do,
// the hub and its token wait in the page, and once the login keyring exists the same claim is
// saved without pairing again. devclaim says the same and exits with 1.
#include "claimpage.h"
#include "printedlines.h"
#include "connection/tokenstore.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const TokenStore::Result kNoLoginKeyring{TokenStore::Result::Kind::NoLoginKeyring, {}};

// The keyring's default collection, "/" when there is none.
QString defaultCollection()
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                                                       u"org.freedesktop.Secret.Service"_s, u"ReadAlias"_s);
    call << u"default"_s;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().value<QDBusObjectPath>().path();
}

// Makes the login keyring, unlocked, as the desktop's keyring app does when asked for one (here
// without its password window: through GNOME Keyring's own call for that).
bool makeLoginKeyring()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage open = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                                                       u"org.freedesktop.Secret.Service"_s, u"OpenSession"_s);
    open << u"plain"_s << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage opened = bus.call(open);
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() < 2)
        return false;
    const QDBusObjectPath session = opened.arguments().at(1).value<QDBusObjectPath>();

    QDBusArgument password;
    password.beginStructure();
    password << session << QByteArray() << QByteArray("corvel-test") << u"text/plain"_s;
    password.endStructure();
    QDBusMessage create = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                                                         u"org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"_s,
                                                         u"CreateWithMasterPassword"_s);
    create << QVariant::fromValue(QVariantMap{{u"org.freedesktop.Secret.Collection.Label"_s, u"Login"_s}})
           << QVariant::fromValue(password);
    const QDBusMessage created = bus.call(create);
    if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty())
        return false;

    QDBusMessage alias = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                                                        u"org.freedesktop.Secret.Service"_s, u"SetAlias"_s);
    alias << u"default"_s << QVariant::fromValue(created.arguments().constFirst().value<QDBusObjectPath>());
    return bus.call(alias).type() == QDBusMessage::ReplyMessage;
}

} // namespace

class TestClaimNewKeyring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run this test under with-keyring.sh --no-login");
        QCOMPARE(defaultCollection(), u"/"_s);

        m_hub.start(QStringLiteral(HUBSIM_EXECUTABLE), {u"--port"_s, u"0"_s});
        QVERIFY(m_hub.waitForStarted());
        QString printed;
        readPrintedUntil(m_hub, QProcess::StandardOutput, u"Pairing code"_s, printed);
        const QRegularExpressionMatch said =
            QRegularExpression(u"Listening on http://127\\.0\\.0\\.1:(\\d+)\nHub id: (\\S+)\nPairing code: (\\S+)\n"_s).match(printed);
        QVERIFY2(said.hasMatch(), qPrintable(printed));
        m_port = said.captured(1).toInt();
        m_hubID = said.captured(2);
        m_code = said.captured(3);
    }

    void cleanupTestCase()
    {
        m_hub.terminate();
        m_hub.waitForFinished(10000);
    }

    void devclaimSaysWhatToDo()
    {
        QProcess devclaim;
        devclaim.setStandardInputFile(QProcess::nullDevice());
        devclaim.start(QStringLiteral(CORVEL_DEVCLAIM), {u"--host"_s, u"127.0.0.1"_s, u"--port"_s,
                                                        QString::number(m_port), u"--code"_s, m_code});
        QVERIFY(devclaim.waitForFinished(60000));
        QCOMPARE(devclaim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(devclaim.exitCode(), 1);
        const QString said = QString::fromUtf8(devclaim.readAllStandardError());
        QVERIFY2(said.contains(kNoLoginKeyring.saveSentence()), qPrintable(said));
        QVERIFY(!said.contains(u"Claimed"_s));
    }

    void claimWaitsForTheLoginKeyring()
    {
        QTemporaryDir dir;
        // Waits that would outlast the test: a save that waited for the keyring would hang it.
        const TokenStore::Timing endless{std::chrono::minutes(30), std::chrono::minutes(30)};
        HubStore store(dir.path(), TokenStore(QString::fromLatin1(TokenStore::kService), endless));
        WizardModel wizard;
        DiscoveredHub found;
        found.serviceName = u"Maple House"_s;
        found.host = u"127.0.0.1"_s;
        found.port = m_port;
        wizard.callbacks()->claimDiscovered(found);
        const std::unique_ptr<ClaimHubModel> page = openClaimPage(wizard, store);
        page->setMemberName(u"Newcomer"_s);
        page->setCode(m_code);

        // The keyring is not asked to make a login keyring (that would ask for a new password in
        // a window nobody may see): the sentence comes at once.
        awaitTask(page->claimTask());
        QCOMPARE(page->phase(), int(ClaimHubPhase::Failed));
        QCOMPARE(page->failureMessage(), kNoLoginKeyring.saveSentence());
        QVERIFY(page->hasUnsavedHub());
        QCOMPARE(wizard.stageKind(), int(WizardStageKind::Claim));
        QCOMPARE(store.count(), 0);
        QVERIFY(!QFile::exists(store.fileName()));
        QCOMPARE(defaultCollection(), u"/"_s);

        // The user makes the login keyring.
        QVERIFY(makeLoginKeyring());
        QVERIFY(defaultCollection() != u"/"_s);

        // Claim Hub again: the hub claimed before is saved, without pairing again.
        awaitTask(page->claimTask());
        QCOMPARE(page->failureMessage(), QString());
        QVERIFY(!page->hasUnsavedHub());
        QCOMPARE(wizard.stageKind(), int(WizardStageKind::Done));
        QCOMPARE(store.hubs().size(), 1);
        const KnownHub saved = store.hubs().first();
        QCOMPARE(saved.hubID, m_hubID);
        QVERIFY(savedTokenIsMember(store, saved, u"Newcomer"_s));
    }

private:
    QProcess m_hub;
    int m_port = 0;
    QString m_hubID;
    QString m_code;
};

QTEST_GUILESS_MAIN(TestClaimNewKeyring)
#include "tst_claimnewkeyring.moc"
