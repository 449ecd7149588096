// The seams in front of programs and SSH, driven with their scripted fakes: no sshd, no root.
#include "install/processrunnerfake.h"
#include "install/remoteshell.h"
#include "install/remoteshellfake.h"
#include "platform/cancellation.h"

#include "coroutines.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class TestRemoteShell : public QObject
{
    Q_OBJECT
private slots:
    // The real session builds its ssh command line and hands it to the runner it was given.
    void sessionRunsSshThroughItsRunner()
    {
        if (!ShellRunner::isExecutableFile(SSHInstaller::kSshPath))
            QFAIL("ssh is not installed; scripts/install-deps.sh installs it");
        ScriptedProcessRunner runner;
        runner.enqueue(ScriptedReply::exit(3, {u"out"_s, u"err"_s}));
        SSHSession session(runner);
        const SSHInstaller::Target target{u"10.0.0.7"_s, u"pi"_s, {}, {}};
        const SSHInstaller::RunResult result = awaitTask(session.run(target, u"echo out; echo err >&2; exit 3"_s, 30s));
        QCOMPARE(result.status, 3);
        QCOMPARE(result.output, u"out\nerr\n"_s);
        QCOMPARE(runner.calls().size(), 1);
        const ScriptedProcessRunner::Call &call = runner.calls().first();
        QCOMPARE(call.program, SSHInstaller::kSshPath);
        QCOMPARE(call.arguments.mid(call.arguments.size() - 3),
                 (QStringList{u"--"_s, u"pi@10.0.0.7"_s, u"echo out; echo err >&2; exit 3"_s}));
        QVERIFY(call.arguments.contains(u"BatchMode=yes"_s));
        QCOMPARE(call.timeout, std::optional<std::chrono::milliseconds>(30s));
        QVERIFY(!call.input.has_value());
    }

    // A session's client settings reach every program it runs: ssh's configuration and known
    // hosts, the password helper ssh is told to ask, and the known hosts ssh-keygen edits.
    void sessionUsesItsClientSettings()
    {
        if (!ShellRunner::isExecutableFile(SSHInstaller::kSshKeygenPath))
            QFAIL("ssh-keygen is not installed; scripts/install-deps.sh installs it");
        ScriptedProcessRunner runner;
        // The helper must exist for a password run to start; any executable file will do here.
        const QString helper = SSHInstaller::kSshKeygenPath;
        SSHSession session(runner, {u"/lab/ssh_config"_s, u"/lab/known_hosts"_s, helper});
        runner.enqueue(ScriptedReply::ok());
        runner.enqueue(ScriptedReply::ok());
        QVERIFY(awaitTask(session.succeeds({u"10.0.0.7"_s, u"pi"_s, u"secret"_s, {}}, u"true"_s)));
        awaitTask(session.forgetHostKeys({u"10.0.0.7"_s}));

        QCOMPARE(runner.calls().size(), 2);
        const ScriptedProcessRunner::Call &ssh = runner.calls().at(0);
        QCOMPARE(ssh.arguments.mid(0, 4),
                 (QStringList{u"-F"_s, u"/lab/ssh_config"_s, u"-o"_s, u"UserKnownHostsFile=\"/lab/known_hosts\""_s}));
        QVERIFY(ssh.environment.has_value());
        QCOMPARE(ssh.environment->value(u"SSH_ASKPASS"_s), helper);
        const ScriptedProcessRunner::Call &keygen = runner.calls().at(1);
        QCOMPARE(keygen.program, SSHInstaller::kSshKeygenPath);
        QCOMPARE(keygen.arguments, (QStringList{u"-R"_s, u"10.0.0.7"_s, u"-f"_s, u"/lab/known_hosts"_s}));

        // The defaults leave ssh's own configuration and the user's known hosts in charge.
        SSHSession plain(runner);
        runner.enqueue(ScriptedReply::ok());
        QVERIFY(awaitTask(plain.succeeds({u"10.0.0.7"_s, u"pi"_s, {}, {}}, u"true"_s)));
        const QStringList arguments = runner.calls().last().arguments;
        QVERIFY(!arguments.contains(u"-F"_s));
        QVERIFY(!arguments.join(u' ').contains(u"UserKnownHostsFile"_s));
    }

    // A target that could become an ssh option never reaches the runner.
    void badTargetIsRefusedBeforeAnyRun()
    {
        ScriptedProcessRunner runner;
        SSHSession session(runner);
        ScriptedRemoteShell fake;
        for (RemoteShell *shell : std::initializer_list<RemoteShell *>{&session, &fake}) {
            const SSHInstaller::RunResult result =
                awaitTask(shell->run({u"-oProxyCommand=touch /tmp/x"_s, u"pi"_s, {}, {}}, u"true"_s));
            QCOMPARE(result.status, ShellRunner::kLaunchFailedStatus);
            QVERIFY(!result.output.isEmpty());
        }
        QVERIFY(runner.calls().isEmpty());
        QVERIFY(fake.calls().isEmpty());
    }

    void fakeShellAnswersInOrder()
    {
        ScriptedRemoteShell shell;
        shell.enqueue(ScriptedReply::ok({u"Debian 12"_s}));
        shell.enqueue(ScriptedReply::exit(1));
        shell.enqueue(ScriptedReply::launchFailure(u"No such file or directory"_s));
        const SSHInstaller::Target target{u"pi.local"_s, u"pi"_s, u"secret"_s, {}};

        QStringList lines;
        const ShellRunner::Outcome first = awaitTask(
            shell.runSSH(target, u"cat /etc/os-release"_s, u"input"_s.toUtf8(), 5s, [&](const QString &l) { lines << l; }));
        QCOMPARE(first.status, 0);
        QCOMPARE(lines, QStringList{u"Debian 12"_s});
        QVERIFY(!awaitTask(shell.succeeds(target, u"false"_s)));
        const SSHInstaller::RunResult third = awaitTask(shell.run(target, u"true"_s));
        QCOMPARE(third.status, ShellRunner::kLaunchFailedStatus);
        QVERIFY(third.output.contains(u"No such file or directory"_s));
        // Nothing queued: a clear failure, not a hang.
        const SSHInstaller::RunResult none = awaitTask(shell.run(target, u"true"_s));
        QVERIFY(none.output.contains(u"no scripted reply"_s));

        QCOMPARE(shell.calls().size(), 4);
        QCOMPARE(shell.calls().first().input, std::optional<QByteArray>("input"));
        QCOMPARE(shell.calls().at(1).script, u"false"_s);

        shell.setUnavailable(SSHInstaller::sshMissingMessage());
        QCOMPARE(awaitTask(shell.run(target, u"true"_s)).output, SSHInstaller::sshMissingMessage());
    }

    // The owner of a run goes while it runs: the run ends as cancelled, nothing after the
    // caller's co_await runs.
    void ownerGoneCancelsRun()
    {
        ScriptedRemoteShell shell;
        shell.enqueue(ScriptedReply::held({u"working"_s}));
        auto *owner = new QObject;
        bool continued = false;
        const auto model = [](RemoteShell &shell, QObject *owner, bool *continued) -> QCoro::Task<> {
            co_await shell.run({u"pi.local"_s, u"pi"_s, {}, {}}, u"sleep 600"_s, std::nullopt, owner);
            *continued = true;
        };
        QTimer::singleShot(0, owner, [owner] { delete owner; });
        const std::exception_ptr error = failureOf(model(shell, owner, &continued));
        QVERIFY(isCancellation(error));
        QVERIFY(!continued);
        QCOMPARE(shell.runs().running(), 0);
    }

    void heldRunEndsWhenReleased()
    {
        ScriptedProcessRunner runner;
        runner.enqueue(ScriptedReply::held({u"a"_s}));
        // Released before it holds: it ends as soon as it would hold.
        runner.runs().release();
        const ShellRunner::Collected collected = awaitTask(runner.run(u"/usr/bin/tail"_s, {u"-f"_s, u"x"_s}));
        QCOMPARE(collected.status, 0);
        QCOMPARE(collected.output, u"a\n"_s);
        QCOMPARE(runner.runs().running(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRemoteShell)
#include "tst_remoteshell.moc"
