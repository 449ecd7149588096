/*
 * Runs shell scripts on another machine through the ssh client. run() and succeeds() first ask
 * unavailableProblem(), then go through the virtual runSSH() and reduce its Outcome to a text
 * result or a yes/no. SSHSession's runSSH() checks the target, opens an askpass server when there
 * is a password, and streams ssh through its ProcessRunner. The session holds that runner by
 * reference, so the runner must outlive it.
 */
#include "install/remoteshell.h"

#include "install/askpass.h"
#include "install/logging.h"

#include <memory>

using namespace SSHInstaller;

QCoro::Task<RunResult> RemoteShell::run(Target target, QString script, std::optional<std::chrono::milliseconds> timeout,
                                        QPointer<QObject> owner)
{
    RunResult result;
    const QString unavailable = unavailableProblem();
    if (!unavailable.isEmpty()) {
        // The status keeps its default here; only the output says why nothing ran.
        result.output = unavailable;
        co_return result;
    }
    // The handler writes into the local result by reference, which stays valid because this
    // coroutine's frame lives until the awaited run ends. Lines arrive without their line ends, so
    // each gets one back.
    const ShellRunner::Outcome outcome = co_await runSSH(std::move(target), std::move(script), std::nullopt, timeout,
                                                         [&result](const QString &line) {
                                                             result.output += line;
                                                             result.output += QLatin1Char('\n');
                                                         },
                                                         owner);
    // Refusals from runSSH(), for a bad target or a failed askpass server, arrive here as errors
    // too and get the same status as a failed launch.
    if (!outcome.launched()) {
        result.status = ShellRunner::kLaunchFailedStatus;
        result.output += outcome.error->description() + QLatin1Char('\n');
        co_return result;
    }
    result.status = outcome.status;
    co_return result;
}

QCoro::Task<bool> RemoteShell::succeeds(Target target, QString script, QPointer<QObject> owner)
{
    if (!unavailableProblem().isEmpty())
        co_return false;
    // No time-out is passed, so the answer waits until ssh ends by itself or the owner goes.
    const ShellRunner::Outcome outcome =
        co_await runSSH(std::move(target), std::move(script), std::nullopt, std::nullopt, {}, owner);
    co_return outcome.launched() && outcome.status == 0;
}

SSHSession &SSHSession::system()
{
    static SSHSession session;
    return session;
}

QString SSHSession::unavailableProblem() const
{
    return ShellRunner::isExecutableFile(kSshPath) ? QString() : sshMissingMessage();
}

QCoro::Task<ShellRunner::Outcome> SSHSession::runSSH(Target target, QString script, std::optional<QByteArray> input,
                                                     std::optional<std::chrono::milliseconds> timeout,
                                                     ShellRunner::LineHandler onLine, QPointer<QObject> owner)
{
    ShellRunner::Outcome outcome;
    // Checked before the target is used for anything, and reported as an outcome rather than
    // thrown.
    const QString problem = targetProblem(target);
    if (!problem.isEmpty()) {
        outcome.error = ShellRunner::ShellError{ShellRunner::ShellError::Kind::Refused, problem};
        co_return outcome;
    }

    const bool withPassword = !target.password.isEmpty();
    ShellRunner::Options options;
    options.input = std::move(input);
    options.timeout = timeout;
    options.owner = owner;
    // Declared outside the block below so that the server still exists while ssh runs and asks for
    // the password.
    std::unique_ptr<AskpassServer> askpass;
    if (withPassword) {
        QString error;
        askpass = AskpassServer::open(target.password, m_settings.askpassHelper, &error);
        if (!askpass) {
            outcome.error = ShellRunner::ShellError{ShellRunner::ShellError::Kind::Refused, error};
            co_return outcome;
        }
        options.environment = askpass->environment();
    }

    const QStringList arguments = sshArguments(target, script, withPassword, m_settings);
    qCDebug(lcInstall) << "ssh to" << target.user << "at" << target.host << (withPassword ? "with password" : "with key");
    // The hand-over ends with the run, however it ends (a cancellation unwinds through here too).
    outcome = co_await m_runner.stream(kSshPath, arguments, std::move(options), std::move(onLine));
    askpass.reset();
    co_return outcome;
}

QCoro::Task<void> SSHSession::forgetHostKeys(QStringList hosts)
{
    // Read once: a change of settings while this runs applies to later calls.
    const QString knownHosts = m_settings.knownHosts;
    // `hosts` is a by-value parameter, so the reference stays valid across the co_await in the
    // loop.
    for (const QString &host : hosts) {
        if (host.isEmpty() || !ShellRunner::isExecutableFile(kSshKeygenPath))
            continue;
        // ssh-keygen -R removes a host's keys; without -f it works on the user's default
        // known-hosts file.
        QStringList arguments{QStringLiteral("-R"), host};
        if (!knownHosts.isEmpty())
            arguments << QStringLiteral("-f") << knownHosts;
        const ShellRunner::Collected result = co_await m_runner.run(kSshKeygenPath, arguments);
        qCDebug(lcInstall) << "forgot host key of" << host << "status" << result.status;
    }
}
