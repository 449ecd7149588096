// The claim page's SSH road end to end: a hub announced on the network at a fake Pi (real sshd
// and sudo, tests/support/fakepi.h), the hub simulator answering at the Pi's address on 8420 and
// on the Pi's own 127.0.0.1:8420, the store's tokens in a private keyring. One Pi hands the hub
// over: its stand-in control command pairs through the simulator and prints the token. The
// other has no control command: the page reads the code off it over SSH and pairs over HTTP.
// Either way the hub ends in the store with a token the hub takes, and the wizard on done.

#include "coroutines.h"
#include "fakepi.h"
#include "labsession.h"
#include "hubsim.h"
#include "skipping.h"
#include "../install/labclient.h"

#include "connection/hubapi.h"
#include "connection/hubstore.h"
#include "connection/tokenstore.h"
#include "install/knownpis.h"
#include "wizard/claimhubmodel.h"
#include "wizard/wizardmodel.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QString kCode = u"48291357"_s;
constexpr quint16 kPort = 8420;
} // namespace

class TestClaimSSHLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void claimOverSSH_data();
    void claimOverSSH();

private:
    FakePiLab m_lab;
    FakePi *m_handsOver = nullptr; // has the hub's control command
    FakePi *m_bare = nullptr;      // has none: its code is read from the hub's data folder
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HubSim> m_sim;
};

void TestClaimSSHLab::initTestCase()
{
    if (const QString why = FakePiLab::unavailableReason(); !why.isEmpty())
        skipWholeTest(why);
    QString error;
    QVERIFY2(m_lab.setUp(&error), qPrintable(error));
    m_handsOver = m_lab.addPi(&error);
    QVERIFY2(m_handsOver, qPrintable(error));
    m_bare = m_lab.addPi(&error);
    QVERIFY2(m_bare, qPrintable(error));
    QVERIFY(m_bare->removeCommand(u"vantory-hubctl"_s));
    useLabForAppSession(m_lab);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(prepareLabClient(m_lab, *m_dir, {m_lab.sudoUser()}, &error), qPrintable(error));

    // The stand-in control command claims by pairing with the hub on the Pi's own port, as the
    // hub's own command does, and prints the token and the hub's id in its claim lines.
    const QByteArray claimScript =
        "OUT=$(curl -fsS --max-time 5 -H 'Content-Type: application/json' "
        "-d '{\"code\":\"" + kCode.toUtf8() + "\",\"memberName\":\"Ann\",\"deviceName\":\"Laptop\","
        "\"claimId\":\"0b7e1c1e-6f0a-4a43-9d7c-3f6f6b0b2a11\"}' http://127.0.0.1:8420/api/v1/pair) || exit 1\n"
        "TOKEN=$(printf '%s' \"$OUT\" | tr -d '\\n' | sed -n 's/.*\"token\"[[:space:]]*:[[:space:]]*\"\\([^\"]*\\)\".*/\\1/p')\n"
        "HUBID=$(curl -fsS --max-time 5 http://127.0.0.1:8420/api/v1/hub | tr -d '\\n' "
        "| sed -n 's/.*\"hubId\"[[:space:]]*:[[:space:]]*\"\\([^\"]*\\)\".*/\\1/p')\n"
        "echo \"@@TOKEN:$TOKEN@@\"\necho \"@@HUBID:$HUBID@@\"\n";
    QDir().mkpath(m_handsOver->controlPath(u"hubctl"_s));
    QFile script(m_handsOver->controlPath(u"hubctl/claim.sh"_s));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write(claimScript);
    script.close();
    QVERIFY(m_bare->runAsRoot(u"mkdir -p /var/lib/vantory/data && printf '%1\\n' > /var/lib/vantory/data/pairing-code "
                              u"&& chmod 600 /var/lib/vantory/data/pairing-code"_s.arg(kCode)));
}

void TestClaimSSHLab::cleanupTestCase()
{
    m_sim.reset();
    m_lab.tearDown();
}

void TestClaimSSHLab::claimOverSSH_data()
{
    QTest::addColumn<bool>("handsOver");
    QTest::addRow("handed over by the Pi") << true;
    QTest::addRow("code read over SSH") << false;
}

void TestClaimSSHLab::claimOverSSH()
{
    QFETCH(bool, handsOver);
    FakePi *pi = handsOver ? m_handsOver : m_bare;

    // An unclaimed hub, on the Pi's own port and at its address.
    m_sim = std::make_unique<HubSim>();
    QJsonObject info = m_sim->hubInfo();
    info.insert(u"claimed"_s, false);
    m_sim->setHubInfo(info);
    m_sim->state().insert(u"pairingCode"_s, kCode);
    QVERIFY2(m_sim->start(QHostAddress::LocalHost, kPort), "port 8420 on 127.0.0.1 is taken");
    QVERIFY(m_sim->start(QHostAddress(pi->address()), kPort));
    // Only this Pi is known: the Pis of the lab share one network, so each would see the other's
    // hub on its own port.
    QFile::remove(KnownPis::filePath());
    KnownPis::remember(pi->address(), m_lab.sudoUser().name, std::nullopt, true);

    QTemporaryDir storeDir;
    HubStore store(storeDir.path(), TokenStore());
    WizardModel wizard;
    DiscoveredHub found;
    found.serviceName = u"Vantory Hub"_s;
    found.host = pi->address();
    found.port = kPort;
    wizard.callbacks()->claimDiscovered(found);
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::Claim));

    ClaimHubModel model;
    model.setCallbacks(wizard.callbacks());
    model.setHubStore(&store);
    model.setDeviceName(u"Test computer"_s);
    awaitTask(model.appearAndLookUp());
    QCOMPARE(model.isLooking(), false);
    QCOMPARE(model.canClaimOverSSH(), handsOver);
    QCOMPARE(model.hasCode(), !handsOver);
    QVERIFY(model.canClaim());
    // The page shows a fact in place of the code entry; the code itself is never on screen.
    QCOMPARE(model.codeArea(), int(handsOver ? ClaimCodeArea::OverSSH : ClaimCodeArea::CodeRead));

    awaitTask(model.claimTask());
    QCOMPARE(model.failureMessage(), QString());
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::Done));
    QCOMPARE(store.hubs().size(), 1);
    const KnownHub saved = store.hubs().first();
    QCOMPARE(saved.hubID, m_sim->hubId());
    QCOMPARE(saved.host, pi->address());
    QCOMPARE(saved.port, int(kPort));
    QCOMPARE(int(m_sim->requestsTo("POST", u"api/v1/pair"_s).size()), 1);
    // The token the hub gave reaches it from the store.
    const std::optional<HubAPIClient> client = awaitTask(store.client(saved));
    QVERIFY(client && client->token);
    QVERIFY(m_sim->tokens().contains(*client->token));
    awaitTask(client->members());
    m_sim.reset();
}

QTEST_GUILESS_MAIN(TestClaimSSHLab)
#include "tst_claimsshlab.moc"
