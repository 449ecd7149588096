// The SSH install page against a fake Pi (real sshd, sudo, curl): the address typed in "Don't
// see your Pi?", a password sign-in, the real check and key authorisation, the launch under the
// systemd stand-in, the watch to a running hub (the hub simulator started by a stand-in
// installer on the Pi's address) and the hand-over to the claim stage. Variants: a wrong
// password, a changed host key forgotten and checked again. After each road the password is in
// no file of the data folder, the runtime folder or the Pi's install log, nor in the log.

#include "coroutines.h"
#include "fakepi.h"
#include "labsession.h"
#include "httpsserver.h"
#include "../install/labclient.h"
#include "labsession.h"
#include "piinstalltesting.h"
#include "skipping.h"

#include "install/knownpis.h"
#include "install/pendingpiinstall.h"
#include "wizard/piinstallmodel.h"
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

QStringList g_log;

void keepLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log.append(message);
}

// Files below `folder` whose bytes hold `secret`.
QStringList filesHolding(const QString &folder, const QString &secret)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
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
    void typedAddressToClaim();
    void aWrongPasswordStaysOnSignIn();
    void aChangedHostKeyIsForgottenOnRequest();

private:
    QByteArray installer() const;
    void stopHubs();
    // A page at the SSH install stage of `wizard`, with the real services but an offline finder and
    // a monitor that polls every 300 ms.
    std::unique_ptr<PiInstallModel> openPage(WizardModel &wizard);
    void checkNoSecretLeft(const QString &password);

    HttpsTestServer m_server;
    FakePiLab m_lab;
    FakePi *m_pi = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_fixture;
    QString m_hubID;
};

// The stand-in installer: steps with short pauses, the board "… Rev 1.4", then the hub
// simulator (unclaimed) on the Pi's own port 8420 and at its address, then done.
QByteArray TestPiInstallLab::installer() const
{
    return labHubInstaller(m_pi, QStringLiteral(HUBSIM_EXECUTABLE), m_fixture);
}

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

    QFile defaults(QStringLiteral(HUBSIM_FIXTURE_DIR) + u"/default.json"_s);
    QVERIFY(defaults.open(QIODevice::ReadOnly));
    QJsonObject fixture = QJsonDocument::fromJson(defaults.readAll()).object();
    QJsonObject hub = fixture.value(u"hub"_s).toObject();
    hub.insert(u"claimed"_s, false);
    fixture.insert(u"hub"_s, hub);
    m_hubID = hub.value(u"hubId"_s).toString();
    m_fixture = m_dir->filePath(u"unclaimed.json"_s);
    QFile out(m_fixture);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(fixture).toJson());
    out.close();
    QFile::setPermissions(m_fixture, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    QDir().mkpath(m_pi->controlPath(u"hubctl"_s));
    QFile code(m_pi->controlPath(u"hubctl/pairing-code"_s));
    QVERIFY(code.open(QIODevice::WriteOnly));
    code.write("Pairing code: 90817263\n");
    code.close();
    m_server.setRoute(kInstallerPath, {200, installer(), {}, false});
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
    g_log.clear();
    qInstallMessageHandler(keepLog);
    QLoggingCategory::setFilterRules(u"corvel.*=true"_s);
}

void TestPiInstallLab::cleanup()
{
    qInstallMessageHandler(nullptr);
    QLoggingCategory::setFilterRules(QString());
}

std::unique_ptr<PiInstallModel> TestPiInstallLab::openPage(WizardModel &wizard)
{
    wizard.callbacks()->pickPi();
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

void TestPiInstallLab::checkNoSecretLeft(const QString &password)
{
    QCOMPARE(filesHolding(m_dir->path(), password), QStringList());
    QVERIFY(!m_pi->readFile(SSHInstaller::kInstallLogPath).contains(password.toUtf8()));
    for (const QString &line : std::as_const(g_log))
        QVERIFY2(!line.contains(password), qPrintable(line));
}

void TestPiInstallLab::typedAddressToClaim()
{
    const FakePiUser &user = m_lab.passwordUser(); // sudo asks for the password: the rule is added
    WizardModel wizard;
    std::unique_ptr<PiInstallModel> page = openPage(wizard);

    page->setManualHost(u"  "_s + m_pi->address() + u"\t"_s);
    QVERIFY(page->canPickManualHost());
    page->pickManualHost();
    QCOMPARE(page->phaseValue(), PiInstallPhase::SignIn);
    QCOMPARE(page->host(), m_pi->address());
    page->setUser(user.name);
    page->setPassword(user.password);
    page->startCheck();
    QTRY_VERIFY_WITH_TIMEOUT(page->phaseValue() != PiInstallPhase::Checking, 60000);
    QVERIFY2(page->phaseValue() == PiInstallPhase::Confirm, qPrintable(page->signInProblem()));
    QVERIFY(page->usesCorvelKey());
    QVERIFY(page->preflight()->hasInternet);
    QVERIFY(!page->preflight()->passwordlessSudo);
    QCOMPARE(KnownPis::user(m_pi->address()), std::optional(user.name));
    QVERIFY(page->confirmNotes().last().toMap().value(u"icon"_s) == u"lock.open"_s);
    // The key is on the Pi, once.
    const QString home = user.home + u"/.ssh/authorized_keys"_s;
    const QString key = QString::fromUtf8(m_pi->readFile(home));
    QVERIFY(!key.isEmpty());

    page->install();
    QCOMPARE(page->phaseValue(), PiInstallPhase::Launching);
    QTRY_VERIFY_WITH_TIMEOUT(page->phaseValue() != PiInstallPhase::Launching, 60000);
    QVERIFY2(page->phaseValue() == PiInstallPhase::Watching, qPrintable(page->launchProblem()));
    QVERIFY(!page->hasPassword());
    QVERIFY(page->sudoNote().isEmpty()); // the rule was taken
    const std::optional<PendingPiInstall> saved = PendingPiInstall::load();
    QVERIFY(saved);
    QCOMPARE(saved->host, m_pi->address());
    QCOMPARE(saved->user, user.name);
    QCOMPARE(saved->installID, saved->installID.toUpper());
    QCOMPARE(page->pending(), saved);

    SSHInstallMonitor *monitor = page->monitor();
    QTRY_VERIFY_WITH_TIMEOUT(monitor->stage() == SSHInstallMonitor::Stage::HubUp, 90000);
    QTRY_VERIFY_WITH_TIMEOUT(monitor->pairingCode().has_value(), 30000);
    QCOMPARE(page->journeyStep(), 4);
    QCOMPARE(monitor->hubInfo()->hubId, m_hubID);

    page->claimHub(monitor->hubHost().value_or(page->host()), *monitor->pairingCode());
    QCOMPARE(wizard.stage(), WizardStage::claim(m_pi->address(), 8420, u"90817263"_s, SetupJourney::Ssh));
    QVERIFY(PendingPiInstall::load()); // kept until the claim succeeds
    page->disappear();
    page.reset();
    stopHubs();
    m_pi->stopUnits();
    checkNoSecretLeft(user.password);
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
