// An SSH install followed end to end: a fake Pi (real sshd, sudo, curl) runs a
// test installer, launched under the systemd stand-in, that starts the hub
// simulator on the Pi's own port 8420 and on the Pi's address while its power-up step
// still runs; the monitor follows the log to a running hub, reads its pairing code over
// SSH, reads on to the end of the log once the Pi is through, and the claim over SSH
// returns the token and the hub's id.
#include "coroutines.h"
#include "fakepi.h"
#include "labsession.h"
#include "httpsserver.h"
#include "labclient.h"
#include "skipping.h"

#include "install/corvelkey.h"
#include "install/hubclaimer.h"
#include "install/installerdigest.h"
#include "install/installlaunch.h"
#include "install/knownpis.h"
#include "install/sshinstallmonitor.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kInstallerPath = QStringLiteral("/vantory/vantory-hub/main/deploy/install.sh");
const QString kInstallID = QStringLiteral("5d7c1e2a-0b8f-4c11-9a43-6f2e8b0d9c17");

} // namespace

class TestSSHInstallMonitorLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void followsInstallToClaim();

private:
    void stopHubs();

    HttpsTestServer m_server;
    FakePiLab m_lab;
    FakePi *m_pi = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_fixture;
    QString m_hubID;
};

void TestSSHInstallMonitorLab::stopHubs()
{
    stopLabHubSimulators(m_pi);
}

void TestSSHInstallMonitorLab::initTestCase()
{
    if (const QString why = FakePiLab::unavailableReason(); !why.isEmpty())
        skipWholeTest(why);
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    m_server.setRoute("/", {200, {}, {}, false});
    qputenv("CORVEL_SOURCE_WEB_URL", m_server.url("").toEncoded());
    qputenv("CORVEL_SOURCE_RAW_URL", m_server.url("").toEncoded());
    qputenv("CORVEL_SOURCE_CA_FILE", m_server.caFile().toUtf8());
    m_lab.setTrustedCA(m_server.caFile());
    QVERIFY2(m_lab.setUp(&error), qPrintable(error));
    m_pi = m_lab.addPi(&error);
    QVERIFY2(m_pi, qPrintable(error));
    useLabForAppSession(m_lab);

    m_dir = std::make_unique<QTemporaryDir>();
    // The hub simulator, run as root on the Pi, reads its fixture from here.
    QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadOther | QFileDevice::ExeOther);
    QVERIFY2(prepareLabClient(m_lab, *m_dir, {m_lab.sudoUser()}, &error), qPrintable(error));

    // A hub nobody has claimed yet.
    m_fixture = m_dir->filePath("unclaimed.json");
    m_hubID = writeUnclaimedHubFixture(QStringLiteral(HUBSIM_FIXTURE_DIR) + "/default.json", m_fixture);
    QVERIFY(!m_hubID.isEmpty());
}

void TestSSHInstallMonitorLab::cleanupTestCase()
{
    if (m_pi)
        QFile::remove(m_pi->controlPath("installer-slow"));
    stopHubs();
    m_lab.tearDown();
    m_server.stop();
}

void TestSSHInstallMonitorLab::followsInstallToClaim()
{
    // Steps with a pause between them, so the monitor sees the log grow over several polls; then
    // the hub comes up on the Pi and at its address, and the install says done.
    const QByteArray script = labInstallerScript(m_pi, QStringLiteral(HUBSIM_EXECUTABLE), m_fixture, "Fake Pi 5");
    m_server.setRoute(kInstallerPath, {200, script, {}, false});
    // What the hub's control command answers on this Pi.
    QVERIFY(QDir().mkpath(m_pi->controlPath("hubctl")));
    QFile code(m_pi->controlPath("hubctl/pairing-code"));
    QVERIFY(code.open(QIODevice::WriteOnly));
    code.write("Pairing code: 90817263\n");
    code.close();
    QFile claim(m_pi->controlPath("hubctl/claim"));
    QVERIFY(claim.open(QIODevice::WriteOnly));
    claim.write("@@TOKEN:tok-e2e-5Jq@@\n@@HUBID:" + m_hubID.toUtf8() + "@@\n");
    claim.close();

    // A slow Pi: its hub answers while the power-up step still runs, until the test lets it go on.
    QFile slow(m_pi->controlPath("installer-slow"));
    QVERIFY(slow.open(QIODevice::WriteOnly));
    slow.close();

    const FakePiUser &user = m_lab.sudoUser();
    const SSHInstaller::LaunchOutcome launched = awaitTask(SSHInstaller::launchInstall(
        SSHInstaller::Target{m_pi->address(), user.name, user.password, {}}, kInstallID, false, InstallerDigest::digestOf(script)));
    QVERIFY2(launched.launched, qPrintable(launched.problem.value_or("?")));
    KnownPis::remember(m_pi->address(), user.name, std::nullopt, true);

    SSHInstallMonitor::Timing timing;
    timing.signedInInterval = 300ms;
    timing.signedOutInterval = 300ms;
    SSHInstallMonitor monitor(SSHInstallMonitor::Services{}, timing);
    QList<SSHInstallMonitor::Stage> stages;
    connect(&monitor, &SSHInstallMonitor::stageChanged, this, [&] { stages << monitor.stage(); });
    QSignalSpy ended(&monitor, &SSHInstallMonitor::loopEnded);
    monitor.begin(PendingPiInstall{m_pi->address(), user.name, std::nullopt, std::nullopt, kInstallID,
                                   QDateTime::currentDateTimeUtc()});
    QTRY_VERIFY_WITH_TIMEOUT(monitor.stage() == SSHInstallMonitor::Stage::HubUp, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(monitor.pairingCode().has_value(), 30000);
    QCOMPARE(stages, QList{SSHInstallMonitor::Stage::HubUp});
    QVERIFY(monitor.isSignedIn());
    // The hub answers before the install is through: the log is read on.
    QCOMPARE(monitor.progress()->currentStep()->id, QString("autostart"));
    QVERIFY(!monitor.progress()->capabilities());
    QVERIFY(ended.isEmpty());
    QVERIFY(slow.remove());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 60000);
    QVERIFY(monitor.progress()->isFinished());
    for (const InstallStep &step : monitor.progress()->steps())
        QCOMPARE(step.state, InstallStep::Done);
    QCOMPARE(monitor.progress()->capabilities(), std::optional<QString>("Zigbee and Matter"));
    QCOMPARE(monitor.progress()->board(), std::optional<QString>("Fake Pi 5"));
    QCOMPARE(stages, QList{SSHInstallMonitor::Stage::HubUp});
    QCOMPARE(monitor.hubHost(), std::optional(m_pi->address()));
    QCOMPARE(monitor.hubInfo()->hubId, m_hubID);
    QCOMPARE(monitor.pairingCode(), std::optional<QString>("90817263"));
    QCOMPARE(monitor.pairingCodeProblem(), std::nullopt);

    // The claim screen's claim: no user given, the known Pi's account decides.
    const HubClaimer::Outcome claimed =
        awaitTask(HubClaimer::claim(*monitor.hubHost(), std::nullopt, "Ann", "Ann's laptop", false, monitor.hubInfo()->hubId));
    QCOMPARE(claimed.token, std::optional<QString>("tok-e2e-5Jq"));
    QCOMPARE(claimed.hubID, std::optional(m_hubID));
    QCOMPARE(claimed.problem, std::nullopt);
    stopHubs();
}

QTEST_GUILESS_MAIN(TestSSHInstallMonitorLab)
#include "tst_sshinstallmonitorlab.moc"
