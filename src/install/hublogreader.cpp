/*
 * Fetches a hub's service state, installation log and journal over SSH and returns them as lines,
 * or one paragraph explaining why there are none. read() answers a local host at once; otherwise
 * it walks the candidate hosts and, within each, the candidate accounts, sending the text built by
 * script() until an attempt succeeds on an acceptable machine. Marker lines tie the two together:
 * the hub id and the refusal come before the services header, the logs after it. No state is kept
 * between calls.
 */
#include "install/hublogreader.h"

#include "install/logging.h"


#include <algorithm>

namespace HubLogReader {

namespace {

// An empty line counts as blank, because all_of is true for an empty range.
bool isBlank(const QString &line)
{
    return std::all_of(line.cbegin(), line.cend(),
                       [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); });
}

// The match is exact apart from letter case, so the host must already be trimmed: "LOCALHOST" is
// local, "localhost " with a trailing space is not.
bool isLocal(const QString &trimmedHost)
{
    const QString lower = trimmedHost.toLower();
    return lower == QLatin1String("localhost") || lower == QLatin1String("127.0.0.1") || lower == QLatin1String("::1");
}

} // namespace

QString script(const std::optional<QString> &expectedHubID, bool strict)
{
    QString text;
    // The id commands must run before the test that judges their result. The refusal leaves with
    // exit 0 because read() looks for why=otherhub only in an attempt that succeeded. arg()
    // applies to the short literal alone, so a percent sign in hubIDScript() stays untouched.
    if (expectedHubID)
        text += PairingCodeReader::hubIDScript()
            + QStringLiteral("if %1; then echo why=otherhub; exit 0; fi\n")
                  .arg(PairingCodeReader::otherHubTest(*expectedHubID, strict));
    // sudo -n fails instead of asking for a password, so both logs fall back to a plain read and
    // then to a line saying the account can't read them. The firstboot log is used only when the
    // install log doesn't exist. read() searches for the services header word for word, so the two
    // must change together.
    text += QStringLiteral(
        "echo '=== services ==='\n"
        "if command -v vantory-hubctl >/dev/null 2>&1; then\n"
        "  sudo -n vantory-hubctl status 2>&1 | head -n 40\n"
        "else\n"
        "  systemctl status vantory-hubd mosquitto --no-pager 2>&1 | head -n 40\n"
        "fi\n"
        "echo\n"
        "echo '=== installation log ==='\n"
        "LOG=\n"
        "for F in /var/log/vantory-install.log /var/log/vantory-firstboot.log; do\n"
        "  if [ -f \"$F\" ]; then LOG=$F; break; fi\n"
        "done\n"
        "if [ -n \"$LOG\" ]; then\n"
        "  echo \"($LOG)\"\n"
        "  sudo -n tail -n 400 \"$LOG\" 2>/dev/null || tail -n 400 \"$LOG\" 2>/dev/null || echo \"(this account can't read $LOG)\"\n"
        "else\n"
        "  echo '(none on this machine — the hub was installed by hand, or by a'\n"
        "  echo ' version of Corvel that streamed the installer instead of'\n"
        "  echo ' handing it to the Pi to run)'\n"
        "fi\n"
        "echo\n"
        "echo '=== hub log ==='\n"
        "sudo -n journalctl -u vantory-hubd -n 200 --no-pager 2>/dev/null \\\n"
        "  || journalctl -u vantory-hubd -n 200 --no-pager 2>/dev/null \\\n"
        "  || echo \"(this account can't read the hub's journal)\"\n"
        "exit 0\n");
    return text;
}

std::optional<QString> localHubProblem(const QString &trimmedHost)
{
    if (!isLocal(trimmedHost))
        return std::nullopt;
    return QStringLiteral("This hub runs on this computer, so its logs are here rather than on a Pi: "
                          "~/.local/state/vantory/hubd.log.");
}

QCoro::Task<Outcome> read(QString host, std::optional<QString> user, std::optional<QString> expectedHubID,
                          QPointer<QObject> owner, Budget budget, PairingCodeReader::Attempt runAttempt)
{
    // A QPointer is null both when no owner was given and after the owner was destroyed.
    // Remembering which case this is lets the loop stop for a lost owner without stopping for an
    // absent one.
    const bool owned = !owner.isNull();
    const QString trimmed = PairingCodeReader::trimmedHost(host);
    const QString label = trimmed.isEmpty() ? QStringLiteral("this hub") : trimmed;
    if (const auto local = localHubProblem(trimmed)) {
        Outcome outcome;
        outcome.problem = local;
        co_return outcome;
    }
    // A caller's own attempt replaces the ssh run entirely, and budget.attempt then has no effect
    // here.
    if (!runAttempt) {
        runAttempt = [timeout = budget.attempt, owner](QString h, QString u, QString s) {
            return PairingCodeReader::attempt(std::move(h), std::move(u), std::move(s), timeout, owner);
        };
    }
    // Without the hub's id a fallback machine could pass another hub's logs off as this one's.
    const QStringList hosts = expectedHubID ? PairingCodeReader::candidateHosts(trimmed)
                                            : (trimmed.isEmpty() ? QStringList() : QStringList{trimmed});
    const PairingCodeReader::Clock now = budget.clock ? budget.clock : PairingCodeReader::steadyClock();
    const std::chrono::milliseconds started = now();
    SSHInstaller::ChangedHostKeys changed;
    bool otherHubMet = false;
    for (const QString &candidate : hosts) {
        // The hub's own address may have a hub that is down; any other machine must carry this hub.
        const QString text = script(expectedHubID, candidate != trimmed);
        for (const QString &account : PairingCodeReader::candidateUsers(candidate, user)) {
            // The budget is checked between attempts and doesn't interrupt one. With the defaults,
            // an attempt begun at 49 s may still use its 25 s, so the whole read can take about 74
            // s.
            if (now() - started >= budget.whole || (owned && !owner)) {
                Outcome stopped;
                stopped.problem = QStringLiteral("Corvel spent long enough trying to read the logs off ") + label
                    + QStringLiteral(" and stopped. The hub itself is unaffected — this is only about fetching them. "
                                     "The commands below print the same thing on the Pi.");
                stopped.changedHostKeys = changed;
                co_return stopped;
            }
            QCoro::Task<PairingCodeReader::AttemptResult> running = runAttempt(candidate, account, text);
            const PairingCodeReader::AttemptResult result = co_await std::move(running);
            if (result.succeeded) {
                QStringList pieces = result.output.split(QLatin1Char('\n'));
                // The script's own report of the machine's hub comes before its first header,
                // possibly after a line of ssh's own; it is not part of the logs.
                const qsizetype header = pieces.indexOf(QStringLiteral("=== services ==="));
                // Without a header the whole output counts as the head, so the refusal is still
                // found when the script stopped early.
                const QStringList head = pieces.mid(0, header < 0 ? pieces.size() : header);
                if (expectedHubID && head.contains(QStringLiteral("why=otherhub"))) {
                    otherHubMet = true;
                    // Another account would meet the same hub on this machine, so the search moves
                    // on to the next host.
                    break;
                }
                // Head is a prefix of pieces, so an index found in one is valid in the other.
                // Searching only the head keeps a log line that happens to begin with "hubid=".
                if (expectedHubID) {
                    for (qsizetype i = 0; i < head.size(); ++i) {
                        if (head.at(i).startsWith(QLatin1String("hubid="))) {
                            pieces.removeAt(i);
                            break;
                        }
                    }
                }
                Outcome outcome;
                // The host is set even when the output turns out blank, since the sign-in itself
                // worked.
                outcome.host = candidate;
                if (std::all_of(pieces.cbegin(), pieces.cend(), isBlank))
                    outcome.problem = QStringLiteral("Corvel signed in to ") + candidate
                        + QStringLiteral(" but got nothing back, which usually means that account can't read the "
                                         "logs without a password. The commands below print them on the Pi.");
                else
                    outcome.lines = pieces;
                qCDebug(lcInstall) << "hub logs read from" << candidate << outcome.lines.size() << "lines";
                co_return outcome;
            }
            if (SSHInstaller::hostKeyChanged(result.output)) {
                if (!changed.hosts.contains(candidate))
                    changed.hosts << candidate;
                // A changed key belongs to the machine and not to the account, so the remaining
                // accounts are skipped. After other failures the next account is tried.
                break;
            }
        }
    }
    // Reached when no candidate gave logs, or when there was none to try, as with an empty host
    // and no expected id. A changed key is reported ahead of another hub, and a plain sign-in
    // failure comes last.
    Outcome outcome;
    outcome.changedHostKeys = changed;
    if (!changed.isEmpty())
        outcome.problem = SSHInstaller::changedHostKeyMessage(changed.hosts, false);
    else if (otherHubMet)
        outcome.problem = QStringLiteral("Corvel signed in to a machine whose hub isn't this one, so it didn't read "
                                         "logs there. The commands below print them on the hub's own Pi.");
    else
        outcome.problem = QStringLiteral("Corvel couldn't sign in to ") + label
            + QStringLiteral(", so it can't fetch the logs for you. That's expected for a hub set up from a different "
                             "computer — this copy of Corvel has no key on it. The commands below print the same "
                             "thing on the Pi itself.");
    qCDebug(lcInstall) << "hub logs not read from" << label;
    co_return outcome;
}

} // namespace HubLogReader
