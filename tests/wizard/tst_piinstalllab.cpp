// The SSH road against a fake Pi (real sshd, sudo, curl), from the picker to done: the address
// typed in "Don't see your Pi?", a password sign-in, the real check and key authorisation, the
// launch under the systemd stand-in, the watch to a running hub (the hub simulator started by a
// stand-in installer on the Pi's address), the hand-over to the claim page, which claims the hub
// with the pairing code the install read off the Pi, and the done page, with the hub saved (its
// token in a private keyring) and the pending install gone. Variants: an installer that fails
// once and "Try again"; "Come back later" and the install resumed from the picker; a slow Pi whose
// hub answers before its last steps, followed to the end of its log, and one whose power-up step
// fails after the hub answered; a wrong password; a changed host key forgotten and checked again.
// After each road the password is in no file of the data folder, the runtime folder or the lab
// (the Pis' machines and install logs included), nor in the log.

#include "coroutines.h"
#include "fakepi.h"
#include "httpsserver.h"
#include "../install/labclient.h"
#include "labsession.h"
#include "piinstalltesting.h"
#include "skipping.h"

#include "connection/hubapi.h"
#include "connection/hubstore.h"
#include "connection/tokenstore.h"
#include "install/knownpis.h"
#include "install/pendingpiinstall.h"
#include "records/people.h"
#include "wizard/claimhubmodel.h"
#include "wizard/piinstallmodel.h"
#include "wizard/piinstallwatchmodel.h"
#include "wizard/targetpickermodel.h"
#include "wizard/wizarddonemodel.h"
#include "wizard/wizardmodel.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QString kInstallerPath = u"/vantory/vantory-hub/main/deploy/install.sh"_s;
const QString kPairingCode = u"90817263"_s;

QStringList g_log;

void keepLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log.append(message);
}

// Files below `folder` whose bytes hold `secret`; `filters` says which entries count (sockets
// and other special files only with QDir::System, for a folder that holds no pipe to block on).
QStringList filesHolding(const QString &folder, const QString &secret,
                         QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System)
{
    QStringList found;
    QDirIterator it(folder, filters, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret.toUtf8()))
            found.append(file.fileName());
    }
    return found;
}

} // namespace

class TestPiInstallLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void typedAddressToDone();
    void aFailedInstallIsTriedAgain();
    void comeBackLaterThenResumeFromThePicker();
    void aSlowPiIsFollowedToTheEnd_data();
    void aSlowPiIsFollowedToTheEnd();
    void aWrongPasswordStaysOnSignIn();
    void aChangedHostKeyIsForgottenOnRequest();

private:
    void stopHubs();
    // The page of the wizard's current stage (the SSH install), with the real services but an
    // offline finder and a monitor that polls every 300 ms, shown.
    std::unique_ptr<PiInstallModel> showPage(WizardModel &wizard);
    // The same after "Find my Pi" on the picker.
    std::unique_ptr<PiInstallModel> openPage(WizardModel &wizard);
    // Types the Pi's address in "Don't see your Pi?" and signs in as `user` with its password: the
    // page ends on the confirmation.
    void signIn(PiInstallModel &page, const FakePiUser &user);
    // "Install": the page ends watching the install it launched, its record saved.
    void install(PiInstallModel &page, const FakePiUser &user);
    // From "Find my Pi" on the picker of `wizard` to watching the install launched as `user`.
    void startInstall(WizardModel &wizard, const FakePiUser &user, std::unique_ptr<PiInstallModel> &page);
    // Waits for the running hub with its pairing code on the watching page.
    void waitForHubUp(PiInstallModel &page);
    // Makes a file in the Pi's control folder that steers the stand-in installer.
    void steer(const QString &name);
    // Stops what the road started on the Pi and checks that `password` was left nowhere.
    void endRoad(const QString &password);
    void checkNoSecretLeft(const QString &password);

    HttpsTestServer m_server;
    FakePiLab m_lab;
    FakePi *m_pi = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_fixture;
    QString m_hubID;
};

void TestPiInstallLab::stopHubs()
{
    stopLabHubSimulators(m_pi);
}

void TestPiInstallLab::initTestCase()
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
    QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // The client's folders only: the page itself authorises the app's key.
    QVERIFY2(prepareLabClient(m_lab, *m_dir, {}, &error), qPrintable(error));

    m_fixture = m_dir->filePath(u"unclaimed.json"_s);
    m_hubID = writeUnclaimedHubFixture(QStringLiteral(HUBSIM_FIXTURE_DIR) + u"/default.json"_s, m_fixture, kPairingCode);
    QVERIFY(!m_hubID.isEmpty());

    QDir().mkpath(m_pi->controlPath(u"hubctl"_s));
    QFile code(m_pi->controlPath(u"hubctl/pairing-code"_s));
    QVERIFY(code.open(QIODevice::WriteOnly));
    code.write("Pairing code: " + kPairingCode.toUtf8() + "\n");
    code.close();
    const QByteArray installer =
        labInstallerScript(m_pi, QStringLiteral(HUBSIM_EXECUTABLE), m_fixture, u"Raspberry Pi 4 Model B Rev 1.4"_s);
    m_server.setRoute(kInstallerPath, {200, installer, {}, false});
}

void TestPiInstallLab::cleanupTestCase()
{
    stopHubs();
    if (m_pi)
        m_pi->stopUnits();
    m_lab.tearDown();
    m_server.stop();
}

void TestPiInstallLab::init()
{
    // Each road starts with nothing to resume.
    PendingPiInstall::clear();
    g_log.clear();
    qInstallMessageHandler(keepLog);
    QLoggingCategory::setFilterRules(u"corvel.*=true"_s);
}

void TestPiInstallLab::cleanup()
{
    qInstallMessageHandler(nullptr);
    QLoggingCategory::setFilterRules(QString());
    stopHubs();
    if (m_pi) {
        m_pi->stopUnits();
        QFile::remove(m_pi->controlPath(u"installer-fails-once"_s));
        QFile::remove(m_pi->controlPath(u"installer-holds"_s));
        QFile::remove(m_pi->controlPath(u"installer-slow"_s));
        QFile::remove(m_pi->controlPath(u"installer-fails-late"_s));
    }
}

std::unique_ptr<PiInstallModel> TestPiInstallLab::openPage(WizardModel &wizard)
{
    wizard.callbacks()->pickPi();
    return showPage(wizard);
}

std::unique_ptr<PiInstallModel> TestPiInstallLab::showPage(WizardModel &wizard)
{
    auto page = std::make_unique<PiInstallModel>();
    PiInstallServices services;
    services.makeFinder = offlinePiInstallServices().makeFinder;
    services.makeMonitor = [](QObject *parent) {
        SSHInstallMonitor::Timing timing;
        timing.signedInInterval = 300ms;
        timing.signedOutInterval = 300ms;
        return new SSHInstallMonitor(SSHInstallMonitor::Services{}, timing, parent);
    };
    page->setServices(services);
    page->setCallbacks(wizard.callbacks());
    page->appear();
    return page;
}

void TestPiInstallLab::signIn(PiInstallModel &page, const FakePiUser &user)
{
    page.setManualHost(u"  "_s + m_pi->address() + u"\t"_s);
    QVERIFY(page.canPickManualHost());
    page.pickManualHost();
    QCOMPARE(page.phaseValue(), PiInstallPhase::SignIn);
    QCOMPARE(page.host(), m_pi->address());
    page.setUser(user.name);
    page.setPassword(user.password);
    page.startCheck();
    QTRY_VERIFY_WITH_TIMEOUT(page.phaseValue() != PiInstallPhase::Checking, 60000);
    QVERIFY2(page.phaseValue() == PiInstallPhase::Confirm, qPrintable(page.signInProblem()));
    QCOMPARE(KnownPis::user(m_pi->address()), std::optional(user.name));
}

void TestPiInstallLab::install(PiInstallModel &page, const FakePiUser &user)
{
    page.install();
    QCOMPARE(page.phaseValue(), PiInstallPhase::Launching);
    QTRY_VERIFY_WITH_TIMEOUT(page.phaseValue() != PiInstallPhase::Launching, 60000);
    QVERIFY2(page.phaseValue() == PiInstallPhase::Watching, qPrintable(page.launchProblem()));
    QVERIFY(!page.hasPassword());
    const std::optional<PendingPiInstall> saved = PendingPiInstall::load();
    QVERIFY(saved);
    QCOMPARE(saved->host, m_pi->address());
    QCOMPARE(saved->user, user.name);
    QCOMPARE(saved->installID, saved->installID.toUpper());
    QCOMPARE(page.pending(), saved);
}

void TestPiInstallLab::startInstall(WizardModel &wizard, const FakePiUser &user, std::unique_ptr<PiInstallModel> &page)
{
    page = openPage(wizard);
    signIn(*page, user);
    if (QTest::currentTestFailed())
        return;
    install(*page, user);
}

void TestPiInstallLab::waitForHubUp(PiInstallModel &page)
{
    SSHInstallMonitor *monitor = page.monitor();
    QTRY_VERIFY_WITH_TIMEOUT(monitor->stage() == SSHInstallMonitor::Stage::HubUp, 90000);
    QTRY_VERIFY_WITH_TIMEOUT(monitor->pairingCode().has_value(), 30000);
    QCOMPARE(*monitor->pairingCode(), kPairingCode);
    QCOMPARE(monitor->hubInfo()->hubId, m_hubID);
    QCOMPARE(page.journeyStep(), 4);
    PiInstallWatchModel *watch = page.watch();
    watch->refresh();
    QCOMPARE(watch->panel(), int(PiInstallWatchModel::HubUpPanel));
    QCOMPARE(watch->backLabel(), u"Not now"_s);
}

void TestPiInstallLab::steer(const QString &name)
{
    QFile file(m_pi->controlPath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void TestPiInstallLab::endRoad(const QString &password)
{
    stopHubs();
    m_pi->stopUnits();
    checkNoSecretLeft(password);
}

void TestPiInstallLab::checkNoSecretLeft(const QString &password)
{
    QCOMPARE(filesHolding(m_dir->path(), password), QStringList());
    // The lab: the accounts' homes, the Pis' machines (their /var, /etc/sudoers.d, the stand-ins'
    // records of every command and unit); regular files only, so that no pipe blocks the read.
    QCOMPARE(filesHolding(m_lab.folder(), password, QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!m_pi->readFile(SSHInstaller::kInstallLogPath).contains(password.toUtf8()));
    for (const QString &line : std::as_const(g_log))
        QVERIFY2(!line.contains(password), qPrintable(line));
}

void TestPiInstallLab::typedAddressToDone()
{
    const FakePiUser &user = m_lab.passwordUser(); // sudo asks for the password: the rule is added
    WizardModel wizard;
    {
        TargetPickerModel picker;
        picker.setCallbacks(wizard.callbacks());
        picker.loadResumables();
        QVERIFY(!picker.hasPendingInstall());
        picker.pickPi(); // "Find my Pi"
    }
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::PiInstall));
    std::unique_ptr<PiInstallModel> page = showPage(wizard);

    signIn(*page, user);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(page->usesCorvelKey());
    QVERIFY(page->preflight()->hasInternet);
    QVERIFY(!page->preflight()->passwordlessSudo);
    QVERIFY(page->confirmNotes().last().icon == u"lock.open"_s);
    // The key is on the Pi.
    QVERIFY(!m_pi->readFile(user.home + u"/.ssh/authorized_keys"_s).isEmpty());

    install(*page, user);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(page->sudoNote().isEmpty()); // the rule was taken
    waitForHubUp(*page);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(page->monitor()->progress()->board(), std::optional(u"Raspberry Pi 4 Model B Rev 1.4"_s));
    QCOMPARE(page->watch()->title(), page->monitor()->hubInfo()->name + u" is ready"_s);

    // "Claim your hub": the claim page of the same wizard, for the hub's address and code.
    page->watch()->claimHub();
    QCOMPARE(wizard.stage(), WizardStage::claim(m_pi->address(), 8420, kPairingCode, SetupJourney::Ssh));
    QVERIFY(PendingPiInstall::load()); // kept until the claim succeeds
    page->disappear(); // the view drops the page
    page.reset();

    QTemporaryDir storeDir(m_dir->filePath(u"hubs-XXXXXX"_s));
    HubStore store(storeDir.path(), TokenStore());
    ClaimHubModel claim;
    claim.setCallbacks(wizard.callbacks());
    claim.setHubStore(&store);
    claim.setDeviceName(u"Test computer"_s);
    awaitTask(claim.appearAndLookUp());
    QVERIFY(!claim.isLooking());
    // The install added the sudo rule, so the Pi's own control command claims the hub.
    // The code the install read off the Pi is handed over: nothing to type, nothing to look up.
    QVERIFY(claim.hasCode());
    QCOMPARE(claim.codeArea(), int(ClaimCodeArea::CodeRead));
    QVERIFY(claim.canClaim());
    awaitTask(claim.claimTask());
    QCOMPARE(claim.failureMessage(), QString());
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::Done));

    QCOMPARE(store.hubs().size(), 1);
    const KnownHub saved = store.hubs().first();
    QCOMPARE(saved.hubID, m_hubID);
    QCOMPARE(saved.host, m_pi->address());
    QCOMPARE(saved.port, 8420);
    QCOMPARE(PendingPiInstall::load(), std::nullopt); // the install is done with

    // The done page reads the saved hub and reaches it with the token the claim saved.
    WizardDoneModel done;
    done.setCallbacks(wizard.callbacks());
    done.setHubStore(&store);
    QCOMPARE(done.knownHub().has_value(), true);
    QCOMPARE(done.knownHub()->hubID, m_hubID);
    QVERIFY(done.title().endsWith(u" is ready"_s));
    QCOMPARE(done.journeyValue(), int(SetupJourney::Ssh));
    const std::optional<HubAPIClient> client = awaitTask(store.client(saved));
    QVERIFY(client && client->token);
    awaitTask(client->members()); // the hub takes the token
    endRoad(user.password);
}

void TestPiInstallLab::aFailedInstallIsTriedAgain()
{
    // The account whose sudo asks for its password: "Try again" needs the rule the launch adds.
    // (The sudo account is kept for the roads below, which need its key not yet on the Pi.)
    const FakePiUser &user = m_lab.passwordUser();
    QFile failsOnce(m_pi->controlPath(u"installer-fails-once"_s));
    QVERIFY(failsOnce.open(QIODevice::WriteOnly));
    failsOnce.close();

    WizardModel wizard;
    std::unique_ptr<PiInstallModel> page;
    startInstall(wizard, user, page);
    if (QTest::currentTestFailed())
        return;
    SSHInstallMonitor *monitor = page->monitor();
    QTRY_VERIFY_WITH_TIMEOUT(monitor->stage() == SSHInstallMonitor::Stage::Failed, 60000);
    PiInstallWatchModel *watch = page->watch();
    watch->refresh();
    QCOMPARE(watch->panel(), int(PiInstallWatchModel::FailedPanel));
    QVERIFY2(watch->errorText().contains(u"stopped on purpose"_s), qPrintable(watch->errorText()));
    QVERIFY(!failsOnce.exists());

    // "Try again" runs the install Corvel left on the Pi once more, with the same monitor.
    watch->tryAgain();
    QTRY_VERIFY_WITH_TIMEOUT(monitor->stage() == SSHInstallMonitor::Stage::Installing, 60000);
    QCOMPARE(monitor->actionProblem(), std::nullopt);
    waitForHubUp(*page);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(page->monitor(), monitor);
    QCOMPARE(watch->errorText(), QString());
    QCOMPARE(page->phaseValue(), PiInstallPhase::Watching);
    page->disappear();
    page.reset();
    endRoad(user.password);
}

void TestPiInstallLab::comeBackLaterThenResumeFromThePicker()
{
    const FakePiUser &user = m_lab.passwordUser();
    // The install waits before its hub starts until the test lets it go on.
    QFile holds(m_pi->controlPath(u"installer-holds"_s));
    QVERIFY(holds.open(QIODevice::WriteOnly));
    holds.close();

    WizardModel wizard;
    std::unique_ptr<PiInstallModel> page;
    startInstall(wizard, user, page);
    if (QTest::currentTestFailed())
        return;
    const PendingPiInstall record = *page->pending();
    QTRY_VERIFY_WITH_TIMEOUT(page->monitor()->progress()->currentStep().has_value(), 30000);
    page->watch()->refresh();
    QCOMPARE(page->watch()->panel(), int(PiInstallWatchModel::InstallingPanel));
    QCOMPARE(page->watch()->backLabel(), u"Come back later"_s);
    QVERIFY(page->watch()->backEnabled());
    page->watch()->goBack();
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::ChooseTarget));
    page->disappear();
    page.reset();
    QCOMPARE(PendingPiInstall::load(), std::optional(record)); // kept to come back to

    // The picker offers the install; opening it watches on.
    TargetPickerModel picker;
    picker.setCallbacks(wizard.callbacks());
    picker.loadResumables();
    QVERIFY(picker.hasPendingInstall());
    QVERIFY(picker.installCard().message.contains(u" at "_s + m_pi->address() + u" started"_s));
    picker.openPendingInstall();
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::PiInstall));
    page = showPage(wizard);
    QCOMPARE(page->phaseValue(), PiInstallPhase::Watching);
    QCOMPARE(page->pending(), std::optional(record));
    QCOMPARE(page->host(), m_pi->address());
    QCOMPARE(page->user(), user.name);
    QVERIFY(!page->hasPassword());
    QTRY_VERIFY_WITH_TIMEOUT(page->monitor()->isSignedIn(), 30000);
    QCOMPARE(page->monitor()->stage(), SSHInstallMonitor::Stage::Installing);
    QVERIFY(holds.remove());
    waitForHubUp(*page);
    if (QTest::currentTestFailed())
        return;
    page->disappear();
    page.reset();
    endRoad(user.password);
}

void TestPiInstallLab::aSlowPiIsFollowedToTheEnd_data()
{
    QTest::addColumn<bool>("failsLate"); // the power-up step fails once the hub answers
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<QString>("messageEnd");
    QTest::addRow("ends") << false << QString() << u"This hub can talk to Zigbee and Matter."_s
                          << u", and it starts by itself on every power-up."_s;
    QTest::addRow("fails late") << true << u"The test installer could not make the hub start on power-up."_s << QString()
                                << u"."_s;
}

void TestPiInstallLab::aSlowPiIsFollowedToTheEnd()
{
    QFETCH(bool, failsLate);
    const FakePiUser &user = m_lab.passwordUser();
    // The log of the roads before is gone, so that the board's facts shown are this install's.
    QVERIFY(m_pi->writeFile(SSHInstaller::kInstallLogPath, QByteArray()));
    steer(u"installer-slow"_s); // the hub answers while the power-up step still runs
    if (failsLate)
        steer(u"installer-fails-late"_s);
    WizardModel wizard;
    std::unique_ptr<PiInstallModel> page;
    startInstall(wizard, user, page);
    if (QTest::currentTestFailed())
        return;
    waitForHubUp(*page);
    if (QTest::currentTestFailed())
        return;
    SSHInstallMonitor *monitor = page->monitor();
    PiInstallWatchModel *watch = page->watch();
    const QString answering = u"It's running on the Pi, answering this computer at "_s + m_pi->address() + u":8420"_s;
    // Claimable, but the install is not through: nothing said about power-ups yet.
    QCOMPARE(monitor->progress()->currentStep()->id, u"autostart"_s);
    QCOMPARE(watch->message(), answering + u"."_s);
    QCOMPARE(watch->capabilitiesNote(), QString());
    QCOMPARE(watch->errorText(), QString());
    QVERIFY(monitor->followsLog());

    // The Pi goes on: its log is read to the end, or to the failure.
    QVERIFY(QFile::remove(m_pi->controlPath(u"installer-slow"_s)));
    QTRY_VERIFY_WITH_TIMEOUT(!monitor->followsLog(), 60000);
    watch->refresh();
    QCOMPARE(monitor->progress()->isFinished(), !failsLate);
    for (const InstallStep &step : monitor->progress()->steps()) {
        if (!failsLate)
            QCOMPARE(step.state, InstallStep::Done);
        else if (step.id == u"autostart"_s)
            QCOMPARE(step.state, InstallStep::Failed);
    }
    QCOMPARE(monitor->stage(), SSHInstallMonitor::Stage::HubUp);
    QCOMPARE(watch->panel(), int(PiInstallWatchModel::HubUpPanel));
    QTEST(watch->errorText(), "errorText");
    QTEST(watch->capabilitiesNote(), "capabilities");
    QFETCH(QString, messageEnd);
    QCOMPARE(watch->message(), answering + messageEnd);
    // The hub answers: it can be claimed either way.
    watch->claimHub();
    QCOMPARE(wizard.stage(), WizardStage::claim(m_pi->address(), 8420, kPairingCode, SetupJourney::Ssh));
    page->disappear();
    page.reset();
    endRoad(user.password);
}

void TestPiInstallLab::aWrongPasswordStaysOnSignIn()
{
    const FakePiUser &user = m_lab.sudoUser();
    WizardModel wizard;
    std::unique_ptr<PiInstallModel> page = openPage(wizard);
    page->setManualHost(m_pi->address());
    page->pickManualHost();
    page->setUser(user.name);
    const QString wrong = u"not-"_s + user.password;
    page->setPassword(wrong);
    page->startCheck();
    QTRY_VERIFY_WITH_TIMEOUT(page->phaseValue() != PiInstallPhase::Checking, 60000);
    QCOMPARE(page->phaseValue(), PiInstallPhase::SignIn);
    QVERIFY(!page->signInProblem().isEmpty());
    QVERIFY(!page->signInProblem().contains(wrong));
    QVERIFY(page->hasPassword()); // kept for another try on the same machine
    page->disappear();
    QVERIFY(!page->hasPassword());
    checkNoSecretLeft(wrong);
}

void TestPiInstallLab::aChangedHostKeyIsForgottenOnRequest()
{
    const FakePiUser &user = m_lab.sudoUser();
    // This computer knows the Pi's key from an earlier sign-in.
    {
        WizardModel wizard;
        std::unique_ptr<PiInstallModel> page = openPage(wizard);
        page->setManualHost(m_pi->address());
        page->pickManualHost();
        page->setUser(user.name);
        page->setPassword(user.password);
        page->startCheck();
        QTRY_VERIFY_WITH_TIMEOUT(page->phaseValue() != PiInstallPhase::Checking, 60000);
        QVERIFY2(page->phaseValue() == PiInstallPhase::Confirm, qPrintable(page->signInProblem()));
    }
    QString error;
    QVERIFY2(m_pi->restartWithNewHostKey(&error), qPrintable(error));

    WizardModel wizard;
    std::unique_ptr<PiInstallModel> page = openPage(wizard);
    page->setManualHost(m_pi->address());
    page->pickManualHost();
    page->setUser(user.name);
    page->setPassword(user.password);
    page->startCheck();
    QTRY_VERIFY_WITH_TIMEOUT(page->phaseValue() != PiInstallPhase::Checking, 60000);
    QCOMPARE(page->phaseValue(), PiInstallPhase::SignIn);
    QVERIFY(page->hostKeyChanged());
    page->forgetHostKeysAndRetry();
    QCOMPARE(page->phaseValue(), PiInstallPhase::Checking);
    QTRY_VERIFY_WITH_TIMEOUT(page->phaseValue() != PiInstallPhase::Checking, 60000);
    QVERIFY2(page->phaseValue() == PiInstallPhase::Confirm, qPrintable(page->signInProblem()));
    QVERIFY(!page->hostKeyChanged());
    QVERIFY(page->preflight()->passwordlessSudo);
    page->disappear();
    checkNoSecretLeft(user.password);
}

QTEST_GUILESS_MAIN(TestPiInstallLab)
#include "tst_piinstalllab.moc"
