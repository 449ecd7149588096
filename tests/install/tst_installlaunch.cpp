// The install launch under systemd, the relaunch and the install status script,
// against fake Pis (real sshd, sudo, visudo, curl; stand-ins for systemd) and a
// local HTTPS server serving a test installer.
#include "fakepi.h"
#include "labsession.h"
#include "httpsserver.h"
#include "shellcheck.h"
#include "coroutines.h"

#include "install/corvelkey.h"
#include "install/installerdigest.h"
#include "install/installlaunch.h"
#include "install/installprogress.h"
#include "install/preflight.h"
#include "install/remotestatusreport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using SSHInstaller::Target;

namespace {

// The path the test server serves the installer under. It has to match the path the Pi asks for,
// or each launch ends like installerNotFound.
const QString kInstallerPath = QStringLiteral("/vantory/vantory-hub/main/deploy/install.sh");
// Lower-case UUID without braces. valueChecks_data derives its accepted and refused variants from
// it.
const QString kInstallID = QStringLiteral("1b4e28ba-2fa1-41d2-883f-0016d3cca427");

} // namespace

// Runs the real launch, relaunch and status scripts over SSH against one shared fake Pi. The cases
// share that Pi's files and run in the order declared: wrongSudoPassword needs a Pi without an
// install ID, relaunch needs the wrapper earlier launches left and then deletes it, and
// statusScript overwrites and removes the log. The launches return once the unit has started, so
// cases wait for the unit to end before they read its log.
class TestInstallLaunch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void scriptsPassShellcheck();
    void valueChecks_data();
    void valueChecks();
    void launchProblems_data();
    void launchProblems();

    void preflightOnPi();
    void wrongSudoPassword();
    void launchRunsInstallerToFinishedChecklist();
    void noSystemdRun();
    void installerNotFound();
    void installerFailsItsCheck();
    void adapterPathsReachInstaller_data();
    void adapterPathsReachInstaller();
    void relaunch();
    void statusScript();

private:
    // Signs in by key only: the password stays empty, so whether sudo works depends on the
    // account's own rules. Without a Pi given, it means the one with systemd-run.
    Target keyTarget(const FakePiUser &user, FakePi *pi = nullptr) const
    {
        return Target{(pi ? pi : m_pi)->address(), user.name, {}, {}};
    }
    // Hashes the same bytes the server hands out, so a launch given this digest passes the
    // wrapper's check.
    QString digest() const { return InstallerDigest::digestOf(m_installer); }
    // Reads the whole log straight from the fake Pi's files, without going through the status
    // script that poll() uses.
    QString log(FakePi *pi = nullptr) const
    {
        return QString::fromUtf8((pi ? pi : m_pi)->readFile(SSHInstaller::kInstallLogPath));
    }
    // fromLine counts from 1 and names the first line wanted, so with ten lines seen the next poll
    // asks for 11. A failed run only warns here. Its output is still parsed, and the caller's
    // checks on the fields then decide.
    RemoteStatusReport::Report poll(int fromLine) const
    {
        const SSHInstaller::RunResult result =
            awaitTask(SSHInstaller::run(keyTarget(m_lab.keyUser()), SSHInstaller::installStatusScript(fromLine), 30s));
        if (result.status != 0)
            qWarning() << "status poll failed:" << result.output;
        return RemoteStatusReport::parse(result.output);
    }

    HttpsTestServer m_server;
    FakePiLab m_lab;
    // Null until initTestCase has added the Pi, which is why init() tests it first.
    FakePi *m_pi = nullptr;
    FakePi *m_bare = nullptr; // a Pi without systemd-run
    // Holds the data and runtime directories the environment points to. QTemporaryDir deletes them
    // when this object goes.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Served at kInstallerPath and hashed by digest(). Changing one use without the other makes
    // the launches fail their digest check.
    QByteArray m_installer = FakePiLab::testInstallerScript(0);
};

void TestInstallLaunch::initTestCase()
{
    // A skip in initTestCase skips all the cases, so a computer without the needed tools reports a
    // skip and not a row of failures.
    const QString reason = FakePiLab::unavailableReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    // The root page that CORVEL_SOURCE_WEB_URL points to. preflightOnPi shows that the internet
    // check follows that variable.
    m_server.setRoute("/", {200, {}, {}, false});
    m_server.setRoute(kInstallerPath, {200, m_installer, {}, false});
    // Both addresses lead to the local server, so the installer and the internet check stay on
    // this computer.
    qputenv("CORVEL_SOURCE_WEB_URL", m_server.url("").toEncoded());
    qputenv("CORVEL_SOURCE_RAW_URL", m_server.url("").toEncoded());
    qputenv("CORVEL_SOURCE_CA_FILE", m_server.caFile().toUtf8());

    // The Pis must trust the test server's certificate too, so the lab learns of the CA before it
    // is set up.
    m_lab.setTrustedCA(m_server.caFile());
    QVERIFY2(m_lab.setUp(&error), qPrintable(error));
    m_pi = m_lab.addPi(&error);
    QVERIFY2(m_pi, qPrintable(error));
    m_bare = m_lab.addPi(&error);
    QVERIFY2(m_bare, qPrintable(error));
    // Taking one command away makes this the Pi for noSystemdRun. The other Pi keeps its command
    // for the remaining launches.
    QVERIFY(m_bare->removeCommand("systemd-run"));
    useLabForAppSession(m_lab);

    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Set before the key is made, so that whatever goes under the XDG directories lands in the
    // temporary directory and not in the home of the person running the tests.
    qputenv("XDG_DATA_HOME", m_dir->filePath("data").toUtf8());
    qputenv("XDG_RUNTIME_DIR", m_dir->filePath("run").toUtf8());
    QVERIFY(QDir().mkpath(m_dir->filePath("run")));
    // The XDG rules want a runtime directory that only its owner can enter, mode 0700, and Qt
    // complains about one that is more open.
    QFile::setPermissions(m_dir->filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // One key serves three accounts that differ in sudo: the key user is refused without a
    // password, the sudo user needs none, and the password user has one to give.
    const std::optional<QString> key = awaitTask(CorvelKey::ensure());
    QVERIFY(key.has_value());
    QVERIFY2(m_lab.authorizeKey(m_lab.keyUser(), *key, &error), qPrintable(error));
    QVERIFY2(m_lab.authorizeKey(m_lab.sudoUser(), *key, &error), qPrintable(error));
    // As after the set-up's first sign-in: the key signs in, the password is sudo's.
    QVERIFY2(m_lab.authorizeKey(m_lab.passwordUser(), *key, &error), qPrintable(error));
}

void TestInstallLaunch::cleanupTestCase()
{
    // The Pis download from the server, so they go down while it is still there.
    m_lab.tearDown();
    m_server.stop();
}

// The pid file is there while the unit runs. A wait that returns -1 fails the case, but a non-zero
// exit status passes, since some cases make the install fail on purpose.
void TestInstallLaunch::init()
{
    // Every case starts with no install running on the Pi.
    if (m_pi && QFile::exists(m_pi->controlPath("units/vantory-corvel-install.pid")))
        QVERIFY(m_pi->waitForUnitEnd(SSHInstaller::kInstallUnit, 30000) != -1);
}

// Checks the text of the generated scripts without running them. Each is checked for the shell it
// is meant for: the root script for bash, the others for plain sh.
void TestInstallLaunch::scriptsPassShellcheck()
{
    const SourceHosting hosting = SourceHosting::current();
    // Any well-formed digest will do here, because nothing is downloaded or compared.
    const QString sha = InstallerDigest::digestOf("x");
    for (const bool rule : {false, true}) {
        const QString root = SSHInstaller::installScript(kInstallID, "/dev/ttyACM0", rule, sha, hosting);
        QString problems = shellcheckProblems(root, "bash");
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        // The sudoers part must be in the script exactly when the rule was asked for.
        QCOMPARE(root.contains("sudoers="), rule);
        // The launch command carries the whole root script inside it, so the quoting around it is
        // checked as well.
        problems = shellcheckProblems(SSHInstaller::launchCommand(root), "sh");
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
    // No adapter and an adapter with a single quote take different ways through the wrapper's
    // quoting. The quote is the character that would end a single-quoted shell string early.
    for (const QString &adapter : {QString(), QString("/dev/serial/by-id/usb-a'b")}) {
        const QString problems = shellcheckProblems(SSHInstaller::installWrapper(adapter, sha, hosting), "sh");
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
    // Without an adapter the wrapper must not mention --zigbee at all, since an empty value after
    // it would still be an argument.
    const QString wrapper = SSHInstaller::installWrapper({}, sha, hosting);
    QVERIFY(wrapper.contains("--branch 'main'\n"));
    QVERIFY(!wrapper.contains("--zigbee"));
    // A script piped into a shell runs while it is still arriving. The digest can be compared
    // before anything runs only if the download is finished first.
    QVERIFY(!wrapper.contains("| sh") && !wrapper.contains("| bash"));
    // This curl option permits https and nothing else.
    QVERIFY(wrapper.contains("--proto '=https'"));
    const QString problems = shellcheckProblems(SSHInstaller::installStatusScript(12), "sh");
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// Each row gives one value and says whether it is an install ID and whether it is an adapter path.
// No row is both.
void TestInstallLaunch::valueChecks_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("installID");
    QTest::addColumn<bool>("adapter");
    QTest::addRow("uuid") << kInstallID << true << false;
    QTest::addRow("uuid upper case") << kInstallID.toUpper() << true << false;
    QTest::addRow("uuid with braces") << "{" + kInstallID + "}" << false << false;
    QTest::addRow("uuid with a quote") << kInstallID + "'" << false << false;
    QTest::addRow("by-id link") << "/dev/serial/by-id/usb-Acme_Zigbee-if00" << false << true;
    // Shell characters are allowed in an adapter path. Quoting has to cope with them, which
    // adapterPathsReachInstaller tries on a running Pi.
    QTest::addRow("quote, dollar, backtick") << "/dev/serial/by-id/it's $x `id`" << false << true;
    QTest::addRow("relative") << "dev/ttyUSB0" << false << false;
    QTest::addRow("outside /dev") << "/etc/passwd" << false << false;
    // Begins with /dev/ and still leaves it, so looking at the prefix alone would not be enough.
    QTest::addRow("climbs out") << "/dev/../etc/shadow" << false << false;
    // Unlike quotes and dollars, a line break is refused: the rest of this value would stand as
    // lines of its own in a generated script.
    QTest::addRow("line break") << "/dev/x\nVANTORY_CORVEL_WRAPPER\nreboot" << false << false;
    // The directory alone names no device, so something has to follow the prefix.
    QTest::addRow("bare /dev/") << "/dev/" << false << false;
}

void TestInstallLaunch::valueChecks()
{
    QFETCH(QString, value);
    QFETCH(bool, installID);
    QFETCH(bool, adapter);
    QCOMPARE(SSHInstaller::isInstallID(value), installID);
    QCOMPARE(SSHInstaller::isAdapterPath(value), adapter);
}

// Pairs what a failed launch printed with its exit status. The last column holds only the
// beginning of the message, so advice after it can be reworded.
void TestInstallLaunch::launchProblems_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("start");
    // The mkdir row below has status 1 too, so it is sudo's words that tell a refused password
    // from other failures.
    QTest::addRow("wrong password") << "Sorry, try again.\nsudo: 1 incorrect password attempt\n" << 1
                                    << "“pi” couldn't run administrator commands on pi.local: the password wasn't accepted.";
    // A shell exits with 127 when it can't find a command.
    QTest::addRow("no systemd-run") << "bash: line 40: systemd-run: command not found\n" << 127
                                    << "pi.local has no `systemd-run`";
    // ssh exits with 255 for its own failures, so this is about the connection and not about the
    // script.
    QTest::addRow("ssh failed") << "ssh: connect to host pi.local port 22: Connection refused\n" << 255
                                << "“pi.local” refused the connection on port 22.";
    // Output that isn't recognised is quoted to the user, with the spaces around it trimmed: "
    // mkdir" becomes "mkdir".
    QTest::addRow("other output") << "  mkdir: cannot create directory\n" << 1
                                  << "Corvel couldn't start the install on pi.local. It said:\n\nmkdir: cannot create directory";
    // With nothing to quote, the message says so rather than ending in an empty quotation.
    QTest::addRow("nothing said") << "" << 15 << "Corvel couldn't start the install on pi.local, and the Pi said nothing about why.";
}

void TestInstallLaunch::launchProblems()
{
    QFETCH(QString, output);
    QFETCH(int, status);
    QFETCH(QString, start);
    // No connection is made. The target only lends the names pi.local and pi to the message.
    const QString problem = SSHInstaller::launchProblem(Target{"pi.local", "pi", {}, {}}, output, status);
    QVERIFY2(problem.startsWith(start), qPrintable(problem));
}

// Goes through four sign-ins: one that passes, then one refusal each for the password, the
// internet and the sign-in itself.
void TestInstallLaunch::preflightOnPi()
{
    using SSHInstaller::Refusal;
    // A radio behind a generic bridge: its by-id link and its raw name.
    QVERIFY(m_pi->runAsRoot("mkdir -p /dev/serial/by-id && touch /dev/ttyUSB0 && "
                            "ln -sf ../../ttyUSB0 /dev/serial/by-id/usb-Silicon_Labs_CP2102N_0001-if00-port0"));
    // The file name is the device path with each slash written as an underscore, so
    // /dev/serial/by-id becomes _dev_serial_by-id.
    QFile udev(m_pi->controlPath("udev/_dev_serial_by-id_usb-Silicon_Labs_CP2102N_0001-if00-port0"));
    QVERIFY(udev.open(QIODevice::WriteOnly));
    // The vendor ID comes twice on purpose. The check below expects 10c4:ea60, so the first value
    // counts and the later ffff is ignored.
    udev.write("DEVNAME=/dev/ttyUSB0\nID_VENDOR_ID=10c4\nID_MODEL_ID=ea60\nID_VENDOR_ID=ffff\n");
    udev.close();

    SSHInstaller::Preflight fit = awaitTask(SSHInstaller::preflight(keyTarget(m_lab.sudoUser())));
    QCOMPARE(fit.problem, std::nullopt);
    QCOMPARE(fit.refusal, std::nullopt);
    QVERIFY(fit.passwordlessSudo);
    QVERIFY(fit.hasInternet);
    QVERIFY(fit.architecture);
    QVERIFY(fit.memoryMB.value_or(0) > 0);
    QCOMPARE(fit.defaultTarget, std::optional<QString>("multi-user.target"));
    // ttyUSB0 and the by-id link are one device, so it must be listed once, under its by-id path.
    QCOMPARE(fit.serialDevices.size(), 1);
    QCOMPARE(fit.serialDevices.first().path, QString("/dev/serial/by-id/usb-Silicon_Labs_CP2102N_0001-if00-port0"));
    QCOMPARE(fit.serialDevices.first().usbIDs, std::optional<QString>("10c4:ea60"));
    QCOMPARE(fit.possibleRadios().size(), 1);
    // A generic USB bridge may have a radio behind it but doesn't prove it, so it is a possible
    // radio and not the coordinator.
    QCOMPARE(fit.coordinator(), std::nullopt);

    // No passwordless sudo and no password: refused before anything else.
    const SSHInstaller::Preflight refused = awaitTask(SSHInstaller::preflight(keyTarget(m_lab.keyUser())));
    QCOMPARE(refused.refusal, std::optional(Refusal::NeedsPassword));
    QVERIFY(refused.problem.value_or("").startsWith("Signed in to " + m_pi->address() + ", but “" + m_lab.keyUser().name));

    // A password given: on to the internet check, which here reaches nothing.
    qputenv("CORVEL_SOURCE_WEB_URL", "https://127.0.0.1:1");
    // keyTarget leaves the password empty, so it is added here. With it the sudo check passes and
    // the next one is reached.
    Target withPassword = keyTarget(m_lab.passwordUser());
    withPassword.password = m_lab.passwordUser().password;
    const SSHInstaller::Preflight offline = awaitTask(SSHInstaller::preflight(withPassword));
    // Put back before the checks, because a failed QCOMPARE returns at once and would leave the
    // later cases with the dead address.
    qputenv("CORVEL_SOURCE_WEB_URL", m_server.url("").toEncoded());
    QCOMPARE(offline.refusal, std::optional(Refusal::NoInternet));
    QVERIFY(offline.problem.value_or("").startsWith("This Pi is answering, but it can't reach the internet"));

    // A sign-in that fails.
    const SSHInstaller::Preflight closed =
        awaitTask(SSHInstaller::preflight(Target{m_lab.closedHost(), m_lab.keyUser().name, {}, {}}));
    QCOMPARE(closed.refusal, std::optional(Refusal::SignIn));
    QVERIFY2(closed.problem.value_or("").contains("refused the connection on port 22"),
             qPrintable(closed.problem.value_or("")));
}

// The key still signs in, so the wrong password is met by sudo and not by ssh.
void TestInstallLaunch::wrongSudoPassword()
{
    const FakePiUser &user = m_lab.passwordUser();
    const SSHInstaller::LaunchOutcome outcome = awaitTask(SSHInstaller::launchInstall(
        Target{m_pi->address(), user.name, user.password + "x", {}}, kInstallID, true, digest()));
    QVERIFY(!outcome.launched);
    QVERIFY(!outcome.sudoersRuleAdded);
    QCOMPARE(outcome.problem.value_or(""),
             "“" + user.name + "” couldn't run administrator commands on " + m_pi->address()
                 + ": the password wasn't accepted. It is the password for that account on the Pi, which isn't always "
                   "the one you use here.");
    // sudo refused before the root script could write anything. The file is empty here only
    // because no earlier case has launched an install on this Pi.
    QVERIFY(m_pi->readFile(SSHInstaller::kInstallIDPath).isEmpty());
}

// Follows one install from the launch through status polls to the finished checklist, the way a
// monitor would, and checks the files the launch leaves on the Pi.
void TestInstallLaunch::launchRunsInstallerToFinishedChecklist()
{
    const FakePiUser &user = m_lab.passwordUser();
    // This computer takes the installer's digest itself, then launches.
    const SSHInstaller::LaunchOutcome outcome = awaitTask(
        SSHInstaller::launchInstall(Target{m_pi->address(), user.name, user.password, {}}, kInstallID, true));
    QVERIFY2(outcome.launched, qPrintable(outcome.problem.value_or("?") + m_pi->log()));
    QVERIFY(outcome.sudoersRuleAdded);
    QCOMPARE(outcome.problem, std::nullopt);

    // The rule names the account that signed in, is 0440 and valid.
    QCOMPARE(m_pi->readFile(SSHInstaller::kSudoersRulePath), user.name.toUtf8() + " ALL=(ALL) NOPASSWD: ALL\n");
    QString output;
    QVERIFY(m_pi->runAsRoot("stat -c %a " + SSHInstaller::kSudoersRulePath, &output));
    QCOMPARE(output.trimmed(), QString("440"));
    // sudo ignores or rejects a broken rule file, so visudo has to accept it as well as its mode
    // being right.
    QVERIFY2(m_pi->runAsRoot("visudo -cf " + SSHInstaller::kSudoersRulePath, &output), qPrintable(output));
    QCOMPARE(m_pi->readFile(SSHInstaller::kInstallIDPath), kInstallID.toUtf8() + "\n");
    // The wrapper stays on the Pi and can be executed. relaunch() later starts this same file.
    QVERIFY(m_pi->runAsRoot("stat -c %a " + SSHInstaller::kInstallWrapperPath, &output));
    QCOMPARE(output.trimmed(), QString("755"));
    QFile description(m_pi->controlPath("units/vantory-corvel-install.description"));
    QVERIFY(description.open(QIODevice::ReadOnly));
    QCOMPARE(description.readAll(), QByteArray("Vantory Hub install (Vantory Corvel)\n"));

    // Status polls follow the run to a finished checklist.
    InstallProgress progress(InstallStep::sshSteps());
    // The first log line not yet seen, counted from 1.
    int next = 1;
    bool ended = false;
    // Both conditions are needed: the unit can end before its last lines have been read, and the
    // final marker can be read before the unit is gone. The 200 rounds keep a stuck install from
    // hanging the test.
    for (int attempt = 0; attempt < 200 && !(ended && progress.isFinished()); ++attempt) {
        const RemoteStatusReport::Report report = poll(next);
        QCOMPARE(RemoteStatusReport::string("id", report.fields), std::optional(kInstallID));
        progress.ingest(report.lines);
        // The report gives the length of the whole log: after 12 lines the next poll starts at 13.
        // If the field is missing, next - 1 + 1 leaves the position as it was.
        next = int(RemoteStatusReport::integer("lines", report.fields).value_or(next - 1)) + 1;
        ended = RemoteStatusReport::string("unit", report.fields) == QString("inactive");
        // Waits only while the unit runs. After that, the remaining lines are fetched without a
        // pause.
        if (!ended)
            QTest::qWait(50);
    }
    QVERIFY2(progress.isFinished(), qPrintable(log()));
    for (const InstallStep &step : progress.steps())
        QCOMPARE(step.state, InstallStep::Done);
    QCOMPARE(progress.errorText(), std::nullopt);
    QCOMPARE(progress.board(), std::optional<QString>("Fake Pi 4 Model B"));
    QCOMPARE(progress.pairingCode(), std::optional<QString>("4321-8765"));
    QVERIFY(progress.log().first().startsWith("=== Vantory install: "));
    QVERIFY(progress.log().contains("arg=--branch"));
    QVERIFY(progress.log().contains("arg=main"));
    // No adapter was given, so the option must not reach the installer.
    QVERIFY(!progress.log().contains("arg=--zigbee"));
    QVERIFY(progress.log().contains("test installer — running as root"));
    QCOMPARE(progress.log().last(), QString("=== Vantory install finished ==="));

    // From now on the account's sudo works without a password.
    const SSHInstaller::RunResult sudo =
        awaitTask(SSHInstaller::run(Target{m_pi->address(), user.name, user.password, {}}, "sudo -n true && echo ok"));
    QVERIFY2(sudo.output.contains("ok"), qPrintable(sudo.output));
    // Takes the rule away, so that the account needs its password again in the cases that follow.
    QVERIFY(m_pi->runAsRoot("rm -f " + SSHInstaller::kSudoersRulePath));
}

// Here the message comes from a launch that really fails, where launchProblems only feeds in the
// text.
void TestInstallLaunch::noSystemdRun()
{
    const FakePiUser &user = m_lab.sudoUser();
    const SSHInstaller::LaunchOutcome outcome =
        awaitTask(SSHInstaller::launchInstall(keyTarget(user, m_bare), kInstallID, false, digest()));
    QVERIFY(!outcome.launched);
    QVERIFY(!outcome.sudoersRuleAdded);
    QVERIFY2(outcome.problem.value_or("").startsWith(m_bare->address() + " has no `systemd-run`"),
             qPrintable(outcome.problem.value_or("")));
}

// Without the route the server has no installer to give. curl exits with 22 when it is told to
// fail on an HTTP error, and that number shows up in the message.
void TestInstallLaunch::installerNotFound()
{
    m_server.removeRoute(kInstallerPath);
    const SSHInstaller::LaunchOutcome outcome = awaitTask(
        SSHInstaller::launchInstall(keyTarget(m_lab.sudoUser()), kInstallID, false, digest()));
    // Still counts as launched: the download happens inside the unit, so its failure shows only in
    // the exit status and the log.
    QVERIFY2(outcome.launched, qPrintable(outcome.problem.value_or("?")));
    QCOMPARE(m_pi->waitForUnitEnd(SSHInstaller::kInstallUnit, 30000), 1);
    // Put back only after the unit has ended, because the unit downloads in the background and
    // could otherwise still find the installer.
    m_server.setRoute(kInstallerPath, {200, m_installer, {}, false});
    const QString text = log();
    QVERIFY2(text.contains("@@ERROR:Corvel could not download the installer from GitHub (curl exit 22). This Pi is "
                           "online — it reached the network to be told no — so the usual reasons are a filter or "
                           "proxy between it and " + m_server.address() + ", or the branch not existing. Nothing has "
                           "been changed on the Pi.@@\n=== Vantory install failed ===\n"),
             qPrintable(text));
    QString output;
    // systemctl is-active exits non-zero for a unit that isn't active. The trailing true keeps
    // that from looking like a failed command.
    QVERIFY(m_pi->runAsRoot("systemctl is-active vantory-corvel-install.service; true", &output));
    QCOMPARE(output.trimmed(), QString("failed"));
}

// The server sends the usual installer, but the launch is given the digest of other text, so the
// comparison on the Pi must fail.
void TestInstallLaunch::installerFailsItsCheck()
{
    const SSHInstaller::LaunchOutcome outcome = awaitTask(SSHInstaller::launchInstall(
        keyTarget(m_lab.sudoUser()), kInstallID, false, InstallerDigest::digestOf("another installer")));
    QVERIFY2(outcome.launched, qPrintable(outcome.problem.value_or("?")));
    QCOMPARE(m_pi->waitForUnitEnd(SSHInstaller::kInstallUnit, 30000), 1);
    const QString text = log();
    QVERIFY2(text.contains("@@ERROR:The installer this Pi downloaded isn't the one Corvel checked"), qPrintable(text));
    QVERIFY(!text.endsWith("=== Vantory install finished ===\n"));
    // An installer that failed the comparison must not be left behind at this path.
    QVERIFY(m_pi->readFile("/var/lib/vantory/install.sh").isEmpty());
}

// Each name would change if a shell read it again: quotes would vanish, $HOME and the backticks
// would be expanded, and the blank after --zigbee would split one argument into two.
void TestInstallLaunch::adapterPathsReachInstaller_data()
{
    QTest::addColumn<QString>("adapter");
    QTest::addRow("quote") << "/dev/serial/by-id/usb-It's_Radio-if00";
    QTest::addRow("dollar and backticks") << "/dev/serial/by-id/usb-$HOME_`id -u`_$(reboot)-if00";
    QTest::addRow("leading dash in the name") << "/dev/serial/by-id/--zigbee -if00";
    QTest::addRow("double quotes and backslash") << "/dev/serial/by-id/a\"b\\c";
}

void TestInstallLaunch::adapterPathsReachInstaller()
{
    QFETCH(QString, adapter);
    Target target = keyTarget(m_lab.sudoUser());
    // The adapter travels in the target, from where the launch writes it into the wrapper.
    target.zigbeeAdapter = adapter;
    const SSHInstaller::LaunchOutcome outcome =
        awaitTask(SSHInstaller::launchInstall(target, kInstallID, false, digest()));
    QVERIFY2(outcome.launched, qPrintable(outcome.problem.value_or("?")));
    QCOMPARE(m_pi->waitForUnitEnd(SSHInstaller::kInstallUnit, 30000), 0);
    const QString text = log();
    // The test installer logs one argument per line, so a path that was split or expanded can't
    // match. The last part takes the log from its final "test installer — " line on, which means
    // the four argument lines must stand directly before that line.
    QVERIFY2(text.endsWith("arg=--branch\narg=main\narg=--zigbee\narg=" + adapter + "\n"
                           + text.mid(text.lastIndexOf("test installer — "))),
             qPrintable(text.right(600)));
}

void TestInstallLaunch::relaunch()
{
    // The wrapper of the earlier launches is there: sudo -n starts it again.
    const SSHInstaller::RelaunchOutcome again = awaitTask(SSHInstaller::relaunchInstall(keyTarget(m_lab.sudoUser())));
    // No digest or install ID is passed this time, because the wrapper on the Pi already holds
    // what it needs to run.
    QVERIFY2(again.launched, qPrintable(again.problem.value_or("?")));
    QCOMPARE(m_pi->waitForUnitEnd(SSHInstaller::kInstallUnit, 30000), 0);
    QVERIFY(log().endsWith("@@DONE@@\n=== Vantory install finished ===\n"));

    // Without passwordless sudo, sudo refuses at once and its words are shown.
    const SSHInstaller::RelaunchOutcome refused = awaitTask(SSHInstaller::relaunchInstall(keyTarget(m_lab.keyUser())));
    QVERIFY(!refused.launched);
    QVERIFY2(refused.problem.value_or("").startsWith("Corvel couldn't start the install on " + m_pi->address()
                                                     + ". It said:\n\nsudo:"),
             qPrintable(refused.problem.value_or("")));

    // Removing the wrapper is fine this late: the one case after this only reads status and
    // launches nothing.
    QVERIFY(m_pi->runAsRoot("rm -f " + SSHInstaller::kInstallWrapperPath));
    const SSHInstaller::RelaunchOutcome gone = awaitTask(SSHInstaller::relaunchInstall(keyTarget(m_lab.sudoUser())));
    QVERIFY(!gone.launched);
    QVERIFY(gone.problem.value_or("").startsWith("The install script Corvel left on this machine isn't there any more"));
}

// Replaces the log with known lines and checks how the report behaves as the log stands still,
// grows, shrinks and disappears.
void TestInstallLaunch::statusScript()
{
    QByteArray ten;
    for (int i = 1; i <= 10; ++i)
        ten += "line " + QByteArray::number(i) + "\n";
    QVERIFY(m_pi->writeFile(SSHInstaller::kInstallLogPath, ten));
    QVERIFY(m_pi->writeFile(SSHInstaller::kInstallIDPath, "abc-123\n"));
    // Builds the expected lines, both ends included, so lines(11, 15) gives five.
    const auto lines = [](int from, int to) {
        QStringList out;
        for (int i = from; i <= to; ++i)
            out << "line " + QString::number(i);
        return out;
    };

    RemoteStatusReport::Report report = poll(1);
    QCOMPARE(report.fields.value("lines"), QString("10"));
    QCOMPARE(report.fields.value("id"), QString("abc-123"));
    QVERIFY(!report.fields.contains("hub"));
    // Only the presence of the unit's state is checked, as its value depends on how the earlier
    // cases left the unit.
    QVERIFY(report.fields.contains("unit"));
    QCOMPARE(report.lines, lines(1, 10));

    // One past the end is the usual question when nothing is new: the count stays 10 and no lines
    // come back.
    report = poll(11);
    QCOMPARE(report.fields.value("lines"), QString("10"));
    QVERIFY(report.lines.isEmpty());

    QByteArray fifteen = ten;
    for (int i = 11; i <= 15; ++i)
        fifteen += "line " + QByteArray::number(i) + "\n";
    QVERIFY(m_pi->writeFile(SSHInstaller::kInstallLogPath, fifteen));
    // Only the five new lines are sent, while the count covers the whole file.
    report = poll(11);
    QCOMPARE(report.fields.value("lines"), QString("15"));
    QCOMPARE(report.lines, lines(11, 15));

    QVERIFY(m_pi->writeFile(SSHInstaller::kInstallLogPath, "a\nb\nc\nd\ne\n"));
    report = poll(40);
    QCOMPARE(report.fields.value("lines"), QString("5"));
    QVERIFY(report.lines.isEmpty());

    QVERIFY(m_pi->runAsRoot("rm -f " + SSHInstaller::kInstallLogPath + " " + SSHInstaller::kInstallIDPath));
    report = poll(1);
    // A missing log counts as 0 lines, whereas a missing install ID leaves its field out
    // altogether.
    QCOMPARE(report.fields.value("lines"), QString("0"));
    QVERIFY(!report.fields.contains("id"));
    QVERIFY(report.lines.isEmpty());
}

QTEST_GUILESS_MAIN(TestInstallLaunch)
#include "tst_installlaunch.moc"
