/*
 * Fetches a hub's pairing code by signing in over SSH and running a shell script there. read()
 * goes through candidate hosts and, for each, candidate accounts, both drawn partly from the known
 * Pis. The script answers in lines that begin with "code=", "why=" or "svc=", which parse() turns
 * into a code or into a message for the user. read() suspends during each attempt, so it checks
 * afterwards whether its owner still exists. The attempt and the clock can both be supplied by the
 * caller.
 */
#include "install/pairingcodereader.h"

#include "install/knownpis.h"
#include "install/logging.h"
#include "records/text.h"

#include <QRegularExpression>

#include <algorithm>

namespace PairingCodeReader {

namespace {

// The script passes on the content of the pairing-code file without matching it against a pattern,
// so this test is what turns away anything but a number of six characters or more.
bool isCode(const QString &text)
{
    if (text.size() < 6)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isNumber(); });
}

QStringList lines(const QString &output)
{
    // Static, so the pattern is compiled once. It splits at each single break character; the empty
    // piece inside a CR LF pair is dropped by SkipEmptyParts.
    static const QRegularExpression breaks(QStringLiteral("[\\n\\r\\x0B\\x0C\\x{85}\\x{2028}\\x{2029}]"));
    QStringList out;
    for (const QString &line : output.split(breaks, Qt::SkipEmptyParts))
        out << trimmed(line, TrimSet::SpacesAndTabs);
    return out;
}

} // namespace

QString trimmedHost(const QString &host)
{
    return trimmed(host, TrimSet::SpacesAndTabs);
}

// The given host comes first, then the known ones from the newest sign-in on. For "a" with b, a,
// c, d known, the result is a, b, c.
QStringList candidateHosts(const QString &host)
{
    QStringList hosts;
    if (!host.isEmpty())
        hosts << host;
    for (const KnownPi &pi : KnownPis::load()) {
        if (!hosts.contains(pi.host))
            hosts << pi.host;
    }
    return hosts.mid(0, 3);
}

// Ordered from the best guess to the most general: the account given, the one last used on this
// host, the one from the newest sign-in anywhere, then two common defaults. With "root" given,
// "admin" remembered and "pi" newest, the list is root, admin, pi, and "ubuntu" is cut off.
QStringList candidateUsers(const QString &host, const std::optional<QString> &user)
{
    const QList<KnownPi> known = KnownPis::load();
    const std::optional<QString> remembered = KnownPis::user(host);
    const std::optional<QString> first = known.isEmpty() ? std::nullopt : std::optional(known.first().user);
    QStringList users;
    for (const std::optional<QString> &candidate :
         {user, remembered, first, std::optional<QString>(QStringLiteral("pi")), std::optional<QString>(QStringLiteral("ubuntu"))}) {
        // Skipping duplicates matters because of the limit below: a repeat would use up one of the
        // three places.
        if (candidate && !candidate->isEmpty() && !users.contains(*candidate))
            users << *candidate;
    }
    return users.mid(0, 3);
}

QString hubIDScript()
{
    // Leaves HUB and HUBID set for the script text that follows. Line breaks are removed first
    // because sed matches line by line. With -n and p it prints only on a match, so HUBID is empty
    // when the answer has no id. parse() ignores the "hubid=" line.
    return QStringLiteral(
        "HUB=$(curl -fsS --max-time 4 http://127.0.0.1:8420/api/v1/hub 2>/dev/null | head -c 65536)\n"
        "HUBID=$(printf '%s' \"$HUB\" | tr -d '\\n' | sed -n 's/.*\"hubId\"[[:space:]]*:[[:space:]]*\"\\([A-Za-z0-9._-]*\\)\".*/\\1/p')\n"
        "echo \"hubid=$HUBID\"\n");
}

// The two forms differ only when the hub reported no id: the strict test then counts it as another
// hub, the other one does not.
QString otherHubTest(const QString &expectedHubID, bool strict)
{
    // The id is quoted for the shell because it becomes part of the script's text.
    const QString differs = QStringLiteral("[ \"$HUBID\" != %1 ]").arg(SSHInstaller::shellQuote(expectedHubID));
    return strict ? differs : QStringLiteral("[ -n \"$HUBID\" ] && ") + differs;
}

QString script(const std::optional<QString> &expectedHubID)
{
    // emit prints the code and ends the script, so the first source that yields one wins. Each way
    // out uses exit 0, because attempt() takes any other status as a failed attempt. The service
    // state carries its error output too, so "svc=" may hold a systemctl message.
    QString text = QStringLiteral("emit() { printf 'code=%s\\n' \"$1\"; exit 0; }\n") + hubIDScript()
        + QStringLiteral(
            "if [ -z \"$HUB\" ]; then\n"
            "  echo why=notrunning\n"
            "  systemctl is-active vantory-hubd 2>&1 | sed 's/^/svc=/'\n"
            "  exit 0\n"
            "fi\n");
    // Placed before any source is read, so a different hub's code is never printed.
    if (expectedHubID)
        text += QStringLiteral("if %1; then echo why=otherhub; exit 0; fi\n").arg(otherHubTest(*expectedHubID, true));
    // sudo -n fails at once instead of asking for a password that nobody could type. The sources
    // are tried in turn: the hub's own tool, its file, then its journal, where tail takes the
    // latest code logged.
    text += QStringLiteral(
        "case \"$HUB\" in *'\"claimed\":true'*) echo why=claimed; exit 0 ;; esac\n"
        "if command -v vantory-hubctl >/dev/null 2>&1; then\n"
        "  CODE=$(sudo -n vantory-hubctl pairing-code 2>/dev/null | grep -oE '[0-9]{6,}' | head -n1)\n"
        "  [ -n \"$CODE\" ] && emit \"$CODE\"\n"
        "fi\n"
        "CODE=$(sudo -n cat /var/lib/vantory/data/pairing-code 2>/dev/null | tr -d '[:space:]')\n"
        "[ -n \"$CODE\" ] && emit \"$CODE\"\n"
        "CODE=$(sudo -n journalctl -u vantory-hubd --no-pager 2>/dev/null | grep -oE 'Pairing code: [0-9]{6,}' | tail -n1 "
        "| grep -oE '[0-9]{6,}')\n"
        "[ -n \"$CODE\" ] && emit \"$CODE\"\n"
        "echo why=unreadable\n"
        "exit 0\n");
    return text;
}

// The first valid code ends the search, whatever else was printed. Otherwise the last "why=" line
// counts, and lines without a known prefix, such as a login banner, are passed over.
// "why=notrunning" followed by "svc=inactive" gives the message that quotes "inactive".
Outcome parse(const QString &output)
{
    std::optional<QString> why;
    QStringList services;
    for (const QString &line : lines(output)) {
        if (line.startsWith(QLatin1String("code="))) {
            // 5 is the length of "code="; the other two prefixes have 4 characters.
            const QString code = line.mid(5);
            if (isCode(code))
                return Outcome{code, std::nullopt, std::nullopt, {}};
        } else if (line.startsWith(QLatin1String("why="))) {
            why = line.mid(4);
        } else if (line.startsWith(QLatin1String("svc="))) {
            services << line.mid(4);
        }
    }
    // Without a "why=" line, problem() falls through to its general message.
    return Outcome{std::nullopt, problem(why, services), std::nullopt, {}};
}

QString problem(const std::optional<QString> &why, const QStringList &services)
{
    if (why == QLatin1String("claimed"))
        return QStringLiteral("This hub already has an owner, so it has no pairing code any more. To use it from this "
                              "computer, ask whoever set it up to invite you — they can create a code for you in the app.");
    if (why == QLatin1String("notrunning")) {
        QString text = QStringLiteral(
            "Corvel signed in to the Pi, but the hub isn't running there, so there is no pairing code to read.");
        if (!services.isEmpty())
            text += QStringLiteral(" The hub's service is “") + services.first() + QStringLiteral("”.");
        return text + QStringLiteral(" The hub is meant to start with the Pi; “sudo vantory-hubctl status” on the Pi "
                                     "says what didn't.");
    }
    if (why == QLatin1String("otherhub"))
        return QStringLiteral("Corvel signed in to a machine whose hub isn't the one being set up, so it didn't read a "
                              "pairing code there. The command below prints it on the hub's own Pi.");
    // Reached for "unreadable", for a reason not listed above and for none at all.
    return QStringLiteral("Corvel signed in to the Pi but couldn't read the hub's pairing code from it — most likely "
                          "because that account can't run commands as root without a password. The command below "
                          "prints it.");
}

// The parameters are taken by value because the coroutine outlives the call that starts it, and
// references could dangle once it suspends.
QCoro::Task<AttemptResult> attempt(QString host, QString user, QString script, std::chrono::milliseconds timeout,
                                   QPointer<QObject> owner)
{
    AttemptResult result;
    // Without an ssh program, the explanation is returned as the output and nothing is started.
    if (!ShellRunner::isExecutableFile(SSHInstaller::kSshPath)) {
        result.output = SSHInstaller::sshMissingMessage();
        co_return result;
    }
    // Arguments are built before the co_await: GCC 12 mishandles temporaries made
    // inside a co_await expression (their destructors run on copies still in use).
    SSHInstaller::Target target{std::move(host), std::move(user), {}, {}};
    QCoro::Task<SSHInstaller::RunResult> running = SSHInstaller::run(std::move(target), std::move(script), timeout, owner);
    const SSHInstaller::RunResult run = co_await std::move(running);
    result.succeeded = run.status == 0;
    result.output = run.output;
    co_return result;
}

Clock steadyClock()
{
    // A steady clock does not jump when the system time is set, so the budget in read() stays
    // true. Only differences between its values mean anything.
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    };
}

QCoro::Task<Outcome> read(QString host, std::optional<QString> user, std::optional<QString> expectedHubID,
                          QPointer<QObject> owner, Budget budget, Attempt runAttempt)
{
    // A null owner later on means "destroyed" only if there was one at the start, so that is noted
    // here, before the first suspension.
    const bool owned = !owner.isNull();
    if (!runAttempt) {
        // The timeout and the owner are captured by value, as the function is called again after
        // suspensions.
        runAttempt = [timeout = budget.attempt, owner](QString h, QString u, QString s) {
            return attempt(std::move(h), std::move(u), std::move(s), timeout, owner);
        };
    }
    const QString trimmed = trimmedHost(host);
    const QString label = trimmed.isEmpty() ? QStringLiteral("this hub") : trimmed;
    // Without the hub's id a fallback machine could show another hub's code.
    const QStringList hosts = expectedHubID ? candidateHosts(trimmed)
                                            : (trimmed.isEmpty() ? QStringList() : QStringList{trimmed});
    const QString text = script(expectedHubID);
    const PairingCodeReader::Clock now = budget.clock ? budget.clock : PairingCodeReader::steadyClock();
    const std::chrono::milliseconds started = now();
    std::optional<QString> signedInProblem;
    SSHInstaller::ChangedHostKeys changed;
    bool outOfTime = false;
    // With at most three hosts and three accounts for each, there are no more than nine attempts.
    for (const QString &candidate : hosts) {
        if (outOfTime)
            break;
        const QStringList accounts = candidateUsers(candidate, user); // a named list: the loop suspends
        for (const QString &account : accounts) {
            // The whole budget is tested only before an attempt starts. One already under way is
            // bounded by its own timeout, so the total can run past the budget by that much.
            if (now() - started >= budget.whole || (owned && !owner)) {
                outOfTime = true;
                break;
            }
            QCoro::Task<AttemptResult> running = runAttempt(candidate, account, text);
            const AttemptResult result = co_await std::move(running);
            // The owner may have been destroyed during the wait. Setting the flag ends the outer
            // loop as well.
            if (owned && !owner) {
                outOfTime = true;
                break;
            }
            if (result.succeeded) {
                Outcome parsed = parse(result.output);
                if (parsed.code) {
                    parsed.host = candidate;
                    co_return parsed;
                }
                // Kept while the next host is tried. If several hosts let us in without a code,
                // the last one's reason is shown.
                signedInProblem = parsed.problem;
                break; // the next host; this host's other users are not tried
            }
            // The key belongs to the host and not to the account, so other accounts would meet the
            // same refusal.
            if (SSHInstaller::hostKeyChanged(result.output)) {
                if (!changed.hosts.contains(candidate))
                    changed.hosts << candidate;
                break;
            }
        }
    }
    Outcome outcome;
    // Returned with every outcome that has no code, even when another problem supplies the
    // message.
    outcome.changedHostKeys = changed;
    // The most specific finding wins: a reason from a machine that was signed in to, then a
    // changed host key, then the time limit, and last a plain failure to sign in.
    if (signedInProblem)
        outcome.problem = signedInProblem;
    else if (!changed.isEmpty())
        outcome.problem = SSHInstaller::changedHostKeyMessage(changed.hosts, false);
    else if (outOfTime)
        outcome.problem = QStringLiteral("Corvel spent long enough trying to read the pairing code off ") + label
            + QStringLiteral(" and stopped. The hub itself is fine — this is only about fetching the code for you. The "
                             "command below prints it on the Pi.");
    else
        outcome.problem = QStringLiteral("Corvel couldn't sign in to ") + label
            + QStringLiteral(", so it can't fetch the pairing code for you. That's expected for a hub set up from a "
                             "different computer — that copy of Corvel has the code and can claim it without you "
                             "finding anything. Otherwise, the command below prints the code on the Pi itself.");
    qCDebug(lcInstall) << "pairing code read on" << label << (outcome.code ? "found" : "not found");
    co_return outcome;
}

Reader appReader()
{
    // Binds read() to its default budget and attempt, so callers supply only what varies from one
    // call to the next.
    return [](QString host, std::optional<QString> user, std::optional<QString> expected, QPointer<QObject> owner) {
        return read(std::move(host), std::move(user), std::move(expected), std::move(owner));
    };
}

} // namespace PairingCodeReader
