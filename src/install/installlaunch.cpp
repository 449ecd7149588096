/*
 * Builds the shell scripts that start an install on a Pi, runs them over SSH and turns what they
 * print into an outcome. A launch nests its text: installWrapper's script goes into
 * installScript's here-document, and launchCommand quotes the result as one word for a root shell.
 * Answers come back as marker lines such as launched=1, looked for in the collected output. State
 * between runs stays on the Pi: relaunchInstall needs the wrapper an earlier launch left, and
 * installStatusScript reads the id and log files.
 */
#include "install/installlaunch.h"

#include "install/installerdigest.h"
#include "install/logging.h"

#include <QRegularExpression>

using namespace std::chrono_literals;

namespace SSHInstaller {

namespace {

const QString kBranch = QStringLiteral("main");
const QString kUnitDescription = QStringLiteral("Vantory Hub install (Vantory Corvel)");

QString quoted(const QString &text)
{
    return QStringLiteral("“") + text + QStringLiteral("”");
}

// Steps shared by the launch and the relaunch: clear a failed unit of the same
// name, hand the wrapper to systemd, say so.
QString startUnitLines()
{
    // systemd keeps a failed unit under its name and systemd-run refuses a name that is taken, so
    // the old failure is cleared first. Without such a unit reset-failed fails itself; "|| true"
    // keeps that from ending the launch script, which runs under set -e.
    return QStringLiteral("systemctl reset-failed %1.service >/dev/null 2>&1 || true\n"
                          "systemd-run --unit=%1 --description=%2 %3\n"
                          "echo launched=1\n")
        .arg(kInstallUnit, shellQuote(kUnitDescription), kInstallWrapperPath);
}

QString collectLine(QString &output, const QString &line)
{
    output += line;
    output += QLatin1Char('\n');
    return output;
}

} // namespace

bool isInstallID(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern.match(text).hasMatch();
}

bool isAdapterPath(const QString &path)
{
    if (!path.startsWith(QLatin1String("/dev/")) || path.size() > 1024)
        return false;
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    }
    // Splitting drops empty parts, so "/dev/ttyUSB0" gives dev and ttyUSB0 and passes, while
    // "/dev/" gives one part and is refused. A ".." could lead out of /dev, as in
    // "/dev/../etc/hosts".
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.size() >= 2 && !parts.contains(QLatin1String(".")) && !parts.contains(QLatin1String(".."));
}

QString installWrapper(const QString &zigbeeAdapter, const QString &installerSHA256, const SourceHosting &hosting)
{
    QString run = QStringLiteral("bash \"$SCRIPT\" --branch ") + shellQuote(kBranch);
    if (!zigbeeAdapter.isEmpty())
        run += QStringLiteral(" --zigbee ") + shellQuote(zigbeeAdapter);
    // All values go in through one arg() call, which doesn't look for markers in text it has
    // inserted; with chained calls a "%20" in the encoded URL could be taken for one. The quotes
    // around %4 close the message's string and open it again, so the quoted host name joins the
    // same word. If sha256sum is missing, ACTUAL is empty and differs from EXPECTED, so the
    // installer doesn't run. The last exit hands the installer's status to systemd, which marks
    // the unit failed when it isn't 0.
    return QStringLiteral(
               "#!/bin/sh\n"
               "# The Vantory hub installer, run by systemd as the unit %1 that Corvel started.\n"
               "# It downloads the installer first and runs it second instead of piping curl into\n"
               "# a shell: a pipeline reports only the status of its last command, so a failed\n"
               "# download (a branch that does not exist, say) would run nothing and still report\n"
               "# success. pipefail would also do, but it is not POSIX and this is a /bin/sh script.\n"
               "# The download is checked against the digest Corvel took of the same file before\n"
               "# it runs, and curl never leaves https, not even through a redirect.\n"
               "LOG=%2\n"
               "SCRIPT=/var/lib/vantory/install.sh\n"
               "exec >>\"$LOG\" 2>&1\n"
               "echo \"=== Vantory install: $(date -u 2>/dev/null) ===\"\n"
               "echo \"@@STEP:installer@@\"\n"
               "rm -f \"$SCRIPT\"\n"
               "curl -fsSL --proto '=https' -o \"$SCRIPT\" %3\n"
               "STATUS=$?\n"
               "if [ \"$STATUS\" -ne 0 ] || [ ! -s \"$SCRIPT\" ]; then\n"
               "  printf '%s\\n' \"@@ERROR:Corvel could not download the installer from GitHub (curl exit $STATUS). "
               "This Pi is online — it reached the network to be told no — so the usual reasons are a filter or proxy "
               "between it and \"%4\", or the branch not existing. Nothing has been changed on the Pi.@@\"\n"
               "  echo \"=== Vantory install failed ===\"\n"
               "  exit 1\n"
               "fi\n"
               "EXPECTED=%5\n"
               "ACTUAL=$(sha256sum \"$SCRIPT\" 2>/dev/null | cut -d ' ' -f 1)\n"
               "if [ \"$ACTUAL\" != \"$EXPECTED\" ]; then\n"
               "  rm -f \"$SCRIPT\"\n"
               "  echo \"@@ERROR:The installer this Pi downloaded isn't the one Corvel checked — its SHA-256 differs — "
               "so it was not run. Nothing has been changed on the Pi. If the hub's installer was updated a moment "
               "ago, try again.@@\"\n"
               "  echo \"=== Vantory install failed ===\"\n"
               "  exit 1\n"
               "fi\n"
               "%6\n"
               "STATUS=$?\n"
               "if [ \"$STATUS\" -eq 0 ]; then\n"
               "  echo \"=== Vantory install finished ===\"\n"
               "else\n"
               "  echo \"=== Vantory install failed (exit $STATUS) ===\"\n"
               "fi\n"
               "exit \"$STATUS\"\n")
        .arg(kInstallUnit, kInstallLogPath, shellQuote(hosting.installerURL(kBranch).toString(QUrl::FullyEncoded)),
             shellQuote(hosting.hostName()), shellQuote(installerSHA256), run);
}

QString installScript(const QString &installID, const QString &zigbeeAdapter, bool addSudoersRule,
                      const QString &installerSHA256, const SourceHosting &hosting)
{
    // set -e ends the script at the first failing command, so when systemd-run refuses the unit,
    // launched=1 is not printed. umask 022 lets the signed-in account enter a newly made
    // directory, where polls and the relaunch look without root.
    QString script = QStringLiteral("set -e\numask 022\nmkdir -p /var/lib/vantory\n");
    // The rule is first written under a name with a dot in it, which sudo skips in sudoers.d, and
    // gets its final name only after visudo accepts it: a broken file there could stop sudo from
    // working. A refused rule prints sudoers=0 and the launch goes on.
    if (addSudoersRule) {
        // $1 is the signed-in account, passed by the remote command; a name that
        // is not a plain user name (or is the sudoers keyword ALL) gets no rule.
        script += QStringLiteral(
            "ACCOUNT=$1\n"
            "if ! [[ \"$ACCOUNT\" =~ ^[A-Za-z0-9._][A-Za-z0-9._-]{0,31}$ ]] || [ \"$ACCOUNT\" = ALL ]; then\n"
            "  echo sudoers=0\n"
            "elif [ -d /etc/sudoers.d ]; then\n"
            "  PENDING=/etc/sudoers.d/.010-vantory-nopasswd.pending\n"
            "  printf '%s ALL=(ALL) NOPASSWD: ALL\\n' \"$ACCOUNT\" > \"$PENDING\"\n"
            "  chmod 0440 \"$PENDING\"\n"
            "  VISUDO=$(command -v visudo || echo /usr/sbin/visudo)\n"
            "  if \"$VISUDO\" -cf \"$PENDING\" >/dev/null 2>&1; then\n"
            "    mv \"$PENDING\" /etc/sudoers.d/010-vantory-nopasswd\n"
            "    echo sudoers=1\n"
            "  else\n"
            "    rm -f \"$PENDING\"\n"
            "    echo sudoers=0\n"
            "  fi\n"
            "else\n"
            "  echo sudoers=0\n"
            "fi\n");
    }
    script += QStringLiteral("printf '%s\\n' %1 > %2\nchmod 0644 %2\n").arg(shellQuote(installID), kInstallIDPath);
    // The quoted delimiter keeps the shell from expanding $SCRIPT, $STATUS and the like while it
    // writes the file. The wrapper text must end with a newline, or the closing delimiter wouldn't
    // stand on its own line and the rest of this script would land in the file.
    script += QStringLiteral("cat > %1 <<'VANTORY_CORVEL_WRAPPER'\n").arg(kInstallWrapperPath);
    script += installWrapper(zigbeeAdapter, installerSHA256, hosting);
    script += QStringLiteral("VANTORY_CORVEL_WRAPPER\n");
    // The wrapper is executable for others because relaunchInstall tests it with -x before
    // becoming root, and the log is readable because the status script tries a plain cat before
    // sudo.
    script += QStringLiteral("chmod 0755 %1\ntouch %2\nchmod 0644 %2\n").arg(kInstallWrapperPath, kInstallLogPath);
    script += startUnitLines();
    return script;
}

QString launchCommand(const QString &rootScript)
{
    // The script is one quoted word after bash -c; the next word, bash, becomes its $0 and the
    // account name its $1. The signed-in shell expands "$(id -un)" before sudo starts, so the name
    // is that account's and not root.
    const QString quotedScript = shellQuote(rootScript);
    return QStringLiteral("if [ \"$(id -u)\" = 0 ]; then bash -c %1 bash \"$(id -un)\"; "
                          "else sudo -S -p '' -- bash -c %1 bash \"$(id -un)\"; fi")
        .arg(quotedScript);
}

QString launchProblem(const Target &target, const QString &output, int status)
{
    // A lower-case copy is matched, so sudo's "Sorry, try again." is found, while the text shown
    // to the user keeps its case. ssh also exits with 255 when it refuses a changed host key, so
    // that test has to come before the general sign-in sentence.
    const QString lower = output.toLower();
    if (hostKeyChanged(output))
        return changedHostKeyMessage({target.host}, true);
    if (lower.contains(QLatin1String("incorrect password")) || lower.contains(QLatin1String("sorry, try again")))
        return quoted(target.user) + QStringLiteral(" couldn't run administrator commands on ") + target.host
            + QStringLiteral(": the password wasn't accepted. It is the password for that account on the Pi, which "
                             "isn't always the one you use here.");
    if (lower.contains(QLatin1String("systemd-run: command not found"))
        || lower.contains(QLatin1String("systemd-run: not found")))
        return target.host
            + QStringLiteral(" has no `systemd-run`, so Corvel can't hand it the install to run on its own. The hub "
                             "needs systemd — every current Raspberry Pi OS, Debian and Ubuntu has it — so this is an "
                             "unusual machine, and installing by hand is the way in: see deploy/ in the vantory-hub "
                             "repository.");
    if (status == 255)
        return signInProblem(target, output);
    const QString trimmed = output.trimmed();
    if (!trimmed.isEmpty())
        return QStringLiteral("Corvel couldn't start the install on ") + target.host + QStringLiteral(". It said:\n\n")
            + trimmed;
    return QStringLiteral("Corvel couldn't start the install on ") + target.host
        + QStringLiteral(", and the Pi said nothing about why.");
}

QCoro::Task<LaunchOutcome> launchInstall(Target target, QString installID, bool addSudoersRule, QPointer<QObject> owner)
{
    // A null owner can mean that none was given or that it has gone, so which it was is noted
    // before the first wait. If the owner goes during the download, the outcome is empty: not
    // launched, and no sentence.
    const bool owned = !owner.isNull();
    if (!ShellRunner::isExecutableFile(kSshPath))
        co_return LaunchOutcome{false, false, sshMissingMessage(), false};
    const InstallerDigest digest = co_await InstallerDigest::fetch(SourceHosting::current(), 30s, owner);
    if (owned && !owner)
        co_return LaunchOutcome{};
    if (!digest.sha256)
        co_return LaunchOutcome{false, false, digest.problem, false};
    co_return co_await launchInstall(std::move(target), std::move(installID), addSudoersRule, *digest.sha256, owner);
}

QCoro::Task<LaunchOutcome> launchInstall(Target target, QString installID, bool addSudoersRule, QString installerSHA256,
                                         QPointer<QObject> owner)
{
    LaunchOutcome outcome;
    if (!ShellRunner::isExecutableFile(kSshPath)) {
        outcome.problem = sshMissingMessage();
        co_return outcome;
    }
    if (!isInstallID(installID) || !InstallerDigest::isDigest(installerSHA256)) {
        // Made by Corvel itself: a wrong one is a fault here, not on the Pi.
        outcome.problem = QStringLiteral("Corvel couldn't start the install on ") + target.host
            + QStringLiteral(": its own install id or installer check is malformed.");
        co_return outcome;
    }
    if (!target.zigbeeAdapter.isEmpty() && !isAdapterPath(target.zigbeeAdapter)) {
        outcome.problem = quoted(target.zigbeeAdapter)
            + QStringLiteral(" isn't the path of a serial device on the Pi. Choose the radio from the list, or leave "
                             "it out and the installer will look for one itself.");
        co_return outcome;
    }
    const QString command = launchCommand(
        installScript(installID, target.zigbeeAdapter, addSudoersRule, installerSHA256, SourceHosting::current()));
    // sudo -S reads the password up to a line end, hence the added newline. An empty password
    // sends no input, which suits a root sign-in or an account that already has a passwordless
    // rule.
    std::optional<QByteArray> input;
    if (!target.password.isEmpty())
        input = target.password.toUtf8() + '\n';
    QString output;
    const ShellRunner::Outcome run = co_await runSSH(target, command, std::move(input), 90s,
                                                     [&output](const QString &line) { collectLine(output, line); },
                                                     owner);
    if (!run.launched())
        output += run.error->description() + QLatin1Char('\n');
    // Read apart from launched=1: the rule is installed before systemd is asked, so it can be in
    // place although the start failed.
    outcome.sudoersRuleAdded = output.contains(QLatin1String("sudoers=1"));
    if (output.contains(QLatin1String("launched=1"))) {
        outcome.launched = true;
    } else {
        outcome.problem = launchProblem(target, output, run.launched() ? run.status : ShellRunner::kLaunchFailedStatus);
        outcome.hostKeyChanged = hostKeyChanged(output);
    }
    qCDebug(lcInstall) << "launch on" << target.host << "launched" << outcome.launched << "rule"
                       << outcome.sudoersRuleAdded;
    co_return outcome;
}

QCoro::Task<RelaunchOutcome> relaunchInstall(Target target, QPointer<QObject> owner)
{
    // The wrapper is looked for before any root shell, so a missing one is told apart from a
    // refused sudo; exit 0 leaves the answer to the missing=1 line. sudo -n fails at once instead
    // of asking for a password.
    const QString inner = shellQuote(startUnitLines());
    const QString command = QStringLiteral("if [ ! -x %1 ]; then echo missing=1; exit 0; fi\n"
                                           "if [ \"$(id -u)\" = 0 ]; then bash -c %2; else sudo -n -- bash -c %2; fi")
                                .arg(kInstallWrapperPath, inner);
    const RunResult result = co_await run(target, command, 45s, owner);
    RelaunchOutcome outcome;
    if (result.output.contains(QLatin1String("launched=1"))) {
        outcome.launched = true;
        co_return outcome;
    }
    outcome.hostKeyChanged = hostKeyChanged(result.output);
    if (result.output.contains(QLatin1String("missing=1")))
        outcome.problem = QStringLiteral(
            "The install script Corvel left on this machine isn't there any more, so there is nothing to run again. Go "
            "back and sign in to the Pi — Corvel will set it up and start over.");
    else
        outcome.problem = launchProblem(target, result.output, result.status);
    co_return outcome;
}

QCoro::Task<ShellRunner::Outcome> runHubUpdate(Target target, QString script, ShellRunner::LineHandler onLine,
                                               QPointer<QObject> owner)
{
    if (!ShellRunner::isExecutableFile(kSshPath)) {
        ShellRunner::Outcome missing;
        missing.error = ShellRunner::ShellError{ShellRunner::ShellError::Kind::Refused, sshMissingMessage()};
        co_return missing;
    }
    // The two nullopts are the input and the time limit: an update may run as long as it needs,
    // where a launch gets 90 seconds.
    co_return co_await runSSH(std::move(target), std::move(script), std::nullopt, std::nullopt, std::move(onLine), owner);
}

QString localHubLines()
{
    // curl -f gives no body for an error status, so HUB stays empty and hub=1 isn't printed.
    // Newlines are removed because sed works line by line. {"hubId": "pi-4.a"} prints
    // hubid=pi-4.a; in {"hubId": "my hub"} the space is outside the allowed set, so only hub=1 is
    // sent.
    return QStringLiteral(
        "HUB=$(curl -fsS --max-time 3 http://localhost:8420/api/v1/hub 2>/dev/null | head -c 65536)\n"
        "if [ -n \"$HUB\" ]; then\n"
        "  echo hub=1\n"
        "  HUBID=$(printf '%s' \"$HUB\" | tr -d '\\n' | sed -n 's/.*\"hubId\"[[:space:]]*:[[:space:]]*\"\\([A-Za-z0-9._-]*\\)\".*/\\1/p')\n"
        "  [ -n \"$HUBID\" ] && echo \"hubid=$HUBID\"\n"
        "fi\n");
}

QString installStatusScript(int fromLine)
{
    const QString n = QString::number(qMax(1, fromLine));
    // TOTAL is taken once and bounds the range, so lines written during the poll wait for a later
    // one: with TOTAL=120 and fromLine 101, head stops after 120-101+1=20 lines, and with fromLine
    // 121 no log is sent. wc counts line ends, so a half-written last line is left out too.
    // 2>/dev/null comes before the id file's redirection to silence the shell when that file is
    // missing.
    return QStringLiteral(
               "LOG=%1\n"
               "read_log() { cat \"$LOG\" 2>/dev/null || sudo -n cat \"$LOG\" 2>/dev/null; }\n"
               "ID=$(tr -d '[:space:]' 2>/dev/null < %2)\n"
               "[ -n \"$ID\" ] && echo \"id=$ID\"\n"
               "STATE=$(systemctl is-active %3.service 2>/dev/null)\n"
               "[ -n \"$STATE\" ] && echo \"unit=$STATE\"\n"
               "%5"
               "TOTAL=$(read_log | wc -l | tr -d ' ')\n"
               "echo \"lines=$TOTAL\"\n"
               "echo \"===VANTORY-CORVEL-LOG===\"\n"
               "if [ \"$TOTAL\" -ge %4 ]; then read_log | tail -n +%4 | head -n $((TOTAL - %4 + 1)); fi\n"
               "exit 0\n")
        .arg(kInstallLogPath, kInstallIDPath, kInstallUnit, n, localHubLines());
}

} // namespace SSHInstaller
