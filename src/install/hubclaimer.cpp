/*
 * Claims a hub, or checks that it could be claimed, by running a shell script on the Pi over SSH.
 * claim tries hosts and accounts in turn, sending the text from script to each, and parse turns
 * the printed marker lines into an Outcome. The script reports refusals as "why=" lines rather
 * than through its exit status, and problemText turns those codes into sentences. The marker words
 * in script and parse must therefore change together. The search ends at the first decisive
 * answer, when the time budget is spent, or when the owner is gone.
 */
#include "install/hubclaimer.h"

#include "install/logging.h"

#include <QElapsedTimer>
#include <QRegularExpression>

using namespace std::chrono_literals;

namespace HubClaimer {

namespace {

QStringList lines(const QString &output)
{
    // The two-character Windows line ending comes first so that it counts as one break; the class
    // covers the other line separators, including the Unicode ones.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\n\\r\\x0B\\x0C\\x{85}\\x{2028}\\x{2029}]"));
    QStringList out;
    for (const QString &line : output.split(breaks, Qt::SkipEmptyParts))
        out << PairingCodeReader::trimmedHost(line);
    return out;
}

std::optional<QString> between(const QString &line, QLatin1String prefix)
{
    // "@@TOKEN:abc@@" has 13 characters and a prefix of 8, so 13 - 8 - 2 = 3 characters, "abc",
    // are returned. "@@TOKEN:@@" has exactly 10 and is refused, so an empty token does not count
    // as one.
    if (!line.startsWith(prefix) || !line.endsWith(QLatin1String("@@")) || line.size() <= prefix.size() + 2)
        return std::nullopt;
    return line.sliced(prefix.size(), line.size() - prefix.size() - 2);
}

} // namespace

// The checks run from tool to root access to hub identity, and each failing one prints its code
// and ends the script, so nothing is claimed unless all have passed.
QString script(const QString &name, const QString &device, bool checkOnly, const std::optional<QString> &expectedHubID)
{
    QString text = QStringLiteral(
        "if ! command -v vantory-hubctl >/dev/null 2>&1; then echo why=nohubctl; exit 0; fi\n"
        "if ! sudo -n true 2>/dev/null; then echo why=nosudo; exit 0; fi\n");
    if (expectedHubID) {
        // Line breaks are removed so that sed sees the whole answer as one line. A silent hub is
        // reported before the ids are compared; otherwise its empty id would be reported as a
        // different hub.
        text += QStringLiteral(
                    "HUB=$(curl -fsS --max-time 4 http://127.0.0.1:8420/api/v1/hub 2>/dev/null | head -c 65536)\n"
                    "HUBID=$(printf '%s' \"$HUB\" | tr -d '\\n' | sed -n "
                    "'s/.*\"hubId\"[[:space:]]*:[[:space:]]*\"\\([A-Za-z0-9._-]*\\)\".*/\\1/p')\n"
                    "echo \"hubid=$HUBID\"\n"
                    "if [ -z \"$HUB\" ]; then echo why=nohub; exit 0; fi\n"
                    "if [ \"$HUBID\" != %1 ]; then echo why=otherhub; exit 0; fi\n")
                    .arg(SSHInstaller::shellQuote(*expectedHubID));
    }
    if (checkOnly)
        text += QStringLiteral("echo can=1\n");
    else
        text += QStringLiteral("OUT=$(sudo -n vantory-hubctl claim --name %1 --device %2 2>&1); STATUS=$?; "
                               "printf '%s\\n' \"$OUT\"; if [ \"$STATUS\" -ne 0 ]; then printf 'why=failed\\n'; fi\n")
                    .arg(SSHInstaller::shellQuote(name), SSHInstaller::shellQuote(device));
    text += QStringLiteral("exit 0\n");
    return text;
}

Outcome parse(const QString &output)
{
    Outcome outcome;
    std::optional<QString> why;
    QStringList others;
    // Unrecognised lines are kept as the tool's own words. Should a marker occur twice, the later
    // one wins.
    for (const QString &line : lines(output)) {
        if (const auto token = between(line, QLatin1String("@@TOKEN:")))
            outcome.token = token;
        else if (const auto hubID = between(line, QLatin1String("@@HUBID:")))
            outcome.hubID = hubID;
        else if (line == QLatin1String("already_claimed"))
            outcome.alreadyClaimed = true;
        else if (line == QLatin1String("can=1"))
            outcome.canClaim = true;
        else if (line.startsWith(QLatin1String("why=")))
            why = line.mid(4);
        else if (line.startsWith(QLatin1String("hubid=")))
            continue; // the script's own report of the machine's hub
        else if (!line.isEmpty())
            others << line;
    }
    // Any of the three results outweighs a "why=" line: an already claimed hub may make the
    // command fail, yet it is reported as claimed and not as a problem.
    if (!outcome.token && !outcome.alreadyClaimed && !outcome.canClaim)
        outcome.problem = problemText(why, others);
    return outcome;
}

std::optional<QString> problemText(const std::optional<QString> &why, const QStringList &otherLines)
{
    // A machine without the tool gives no sentence at all, so the outcome carries no problem for
    // it.
    if (why == QLatin1String("nohubctl"))
        return std::nullopt;
    if (why == QLatin1String("nosudo"))
        return QStringLiteral("Corvel signed in to the Pi but that account can't run commands as root without a "
                              "password, so it couldn't claim the hub for you.");
    if (why == QLatin1String("nohub"))
        return QStringLiteral("Corvel signed in to the Pi, but the hub isn't answering there, so it couldn't claim it.");
    if (why == QLatin1String("otherhub"))
        return QStringLiteral("Corvel signed in to a machine whose hub isn't the one being set up, so it didn't claim "
                              "anything there.");
    QString text = QStringLiteral("Corvel signed in to the Pi but the hub wouldn't accept the claim.");
    // Only the last two lines are quoted: of five, mid starts at index 3; of one, qMax keeps the
    // start at 0.
    if (!otherLines.isEmpty())
        text += QStringLiteral(" It said: ") + otherLines.mid(qMax(0, int(otherLines.size()) - 2)).join(QLatin1Char(' '));
    return text;
}

// The arguments are taken by value because the coroutine suspends and a caller's references could
// be gone when it resumes.
QCoro::Task<Outcome> claim(QString host, std::optional<QString> user, QString name, QString device, bool checkOnly,
                           std::optional<QString> expectedHubID, QPointer<QObject> owner,
                           PairingCodeReader::Attempt runAttempt)
{
    // Remembers whether there was an owner to begin with, since a null pointer later could mean
    // either that none was given or that it was destroyed.
    const bool owned = !owner.isNull();
    const QString trimmed = PairingCodeReader::trimmedHost(host);
    const QString lower = trimmed.toLower();
    // This computer itself is not signed in to; the empty outcome carries neither result nor
    // problem.
    if (lower == QLatin1String("localhost") || lower == QLatin1String("127.0.0.1") || lower == QLatin1String("::1"))
        co_return Outcome{};
    if (!runAttempt) {
        runAttempt = [owner](QString h, QString u, QString s) {
            return PairingCodeReader::attempt(std::move(h), std::move(u), std::move(s), 20s, owner);
        };
    }
    const QString text = script(name, device, checkOnly, expectedHubID);
    const std::chrono::milliseconds budget = checkOnly ? 20s : 45s;
    // Several addresses are tried only when the script can verify the hub's id. Without an id just
    // the given host is used, since the script would claim whichever hub it found. An empty host
    // leads to no attempt.
    const QStringList hosts = expectedHubID ? PairingCodeReader::candidateHosts(trimmed)
                                            : (trimmed.isEmpty() ? QStringList() : QStringList{trimmed});
    QElapsedTimer clock;
    clock.start();
    std::optional<QString> signedInProblem;
    SSHInstaller::ChangedHostKeys changed;
    for (const QString &candidate : hosts) {
        const QStringList accounts = PairingCodeReader::candidateUsers(candidate, user); // a named list: the loop suspends
        for (const QString &account : accounts) {
            // The budget is looked at between attempts and does not interrupt a running one, so
            // the total can exceed it. What was learnt so far is still returned.
            if (std::chrono::milliseconds(clock.elapsed()) >= budget || (owned && !owner)) {
                Outcome stopped;
                stopped.problem = signedInProblem;
                stopped.changedHostKeys = changed;
                co_return stopped;
            }
            QCoro::Task<PairingCodeReader::AttemptResult> running = runAttempt(candidate, account, text);
            PairingCodeReader::AttemptResult result = co_await std::move(running);
            // The owner may have been destroyed during the wait, so the result is dropped, even a
            // successful one.
            if (owned && !owner)
                co_return Outcome{};
            if (result.succeeded) {
                Outcome parsed = parse(result.output);
                result.output.clear(); // the token lives on only in the outcome
                parsed.host = candidate;
                parsed.changedHostKeys = changed;
                if (parsed.token || parsed.alreadyClaimed || parsed.canClaim) {
                    qCDebug(lcInstall) << "claim on" << candidate << "decided";
                    co_return parsed;
                }
                // Signing in worked but decided nothing, so this host's remaining accounts are
                // skipped and the next host is tried. The last such host determines the sentence.
                signedInProblem = parsed.problem;
                break;
            }
            // A changed host key concerns the machine, not the account, so other accounts there
            // would meet the same refusal. Other failures go on to the next account.
            if (SSHInstaller::hostKeyChanged(result.output)) {
                if (!changed.hosts.contains(candidate))
                    changed.hosts << candidate;
                break;
            }
        }
    }
    Outcome outcome;
    outcome.changedHostKeys = changed;
    outcome.problem = signedInProblem;
    // A problem found after signing in takes precedence; the changed keys are still listed in the
    // outcome.
    if (!outcome.problem && !changed.isEmpty())
        outcome.problem = SSHInstaller::changedHostKeyMessage(changed.hosts, false);
    co_return outcome;
}

} // namespace HubClaimer
