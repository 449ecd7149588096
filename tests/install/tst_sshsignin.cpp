// SSH sign-in against real OpenSSH servers ("fake Pis", tests/support/fakepi.h).
#include "fakepi.h"
#include "labsession.h"
#include "coroutines.h"
#include "skipping.h"

#include "install/askpass.h"
#include "install/corvelkey.h"
#include "install/sshinstaller.h"

#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using SSHInstaller::Target;

// Signs in to real SSH servers through SSHInstaller and checks the exit status, the output, the
// sentences made from ssh's errors and the files left behind. initTestCase() starts the lab,
// points the app's data and runtime folders at a temporary one, and authorises the app's key for
// the key account alone. The tests share that Pi and run in declared order, so the key which the
// first test adds to the password account stays there. Tests that change a host key or need an
// unknown host add a Pi of their own, and init() checks before each test that no password
// hand-over remains.
class TestSshSignIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void passwordSignInThenKey();
    void keySignIn();
    void signInFailures_data();
    void signInFailures();
    void askpassGoneAfterTimeOut();
    void emptyPasswordIsBatchMode();
    void inputReachesRemoteScript();
    void valuesReachRemoteUnchanged();
    void changedHostKeyDetectedAndReset();
    void hostKeyQuestionIsNeverAnswered();
    void sudoAccountWorks();
    void labCleansUpAfterItself();

private:
    QStringList askpassLeftovers() const;
    Target passwordTarget(const QString &password) const
    {
        // A null password makes a target that can sign in with the key alone.
        return Target{m_pi->address(), m_lab.passwordUser().name, password, {}};
    }

    FakePiLab m_lab;
    // Handed out by m_lab and never deleted here; it is of use only until the lab is torn down.
    FakePi *m_pi = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_publicKey;
};

void TestSshSignIn::initTestCase()
{
    const QString reason = FakePiLab::unavailableReason();
    if (!reason.isEmpty())
        skipWholeTest(reason);
    QString error;
    QVERIFY2(m_lab.setUp(&error), qPrintable(error));
    m_pi = m_lab.addPi(&error);
    QVERIFY2(m_pi, qPrintable(error));
    useLabForAppSession(m_lab);

    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Both variables must be set before the key is made below, so that code looking up these
    // folders finds the temporary ones and not the user's own.
    qputenv("XDG_DATA_HOME", m_dir->filePath("data").toUtf8());
    qputenv("XDG_RUNTIME_DIR", m_dir->filePath("run").toUtf8());
    QVERIFY(QDir().mkpath(m_dir->filePath("run")));
    // The runtime folder is meant to be open to its owner alone, as on a real desktop session.
    QFile::setPermissions(m_dir->filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const std::optional<QString> key = awaitTask(CorvelKey::ensure());
    QVERIFY(key.has_value());
    m_publicKey = *key;
    // The sudo account is left without the key, which the sign-in failure tests rely on.
    QVERIFY2(m_lab.authorizeKey(m_lab.keyUser(), m_publicKey, &error), qPrintable(error));
}

void TestSshSignIn::cleanupTestCase()
{
    m_lab.tearDown();
}

void TestSshSignIn::init()
{
    // This runs before each test, so files left by one test show up at the start of the next. It
    // needs m_dir, which initTestCase() has made by then.
    QVERIFY(askpassLeftovers().isEmpty());
}

QStringList TestSshSignIn::askpassLeftovers() const
{
    // QDir::System is needed to list sockets and named pipes, which AllEntries alone leaves out.
    return QDir(m_dir->filePath("run")).entryList({QStringLiteral("corvel-askpass-*")}, QDir::AllEntries | QDir::System);
}

void TestSshSignIn::passwordSignInThenKey()
{
    const FakePiUser &user = m_lab.passwordUser();
    // The password sign-in leaves the app's key on the account, as the set-up does.
    const QString authorise = "umask 077 && mkdir -p ~/.ssh && printf '%s\\n' " + SSHInstaller::shellQuote(m_publicKey)
        + " >> ~/.ssh/authorized_keys && echo key-added";
    const SSHInstaller::RunResult added = awaitTask(SSHInstaller::run(passwordTarget(user.password), authorise));
    QVERIFY2(added.status == 0, qPrintable(added.output + m_pi->log()));
    QVERIFY(added.output.contains("key-added"));
    QVERIFY(askpassLeftovers().isEmpty());

    // From then on the key alone signs in, without any password.
    const SSHInstaller::RunResult byKey = awaitTask(SSHInstaller::run(passwordTarget({}), "id -un"));
    QCOMPARE(byKey.status, 0);
    // The name is looked for as a whole line, so other lines in the output don't matter.
    QVERIFY2(byKey.output.split('\n').contains(user.name), qPrintable(byKey.output));
}

void TestSshSignIn::keySignIn()
{
    const Target target{m_pi->address(), m_lab.keyUser().name, {}, {}};
    QVERIFY(awaitTask(SSHInstaller::succeeds(target, "test \"$(id -un)\" = " + SSHInstaller::shellQuote(target.user))));
    // Any status other than 0 means no, even though the sign-in itself worked.
    QVERIFY(!awaitTask(SSHInstaller::succeeds(target, "exit 3")));
    // The script's own status 7 comes back unchanged, and both output streams end up in the one
    // text.
    const SSHInstaller::RunResult result = awaitTask(SSHInstaller::run(target, "echo out; echo err >&2; exit 7"));
    QCOMPARE(result.status, 7);
    QVERIFY(result.output.contains("out\n"));
    QVERIFY(result.output.contains("err\n"));
}

void TestSshSignIn::signInFailures_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("sentenceStart");
    QTest::addRow("wrong password") << "wrong-password" << "Connected to ";
    QTest::addRow("key refused") << "key-refused" << "Connected to ";
    QTest::addRow("closed port") << "closed-port" << "“";
    // Names under .invalid are reserved and never resolve, so this row doesn't depend on the
    // network's name server.
    QTest::addRow("name does not resolve") << "unresolvable" << "Couldn't find “no-such-pi.invalid”";
}

void TestSshSignIn::signInFailures()
{
    QFETCH(QString, which);
    QFETCH(QString, sentenceStart);
    Target target;
    QString expectedEnd;
    // The sudo account has no authorised key, so only the password can let it in.
    if (which == "wrong-password") {
        target = Target{m_pi->address(), m_lab.sudoUser().name, "not the password", {}};
        expectedEnd = "leave the password empty.";
    } else if (which == "key-refused") {
        target = Target{m_pi->address(), m_lab.sudoUser().name, {}, {}};
        expectedEnd = "leave the password empty.";
    } else if (which == "closed-port") {
        // The password makes no difference here, as the connection fails before any sign-in.
        target = Target{m_lab.closedHost(), "pi", "secret", {}};
        expectedEnd = "when flashing the card).";
    } else {
        target = Target{"no-such-pi.invalid", "pi", "secret", {}};
        expectedEnd = "shown in your router.";
    }
    const SSHInstaller::RunResult result = awaitTask(SSHInstaller::run(target, "echo should-not-run"));
    // 255 is ssh's own failure status. Together with the missing text it shows that the command
    // never ran.
    QCOMPARE(result.status, 255);
    QVERIFY(!result.output.contains("should-not-run"));
    // ssh ends its messages in CR LF; the lines arrive without the CR.
    QVERIFY(!result.output.contains('\r'));
    const QString sentence = SSHInstaller::signInProblem(target, result.output);
    // The start and the end of the sentence are compared, as the middle depends on the target. The
    // raw ssh output is printed if they don't fit.
    QVERIFY2(sentence.startsWith(sentenceStart) && sentence.endsWith(expectedEnd),
             qPrintable(sentence + " / " + result.output));
    QVERIFY(askpassLeftovers().isEmpty());
}

void TestSshSignIn::askpassGoneAfterTimeOut()
{
    QStringList duringRun;
    QStringList lines;
    // The script would print its second line after 8 seconds, but the run is limited to 4, so it
    // is cut off while the script sleeps.
    const ShellRunner::Outcome outcome = awaitTask(SSHInstaller::runSSH(
        passwordTarget(m_lab.passwordUser().password), "echo started; sleep 8; echo late", std::nullopt, 4s,
        [&](const QString &line) {
            lines << line;
            // The folder is looked at when the first line arrives, at which point the sign-in is
            // over and ssh is still running.
            if (line == "started")
                duringRun = askpassLeftovers();
        }));
    QVERIFY(outcome.launched());
    // 15 is the number of SIGTERM, the signal that ended ssh; timedOut below tells this apart from
    // a script that exits with 15.
    QCOMPARE(outcome.status, 15);
    QVERIFY(outcome.timedOut);
    QVERIFY(lines.contains("started"));
    QVERIFY(!lines.contains("late"));
    QCOMPARE(duringRun.size(), 1); // the hand-over existed while ssh ran
    QVERIFY(askpassLeftovers().isEmpty());
}

void TestSshSignIn::emptyPasswordIsBatchMode()
{
    // An empty password is no password: no hand-over, and ssh never asks.
    QStringList duringRun;
    // The password is an empty string and not a null one, so this covers a password field that was
    // left blank.
    const ShellRunner::Outcome outcome = awaitTask(SSHInstaller::runSSH(
        Target{m_pi->address(), m_lab.keyUser().name, QString(""), {}}, "echo hi", std::nullopt, std::nullopt,
        [&](const QString &) { duringRun = askpassLeftovers(); }));
    QCOMPARE(outcome.status, 0);
    QVERIFY(duringRun.isEmpty());
}

void TestSshSignIn::inputReachesRemoteScript()
{
    QStringList lines;
    // The value goes in through standard input, not through the command line, so its quote and
    // dollar sign need no quoting. IFS= and -r keep read from trimming blanks or changing
    // backslashes.
    const ShellRunner::Outcome outcome = awaitTask(SSHInstaller::runSSH(
        Target{m_pi->address(), m_lab.keyUser().name, {}, {}}, "IFS= read -r x; echo \"got:$x\"",
        QByteArray("pass word'$\n"), 20s, [&](const QString &line) { lines << line; }));
    QCOMPARE(outcome.status, 0);
    QVERIFY2(lines.contains("got:pass word'$"), qPrintable(lines.join('|')));
}

void TestSshSignIn::valuesReachRemoteUnchanged()
{
    // Each value goes through the quoting rule into one remote script; the remote
    // side prints it back in hex, so line breaks and CRs survive the trip intact.
    const QStringList values{"plain", "it's", "$HOME", "`id`", "$(touch pwned)", "a\nb", "-n", "--help", "", "\\",
                             "\"", "*", " lead and trail ", "— ü ✓", "x\r\ny", "'; rm -rf ~; '"};
    QString script = "cd ~ && ";
    for (const QString &value : values)
        script += "printf '%s' " + SSHInstaller::shellQuote(value) + " | od -An -v -tx1 | tr -d ' \\n'; echo; ";
    // If the $(touch pwned) value had been run and not just printed, the file would be in the home
    // folder, where the script has been since its cd.
    script += "test ! -e pwned && echo untouched";
    const SSHInstaller::RunResult result =
        awaitTask(SSHInstaller::run(Target{m_pi->address(), m_lab.keyUser().name, {}, {}}, script));
    QCOMPARE(result.status, 0);
    const QStringList lines = result.output.split('\n');
    // Ensures there is a line for each value and one more for the final word before they are read
    // by index.
    QVERIFY(lines.size() > values.size());
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(QByteArray::fromHex(lines[i].toLatin1()), values[i].toUtf8());
    QCOMPARE(lines[values.size()], QString("untouched"));
}

void TestSshSignIn::changedHostKeyDetectedAndReset()
{
    QString error;
    // A Pi of its own, because its host key is about to change and the other tests still need the
    // shared one.
    FakePi *pi = m_lab.addPi(&error);
    QVERIFY2(pi, qPrintable(error));
    const Target target{pi->address(), m_lab.keyUser().name, {}, {}};
    QCOMPARE(awaitTask(SSHInstaller::run(target, "true")).status, 0); // key recorded on first contact

    QVERIFY2(pi->restartWithNewHostKey(&error), qPrintable(error));
    const SSHInstaller::RunResult refused = awaitTask(SSHInstaller::run(target, "echo should-not-run"));
    // ssh refuses before signing in, so neither the key nor the command reaches the changed
    // server.
    QCOMPARE(refused.status, 255);
    QVERIFY(!refused.output.contains("should-not-run"));
    QVERIFY2(SSHInstaller::hostKeyChanged(refused.output), qPrintable(refused.output));
    QCOMPARE(SSHInstaller::signInProblem(target, refused.output),
             SSHInstaller::changedHostKeyMessage({pi->address()}, true));

    // The list also holds a null name, which must not keep the address after it from being
    // forgotten.
    awaitTask(SSHInstaller::forgetHostKeys({QString(), pi->address()}));
    // With the old key gone this is a first contact again, so the new key is accepted.
    const SSHInstaller::RunResult accepted = awaitTask(SSHInstaller::run(target, "echo again"));
    QVERIFY2(accepted.status == 0, qPrintable(accepted.output));
    QVERIFY(accepted.output.contains("again"));
    // The main Pi's recorded key was left alone.
    QCOMPARE(awaitTask(SSHInstaller::run(Target{m_pi->address(), m_lab.keyUser().name, {}, {}}, "true")).status, 0);
}

void TestSshSignIn::hostKeyQuestionIsNeverAnswered()
{
    // ssh in "ask" mode sends the unknown-host question to the askpass program
    // (SSH_ASKPASS_REQUIRE=force); the helper must not say yes.
    QString error;
    // A new Pi whose key has never been recorded, so that ssh has a reason to ask.
    FakePi *pi = m_lab.addPi(&error);
    QVERIFY2(pi, qPrintable(error));
    // The server holds the right password, so the refusal below can't come from a wrong one.
    std::unique_ptr<AskpassServer> server = AskpassServer::open(m_lab.passwordUser().password, builtAskpassHelper(), &error);
    QVERIFY2(server, qPrintable(error));
    ShellRunner::Options options;
    options.environment = server->environment();
    options.timeout = 30s;
    QStringList lines;
    const ShellRunner::Outcome outcome = awaitTask(ShellRunner::stream(
        SSHInstaller::kSshPath,
        {"-F", m_lab.clientConfigPath(), "-o", "UserKnownHostsFile=" + m_lab.knownHostsPath(), "-o",
         "StrictHostKeyChecking=ask", "--", m_lab.passwordUser().name + "@" + pi->address(), "echo should-not-run"},
        std::move(options), [&](const QString &line) { lines << line; }));
    QCOMPARE(outcome.status, 255);
    QVERIFY(!lines.contains("should-not-run"));
    // hostKeyChanged() also recognises the failure for an unknown host, although no earlier key
    // was recorded.
    QVERIFY2(SSHInstaller::hostKeyChanged(lines.join('\n')), qPrintable(lines.join('\n')));
    QVERIFY(!server->answered());
}

void TestSshSignIn::sudoAccountWorks()
{
    const FakePiUser &user = m_lab.sudoUser();
    // With -n sudo fails instead of asking for a password, so a missing rule gives an error and
    // not a hang.
    const SSHInstaller::RunResult result = awaitTask(
        SSHInstaller::run(Target{m_pi->address(), user.name, user.password, {}}, "sudo -n id -u"));
    QVERIFY2(result.status == 0, qPrintable(result.output));
    QVERIFY(result.output.split('\n').contains("0"));
}

void TestSshSignIn::labCleansUpAfterItself()
{
    auto lab = std::make_unique<FakePiLab>();
    QString error;
    QVERIFY2(lab->setUp(&error), qPrintable(error));
    FakePi *pi = lab->addPi(&error);
    QVERIFY2(pi, qPrintable(error));
    // The address, port, names and folder are copied now, because pi belongs to the lab and is
    // gone after the reset.
    const QString address = pi->address();
    const quint16 port = pi->port();
    const QStringList users{lab->passwordUser().name, lab->keyUser().name, lab->sudoUser().name};
    const QString folder = lab->folder();
    // The sudo rules live in the Pi's own /etc/sudoers.d, never in the host's.
    QVERIFY(pi->readFile("/etc/sudoers.d/00-corvel-fakepi").contains(users[2].toUtf8() + " ALL=(ALL) NOPASSWD: ALL"));
    QVERIFY(!QFile::exists("/etc/sudoers.d/00-corvel-fakepi"));
    QVERIFY(!QFile::exists("/etc/sudoers.d/corvel-fakepi-" + users[2]));
    // tearDown() is not called first, so this tests that destroying the lab is enough to clean up.
    lab.reset();

    // getent returns a status other than 0 when the account doesn't exist.
    for (const QString &user : users)
        QVERIFY2(QProcess::execute("getent", {"passwd", user}) != 0, qPrintable(user + " is still there"));
    QVERIFY(!QFile::exists("/etc/sudoers.d/corvel-fakepi-" + users[2]));
    QVERIFY(!QFile::exists(folder));
    QTcpSocket probe;
    probe.connectToHost(QHostAddress(address), port);
    // No connection within a second shows that the Pi's ssh server has ended along with its lab.
    QVERIFY(!probe.waitForConnected(1000));
}

QTEST_GUILESS_MAIN(TestSshSignIn)
#include "tst_sshsignin.moc"
