// The ssh command line, target checks, shell quoting (through real bash and sh),
// sign-in sentences, changed host keys and the password helper, without a server.
#include "install/askpass.h"
#include "coroutines.h"
#include "install/corvelkey.h"
#include "install/sshinstaller.h"
#include "labsession.h"

#include <QCoreApplication>

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using SSHInstaller::Target;

// The first tests compare plain values: arguments, validity, quoting and sentences. The helper
// tests join three parts: AskpassServer in this process holds the password, its environment()
// tells the helper where to ask, and runHelper() plays the part of ssh. Each data row gets new
// data and runtime folders from init(), so keys and sockets of one row can't affect another.
class TestSshCommand : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void arguments();
    void hosts_data();
    void hosts();
    void users_data();
    void users();
    void badTargetNeverRunsSsh_data();
    void badTargetNeverRunsSsh();
    void quotingThroughShells_data();
    void quotingThroughShells();
    void signInProblem_data();
    void signInProblem();
    void changedHostKeyMessage();
    void hostKeyChanged();
    void forgetHostKeys();
    void passwordPrompts_data();
    void passwordPrompts();
    void helperAnswersPasswordPromptOnce();
    void helperNeverAnswersOtherQuestions();
    void helperWithWrongToken();
    void helperMissingFromInstallation();
    void helperUnderLongRuntimeFolder_data();
    void helperUnderLongRuntimeFolder();

private:
    // Replaced in init() for each data row, which deletes the previous folder with all that a test
    // left in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// The default values stand for a helper that couldn't be started: -1 is not an ordinary exit code,
// so a check for 0 fails.
struct HelperRun
{
    int exitCode = -1;
    QByteArray output;
};

// Runs the helper as ssh would, without blocking the event loop that serves it.
HelperRun runHelper(const QString &prompt, const QMap<QString, QString> &environment)
{
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The server's variables are laid over the system environment, so they win over any
    // SSH_ASKPASS the developer's session already has.
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    helper.setProcessEnvironment(env);
    // The prompt goes in as one argument, spaces and newlines included, which is how ssh calls an
    // askpass program.
    helper.start(builtAskpassHelper(), {prompt});
    if (!helper.waitForStarted(5000))
        return {};
    QDeadlineTimer deadline(10000);
    // The AskpassServer lives in this thread, so waitForFinished() here would leave the helper
    // waiting for an answer that can't be sent. qWait() handles events between the looks at the
    // state, for at most 10 seconds.
    while (helper.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(10);
    return {helper.exitCode(), helper.readAllStandardOutput()};
}

} // namespace

void TestSshCommand::initTestCase()
{
    // Checked once at the start, so that a helper that wasn't built is reported with its path
    // instead of as a row of failed sign-ins.
    QVERIFY2(QFile::exists(builtAskpassHelper()), qPrintable(builtAskpassHelper()));
}

void TestSshCommand::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The overrides keep the tests away from the user's own data and runtime folders, and let
    // arguments() start without a Corvel key.
    qputenv("XDG_DATA_HOME", m_dir->filePath("data").toUtf8());
    qputenv("XDG_RUNTIME_DIR", m_dir->filePath("run").toUtf8());
    QVERIFY(QDir().mkpath(m_dir->filePath("run")));
    // A runtime folder is meant to be open to its owner alone, so the test folder gets the same
    // permissions, whatever the umask is.
    QFile::setPermissions(m_dir->filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The order of the arguments is part of what is checked. Options come first, then "--", so that
// ssh can't read the target as an option, and the remote command is a single last argument.
void TestSshCommand::arguments()
{
    const Target target{"pi.local", "pi", {}, {}};
    const QStringList fixed{"-o", "StrictHostKeyChecking=accept-new", "-o", "ConnectTimeout=10",
                            "-o", "ServerAliveInterval=15", "-o", "ServerAliveCountMax=4"};
    // No key exists yet, so there is no -i. Without a password ssh gets BatchMode=yes and fails
    // rather than waiting for an answer nobody can give.
    QCOMPARE(SSHInstaller::sshArguments(target, "echo hi", false),
             fixed + QStringList({"-o", "BatchMode=yes", "--", "pi@pi.local", "echo hi"}));

    // Creates the key, after which the same call must put -i and its path straight after the fixed
    // options.
    const std::optional<QString> key = awaitTask(CorvelKey::ensure());
    QVERIFY(key.has_value());
    const QString keyPath = *CorvelKey::existingPath();
    QCOMPARE(SSHInstaller::sshArguments(target, "echo hi", false),
             fixed + QStringList({"-i", keyPath, "-o", "BatchMode=yes", "--", "pi@pi.local", "echo hi"}));
    // A password sign-in can't use BatchMode, which turns password prompts off. One prompt is
    // allowed instead, in step with the helper, which gives its answer only once.
    QCOMPARE(SSHInstaller::sshArguments(target, "s", true),
             fixed + QStringList({"-i", keyPath, "-o", "NumberOfPasswordPrompts=1", "--", "pi@pi.local", "s"}));

    const QStringList configured = SSHInstaller::sshArguments(target, "s", false, {"/tmp/cfg", "/tmp/kh", {}});
    // The path is quoted inside the option because ssh splits the value of UserKnownHostsFile at
    // spaces. These options come first, as ssh keeps the first value it gets for most options.
    QCOMPARE(configured.mid(0, 4), (QStringList{"-F", "/tmp/cfg", "-o", "UserKnownHostsFile=\"/tmp/kh\""}));
    // Past those four arguments nothing may differ from the plain command line, so a test
    // configuration still exercises the real options.
    QCOMPARE(configured.mid(4), SSHInstaller::sshArguments(target, "s", false));
}

void TestSshCommand::hosts_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("valid");
    QTest::addRow("mDNS name") << "raspberrypi.local" << true;
    QTest::addRow("single label") << "hubpi" << true;
    // A final dot is the fully qualified form of a DNS name, so it isn't counted as an empty
    // label, unlike the two dots in "pi..local".
    QTest::addRow("final dot") << "pi.example.org." << true;
    QTest::addRow("IPv4") << "192.168.1.20" << true;
    QTest::addRow("IPv6") << "fe80::1" << true;
    QTest::addRow("IPv6 with zone") << "fe80::1%eth0" << true;
    QTest::addRow("IPv6 loopback") << "::1" << true;
    QTest::addRow("hyphen inside") << "my-pi" << true;
    QTest::addRow("empty") << "" << false;
    // A host that starts with a hyphen could be read as an ssh option, and ProxyCommand would run
    // a command on this computer.
    QTest::addRow("option") << "-oProxyCommand=touch /tmp/x" << false;
    QTest::addRow("leading hyphen label") << "pi.-x" << false;
    QTest::addRow("trailing hyphen") << "pi-" << false;
    QTest::addRow("space") << "pi local" << false;
    // The user name is a field of its own and is joined to the host with "@" later, so a host must
    // not bring one along.
    QTest::addRow("user part") << "root@pi" << false;
    QTest::addRow("empty label") << "pi..local" << false;
    QTest::addRow("URI") << "ssh://pi" << false;
    // In many regular expressions "$" also matches before a final newline, so this row catches a
    // check that is anchored that way.
    QTest::addRow("newline") << "pi\n" << false;
    QTest::addRow("bad IPv6") << "fe80:::zz" << false;
    // The part after "%" is checked as well; a valid IPv6 address in front of it isn't enough.
    QTest::addRow("zone with option") << "fe80::1%-oX" << false;
    // One character over the 63 that DNS allows for a label.
    QTest::addRow("long label") << QString(64, 'a') << false;
}

void TestSshCommand::hosts()
{
    QFETCH(QString, host);
    QFETCH(bool, valid);
    QCOMPARE(SSHInstaller::isValidHost(host), valid);
}

void TestSshCommand::users_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("valid");
    QTest::addRow("plain") << "pi" << true;
    QTest::addRow("dots and digits") << "hub.user_2-x" << true;
    QTest::addRow("empty") << "" << false;
    QTest::addRow("option") << "-oProxyCommand=x" << false;
    QTest::addRow("at sign") << "pi@evil" << false;
    QTest::addRow("space") << "pi user" << false;
    // 33 characters, one over the usual limit for a Linux user name.
    QTest::addRow("too long") << QString(33, 'a') << false;
}

void TestSshCommand::users()
{
    QFETCH(QString, user);
    QFETCH(bool, valid);
    QCOMPARE(SSHInstaller::isValidUser(user), valid);
}

// MARKER is replaced in the test by a path in the row's own folder. The expected beginnings stop
// at "touch" because that path is different in each run.
void TestSshCommand::badTargetNeverRunsSsh_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("sentenceStart");
    QTest::addRow("host is an option") << "-oProxyCommand=touch MARKER" << "pi" << "“-oProxyCommand=touch";
    QTest::addRow("user is an option") << "pi.local" << "-oProxyCommand=touch MARKER" << "“-oProxyCommand=touch";
    QTest::addRow("empty host") << "" << "pi" << "Enter the Pi's address";
    QTest::addRow("empty user") << "pi.local" << "" << "Enter the user name";
}

void TestSshCommand::badTargetNeverRunsSsh()
{
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(QString, sentenceStart);
    // This file would appear if ssh ever ran with the bad value as an option, which makes it proof
    // beyond the returned status.
    const QString marker = m_dir->filePath("proxy-ran");
    // replace() changes the fetched string in place and returns it. The target carries a password
    // too, so that the password path is also shown to stop at a bad target.
    const Target target{host.replace("MARKER", marker), user.replace("MARKER", marker), "secret", {}};
    const SSHInstaller::RunResult result = awaitTask(SSHInstaller::run(target, "true"));
    QCOMPARE(result.status, -1);
    QVERIFY2(result.output.startsWith(sentenceStart), qPrintable(result.output));
    // The sentence from run() has to pass through signInProblem() unchanged apart from trimming,
    // so that a caller can hand over any output without asking where it came from.
    QCOMPARE(SSHInstaller::signInProblem(target, result.output), result.output.trimmed());
    QVERIFY(!awaitTask(SSHInstaller::succeeds(target, "true")));
    QVERIFY(!QFile::exists(marker));
    // The target was refused without leaving a helper folder behind, although a password was
    // given.
    QCOMPARE(QDir(m_dir->filePath("run")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestSshCommand::quotingThroughShells_data()
{
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("value");
    // The values cover quotes in each position, expansions, both kinds of line ending, things that
    // look like options, the empty string and non-ASCII text. Each is one that a common quoting
    // mistake would change, drop or run.
    const QStringList values{
        "plain", "it's", "'", "''", "$HOME", "${PATH}", "`id`", "$(touch pwned)", "a\nb", "line\n",
        "-n", "--", "-oProxyCommand=x", "", " spaced  out ", "back\\slash\\", "\"double\"", "*", "tab\there",
        "semi;colon|pipe&amp>redirect<", "!history", "— ünïcode ✓", "\r\n"};
    // Both shells are tried because /bin/sh needn't be bash, and a remote machine may use either.
    for (const QString shell : {"/bin/bash", "/bin/sh"}) {
        // Rows are named by index, such as "bash 3", since values with newlines or nothing in them
        // would make poor names.
        for (int i = 0; i < values.size(); ++i)
            QTest::addRow("%s %d", qPrintable(QFileInfo(shell).fileName()), i) << shell << values[i];
    }
}

void TestSshCommand::quotingThroughShells()
{
    QFETCH(QString, shell);
    QFETCH(QString, value);
    // The script prints the value back between markers, as a remote script would use it.
    const QString script = "cd " + SSHInstaller::shellQuote(m_dir->path()) + " && v=" + SSHInstaller::shellQuote(value)
        + " && printf '[%s]' \"$v\" && printf '[%s]' " + SSHInstaller::shellQuote(value);
    QProcess process;
    // The script is passed as one argument to -c without another shell in between, so the quoting
    // under test is the only quoting at work.
    process.start(shell, {"-c", script});
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
    // The value must survive both as an assignment and as a direct argument. The brackets show
    // lost spaces or newlines at the ends: "line\n" has to come back with its newline before each
    // "]", and an empty value as "[][]".
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), "[" + value + "][" + value + "]");
    // The script changed into the row's folder first, so a "$(touch pwned)" that was run would
    // have left its file exactly here.
    QVERIFY(!QFile::exists(m_dir->filePath("pwned")));
}

// Each row pairs raw ssh output with the sentence shown for it. Rows that hold two known phrases
// fix which one takes precedence, so reordering the checks in signInProblem() can break them.
void TestSshCommand::signInProblem_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("sentence");
    const QString refused = "Connected to pi.local, but the sign-in was refused. Check the user name and password — or, "
                            "if you use an SSH key, leave the password empty.";
    QTest::addRow("denied") << "pi@pi.local: Permission denied (publickey,password).\r\n" << refused;
    // The denial wins although the time-out comes first in the text, so it isn't the position in
    // the output that decides. The small "p" also shows that case makes no difference.
    QTest::addRow("timed out and denied: earlier row wins") << "Connection timed out\npermission denied" << refused;
    QTest::addRow("authentication") << "Too many authentication failures" << refused;
    QTest::addRow("name not resolved")
        << "ssh: Could not resolve hostname pi.local: Name or service not known\r\n"
        << "Couldn't find “pi.local” on the network. Check the address — try adding “.local”, or use the IP address "
           "shown in your router.";
    QTest::addRow("refused")
        << "ssh: connect to host pi.local port 22: Connection refused\r\n"
        << "“pi.local” refused the connection on port 22. Make sure SSH is enabled on it (Raspberry Pi Imager can turn "
           "it on when flashing the card).";
    QTest::addRow("timed out") << "ssh: connect to host pi.local port 22: Connection timed out"
                               << "Timed out reaching “pi.local”. Make sure it's powered on and on the same "
                                  "Wi-Fi/network as this computer.";
    QTest::addRow("no route") << "No route to host"
                              << "Timed out reaching “pi.local”. Make sure it's powered on and on the same "
                                 "Wi-Fi/network as this computer.";
    // Output that matches no known phrase is shown as it is, without the white space around it, so
    // that the user still sees what ssh said.
    QTest::addRow("other output trimmed") << "\n  kex_exchange_identification: read: reset by peer \r\n"
                                          << "kex_exchange_identification: read: reset by peer";
    // White space alone counts as no output; trimming it would otherwise leave an empty sentence.
    QTest::addRow("empty") << " \n" << "Couldn't connect to “pi.local” over SSH.";
    // ssh can report a denied sign-in after the warning. The changed key must win, or the user
    // would be sent to check a password that isn't the cause.
    QTest::addRow("changed host key first")
        << "@@@ WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED! @@@\nPermission denied"
        << SSHInstaller::changedHostKeyMessage({"pi.local"}, true);
}

void TestSshCommand::signInProblem()
{
    QFETCH(QString, output);
    QFETCH(QString, sentence);
    QCOMPARE(SSHInstaller::signInProblem(Target{"pi.local", "pi", {}, {}}, output), sentence);
}

void TestSshCommand::changedHostKeyMessage()
{
    const QString middle = "\n\nThat's expected if its card was rewritten with a fresh Raspberry Pi OS, or if a different "
                           "Pi has taken over that address: a new system generates a new key, and this computer still "
                           "remembers the old one. If nothing like that happened, stop and check the address before "
                           "continuing.";
    // Added only when the second argument is true, so that the text doesn't mention a choice the
    // caller isn't offering.
    const QString forget = "\n\nChoose “Forget the old key” to accept the new one and carry on.";
    // With no host to name, the sentence falls back to “That machine” and keeps the rest.
    QCOMPARE(SSHInstaller::changedHostKeyMessage({}, false),
             "“That machine” isn't the machine this computer connected to last time — its identity key has changed." + middle);
    QCOMPARE(SSHInstaller::changedHostKeyMessage({"pi.local"}, true),
             "“pi.local” isn't the machine this computer connected to last time — its identity key has changed." + middle
                 + forget);
    // Only the first host opens the sentence. The others follow in one list, so "a", "b", "c"
    // gives "true of b, c", and a single host gets no such addition.
    QCOMPARE(SSHInstaller::changedHostKeyMessage({"a", "b", "c"}, false),
             "“a” isn't the machine this computer connected to last time — its identity key has changed. The same is "
             "true of b, c." + middle);
}

void TestSshCommand::hostKeyChanged()
{
    // Either phrase is enough: the banner without the final failure here, and the failure without
    // the banner in the next check.
    QVERIFY(SSHInstaller::hostKeyChanged("@@@ WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED! @@@"));
    QVERIFY(SSHInstaller::hostKeyChanged("Host key verification failed.\r\n"));
    QVERIFY(!SSHInstaller::hostKeyChanged("Permission denied"));
    QVERIFY(SSHInstaller::ChangedHostKeys{{"a"}} == SSHInstaller::ChangedHostKeys{{"a"}});
    QVERIFY(SSHInstaller::ChangedHostKeys{}.isEmpty());
}

// Works on a known_hosts file of its own, with a real key, since made-up key text might not be
// accepted as a valid entry.
void TestSshCommand::forgetHostKeys()
{
    QTemporaryDir keys;
    QVERIFY(QProcess::execute("/usr/bin/ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", keys.filePath("k")}) == 0);
    QFile pub(keys.filePath("k.pub"));
    QVERIFY(pub.open(QIODevice::ReadOnly));
    // A public key file holds type, key and comment, separated by spaces. The first two fields are
    // what a known_hosts line needs after the host name.
    const QByteArray key = pub.readAll().split(' ').mid(0, 2).join(' ');
    const QString knownHosts = keys.filePath("known_hosts");
    QFile file(knownHosts);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // All three hosts share one key, so entries have to be removed by host name; removal by key
    // would take b.local with it.
    for (const char *host : {"a.local", "b.local", "127.0.0.9"})
        file.write(QByteArray(host) + ' ' + key + '\n');
    file.close();

    SSHSession session(ProcessRunner::system(), {{}, knownHosts, {}});
    awaitTask(session.forgetHostKeys({"a.local", "", "127.0.0.9", "never.seen"}));
    // Opening by name again reads the current file, even if the old one was replaced by a new file
    // rather than edited.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> left = file.readAll().trimmed().split('\n');
    QCOMPARE(left.size(), 1);
    QVERIFY(left.first().startsWith("b.local "));
}

// Only a request for the account password may be answered. The other rows are questions ssh puts
// through the same askpass program, where sending the password would be wrong.
void TestSshCommand::passwordPrompts_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("answered");
    QTest::addRow("password") << "pi@127.0.0.2's password: " << true;
    QTest::addRow("keyboard-interactive") << "Password:" << true;
    QTest::addRow("unknown host key")
        << "The authenticity of host '127.0.0.2 (127.0.0.2)' can't be established.\nED25519 key fingerprint is "
           "SHA256:abc.\nAre you sure you want to continue connecting (yes/no/[fingerprint])? "
        << false;
    QTest::addRow("key passphrase") << "Enter passphrase for key '/x/id_ed25519': " << false;
    // Contains "password:" but asks for yes or no, so looking for the word anywhere in the prompt
    // wouldn't be enough.
    QTest::addRow("password in a question") << "Is your password: correct (yes/no)? " << false;
    QTest::addRow("empty") << "" << false;
}

void TestSshCommand::passwordPrompts()
{
    QFETCH(QString, prompt);
    QFETCH(bool, answered);
    QCOMPARE(Askpass::isPasswordPrompt(prompt), answered);
}

void TestSshCommand::helperAnswersPasswordPromptOnce()
{
    // Spaces, both kinds of quote, "$", backticks and a dash outside ASCII would each be damaged
    // by a shell or a wrong text encoding on the way.
    const QString password = "pa ss'w\"ord$`x` —";
    QString error;
    // The helper's path is given explicitly, since the tests run from a folder that has no helper
    // beside the executable.
    std::unique_ptr<AskpassServer> server = AskpassServer::open(password, builtAskpassHelper(), &error);
    QVERIFY2(server, qPrintable(error));
    const QString folder = server->folder();
    QVERIFY(folder.startsWith(m_dir->filePath("run") + "/corvel-askpass-"));
    // None of these three bits may be set: other users can neither list the folder nor, through
    // it, reach the socket.
    QVERIFY(!(QFile::permissions(folder) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther)));
    // Nothing in the folder holds the password: only the socket.
    QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System), QStringList{"socket"});
    const QMap<QString, QString> env = server->environment();
    // "force" makes ssh ask the helper even when it has a terminal; otherwise it could prompt
    // there instead.
    QCOMPARE(env.value("SSH_ASKPASS_REQUIRE"), QString("force"));
    QCOMPARE(env.value("SSH_ASKPASS"), builtAskpassHelper());
    // The environment is inherited by child processes, so it may carry the way to the socket but
    // not the password.
    QVERIFY(!env.values().contains(password));

    const HelperRun first = runHelper("pi@pi's password: ", env);
    QCOMPARE(first.exitCode, 0);
    // The newline ends the answer, as ssh expects from an askpass program, and isn't part of the
    // password.
    QCOMPARE(QString::fromUtf8(first.output), password + "\n");
    QVERIFY(server->answered());

    // The same prompt and the same token get nothing the second time, so a password that was
    // refused isn't offered again.
    const HelperRun second = runHelper("pi@pi's password: ", env);
    QVERIFY(second.exitCode != 0);
    QVERIFY(second.output.isEmpty());

    // Destroying the server removes its folder, so whoever runs ssh has to keep the server alive
    // until ssh has finished.
    server.reset();
    QVERIFY(!QFile::exists(folder));
}

void TestSshCommand::helperNeverAnswersOtherQuestions()
{
    QString error;
    std::unique_ptr<AskpassServer> server = AskpassServer::open("secret", builtAskpassHelper(), &error);
    QVERIFY2(server, qPrintable(error));
    const HelperRun run = runHelper("Are you sure you want to continue connecting (yes/no/[fingerprint])? ",
                                    server->environment());
    QVERIFY(run.exitCode != 0);
    QVERIFY(run.output.isEmpty());
    // A refused question doesn't use up the single answer, and answered() can be taken to mean
    // that the password was really handed out.
    QVERIFY(!server->answered());
}

void TestSshCommand::helperWithWrongToken()
{
    QString error;
    std::unique_ptr<AskpassServer> server = AskpassServer::open("secret", builtAskpassHelper(), &error);
    QVERIFY2(server, qPrintable(error));
    QMap<QString, QString> env = server->environment();
    // insert() replaces the real token, while the rest of the environment still leads to the right
    // socket, so the token alone decides the outcome.
    env.insert(Askpass::kTokenVariable, QString(64, 'a'));
    const HelperRun run = runHelper("Password:", env);
    QVERIFY(run.exitCode != 0);
    QVERIFY(run.output.isEmpty());
    QVERIFY(!server->answered());
    // The right token still works afterwards.
    QCOMPARE(runHelper("Password:", server->environment()).output, QByteArray("secret\n"));
}

// The app looks for the helper beside its executable; an installation without it
// refuses a password sign-in with a sentence instead of letting ssh prompt nobody.
void TestSshCommand::helperMissingFromInstallation()
{
    QCOMPARE(Askpass::helperPath(), QCoreApplication::applicationDirPath() + "/corvel-askpass");
    QVERIFY(!QFile::exists(Askpass::helperPath())); // tests run from their own folder
    QString error;
    // This overload takes no helper path and so relies on Askpass::helperPath(), which was just
    // shown not to exist.
    QVERIFY(!AskpassServer::open("secret", &error));
    QVERIFY2(error.contains("password helper is missing"), qPrintable(error));
    // The refusal leaves no folder behind in the runtime folder.
    QCOMPARE(QDir(m_dir->filePath("run")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// A Unix socket path has room for 108 bytes on Linux, including the final zero. The runtime
// folder's 75 characters, "/corvel-askpass-" with 16 and "/socket" with 7 make 98 before the
// unique part of the folder name, so 75 still fits and 76 doesn't.
void TestSshCommand::helperUnderLongRuntimeFolder_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("opens");
    QTest::addRow("60 characters") << 60 << true;
    QTest::addRow("longest that fits a socket path") << 75 << true;
    QTest::addRow("one more") << 76 << false;
    QTest::addRow("150 characters") << 150 << false;
}

void TestSshCommand::helperUnderLongRuntimeFolder()
{
    QFETCH(int, length);
    QFETCH(bool, opens);
    // A short base of its own, so that the length is exact whatever TMPDIR is.
    QTemporaryDir base(QStringLiteral("/tmp/cvXXXXXX"));
    QVERIFY(base.isValid());
    QString runtime = base.path() + QLatin1Char('/');
    // The base is 13 characters and the slash makes 14, so a length of 60 gets 46 times "r" and 75
    // gets 61.
    runtime += QString(length - runtime.size(), QLatin1Char('r'));
    QCOMPARE(runtime.size(), length);
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Overrides the folder from init() for this row only; init() sets a new one before the next
    // row.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    QString error;
    std::unique_ptr<AskpassServer> server = AskpassServer::open("secret", builtAskpassHelper(), &error);
    QCOMPARE(bool(server), opens);
    if (!opens) {
        QVERIFY2(error.contains(QStringLiteral("too long for a local socket")), qPrintable(error));
        // The message has to name the folder, since its length is what the user can change.
        QVERIFY(error.contains(runtime));
        QCOMPARE(QDir(runtime).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        return;
    }
    QVERIFY(server->folder().startsWith(runtime + "/corvel-askpass-"));
    // A server that opened isn't proof enough: the helper must also be able to connect through a
    // path of this length and get the password.
    QCOMPARE(runHelper("Password:", server->environment()).output, QByteArray("secret\n"));
}

QTEST_GUILESS_MAIN(TestSshCommand)
#include "tst_sshcommand.moc"
