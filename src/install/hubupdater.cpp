/*
 * Updates a hub over SSH, following the run as a phase plus parsed progress, and separately
 * compares the hub's build with the newest commit of the branch. startUpdate() enters Running and
 * launches update(), which sends a check script to candidate hosts and accounts and hands the
 * first usable one to runUpdate(). Output lines pass through appendLine() and flush() into
 * m_progress in batches. Phase and changed host keys are altered through their setters, which
 * signal only real changes. Objects must come from create(), because a run holds a shared pointer
 * to its updater.
 */
#include "install/hubupdater.h"

#include "install/installlaunch.h"
#include "install/logging.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Used for both the update command and the commit lookup, so the build offered as new comes from
// the branch that gets installed.
const QString kBranch = QStringLiteral("main");

// Expects a trimmed host, since apart from letter case the comparison is exact.
bool isLocal(const QString &trimmedHost)
{
    const QString lower = trimmedHost.toLower();
    return lower == QLatin1String("localhost") || lower == QLatin1String("127.0.0.1") || lower == QLatin1String("::1");
}

// Spelled out for ASCII because QChar::isDigit() would also accept digits of other scripts.
bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// The update runs on, owned by this task, until the remote command ends.
QCoro::Task<> runDetached(std::shared_ptr<HubUpdater> updater, QString host, std::optional<QString> user,
                          std::optional<QString> expectedHubID)
{
    // Built before the co_await: GCC 12 mishandles temporaries made inside a co_await expression.
    QCoro::Task<void> updating = updater->update(std::move(host), std::move(user), std::move(expectedHubID));
    co_await std::move(updating);
}

// Unlike runDetached() this doesn't keep the updater alive; forgetChangedHostKeys() checks for
// itself after its wait whether the object still exists.
QCoro::Task<> forgetDetached(QPointer<HubUpdater> updater)
{
    if (!updater)
        co_return;
    QCoro::Task<void> forgetting = updater->forgetChangedHostKeys();
    co_await std::move(forgetting);
}

} // namespace

// The shared pointer is what makes weak_from_this() work in startUpdate(); an updater owned any
// other way ends in Failed there.
std::shared_ptr<HubUpdater> HubUpdater::create()
{
    return std::shared_ptr<HubUpdater>(new HubUpdater());
}

HubUpdater::HubUpdater() : m_progress(InstallStep::hubSteps())
{
    // The timer is shared with the lambda, so it lives as long as any copy of the clock does.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    m_clock = [timer] { return std::chrono::milliseconds(timer->elapsed()); };
    m_lastFlush = m_clock();
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kBatchInterval);
    connect(&m_flushTimer, &QTimer::timeout, this, &HubUpdater::flush);
    // The SSH and network steps go out through the function members set from here on, so replacing
    // one redirects that step without touching the flow around it.
    m_attempt = [](QString host, QString user, QString script) {
        return PairingCodeReader::attempt(std::move(host), std::move(user), std::move(script), kCheckTimeout);
    };
    m_run = [](SSHInstaller::Target target, QString script, ShellRunner::LineHandler onLine) {
        // No owner: nothing on this computer may cut an update short.
        return SSHInstaller::runHubUpdate(std::move(target), std::move(script), std::move(onLine));
    };
    m_forget = [](QStringList hosts) { return SSHInstaller::forgetHostKeys(std::move(hosts)); };
    m_latest = [] { return fetchLatestCommit(SourceHosting::current()); };
}

HubUpdater::~HubUpdater() = default;

void HubUpdater::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // Times from two clocks can't be subtracted. If the old clock stood at 90000 ms and the new
    // one starts at 0, appendLine() would see -90000 ms and leave flushing to the timer until the
    // new clock caught up.
    m_lastFlush = m_clock();
}

void HubUpdater::setPhase(Phase phase, std::optional<QString> failure)
{
    // The same phase with a different failure text still counts as a change and is signalled.
    if (m_phase == phase && m_failure == failure)
        return;
    m_phase = phase;
    m_failure = std::move(failure);
    emit phaseChanged();
}

void HubUpdater::setChangedHostKeys(const SSHInstaller::ChangedHostKeys &changed)
{
    if (m_changed == changed)
        return;
    m_changed = changed;
    emit changedHostKeysChanged();
}

void HubUpdater::startUpdate(const QString &host, const std::optional<QString> &user,
                             const std::optional<QString> &expectedHubID)
{
    // A second start during a run is ignored, so two updates of one object can't mix their output.
    if (m_phase == Phase::Running)
        return;
    m_progress.reset(InstallStep::hubSteps());
    // Running must be set before the task is launched. QCoro tasks start at once, so update() can
    // reach Failed, for a local host for example, before this function returns, and a later
    // setPhase() would overwrite that.
    setPhase(Phase::Running);
    const std::shared_ptr<HubUpdater> self = weak_from_this().lock();
    if (!self) {
        // Not made by create(): nothing can keep it alive through the run.
        setPhase(Phase::Failed, QStringLiteral("The update couldn't start."));
        return;
    }
    // The returned task is dropped on purpose: a QCoro coroutine carries on without it, and its
    // own copy of self keeps the updater alive.
    runDetached(self, host, user, expectedHubID);
}

// An empty string stands for a value that wasn't given. Passed on as it is, an empty id would
// count as an expected id and open the search to fallback hosts.
void HubUpdater::startUpdate(const QString &host, const QString &user, const QString &expectedHubID)
{
    startUpdate(host, user.isEmpty() ? std::nullopt : std::optional(user),
                expectedHubID.isEmpty() ? std::nullopt : std::optional(expectedHubID));
}

// Prints one marker for update() to act on and leaves with exit 0 on its own paths, so that a
// refusal isn't mistaken for a failed sign-in. The order matters: the tool and passwordless root
// are checked first, and can=1 is reached only when no test refused.
QString HubUpdater::checkScript(const std::optional<QString> &expectedHubID, bool strict)
{
    QString text = QStringLiteral("if ! command -v vantory-hubctl >/dev/null 2>&1; then echo why=nohubctl; exit 0; fi\n"
                                  "if ! sudo -n true 2>/dev/null; then echo why=nosudo; exit 0; fi\n");
    if (expectedHubID)
        text += PairingCodeReader::hubIDScript()
            + QStringLiteral("if %1; then echo why=otherhub; exit 0; fi\n")
                  .arg(PairingCodeReader::otherHubTest(*expectedHubID, strict));
    text += QStringLiteral("echo can=1\nexit 0\n");
    return text;
}

QString HubUpdater::updateCommand(const std::optional<QString> &expectedHubID, bool strict)
{
    QString text;
    // The braces silence the id commands, whose output would otherwise land in the progress log.
    // They run in the same shell, so whatever those commands set is still there for the test,
    // which a subshell would lose. The exit 1 keeps runUpdate() from reporting Done.
    if (expectedHubID)
        // Checked again in the same run, right before the update: the machine behind
        // an address can change between the sign-in check and now.
        text += QStringLiteral("{\n") + PairingCodeReader::hubIDScript() + QStringLiteral("} >/dev/null\n")
            + QStringLiteral("if %1; then\n"
                             "  echo \"@@ERROR:The machine at this address doesn't run this hub any more, so Corvel "
                             "didn't update anything there.@@\"\n"
                             "  exit 1\n"
                             "fi\n")
                  .arg(PairingCodeReader::otherHubTest(*expectedHubID, strict));
    // This must stay the last command, because its exit status becomes the status of the script
    // and runUpdate() judges success by it.
    text += QStringLiteral("sudo -n vantory-hubctl update --branch ") + SSHInstaller::shellQuote(kBranch);
    return text;
}

// Tries hosts in order and accounts within each host. A finding about the machine ends the account
// loop, a finding about the account moves to the next one, and the first can=1 ends the search.
QCoro::Task<void> HubUpdater::update(QString host, std::optional<QString> user, std::optional<QString> expectedHubID)
{
    const QString trimmed = PairingCodeReader::trimmedHost(host);
    if (isLocal(trimmed)) {
        setPhase(Phase::Failed, QStringLiteral("This hub runs on this computer, so there is nothing to update over SSH. "
                                               "Reinstall it from Set Up Hub instead."));
        co_return;
    }
    // Keys reported by an earlier run must not colour the outcome of this one.
    setChangedHostKeys({});
    // Without an id nothing could tell a fallback machine's hub from this one, so only the given
    // host is tried. With an empty host as well, the list is empty and the run ends in the sign-in
    // message below.
    const QStringList hosts = expectedHubID ? PairingCodeReader::candidateHosts(trimmed)
                                            : (trimmed.isEmpty() ? QStringList() : QStringList{trimmed});
    std::optional<QString> latestProblem;
    for (const QString &candidate : hosts) {
        const bool strict = candidate != trimmed;
        const QString script = checkScript(expectedHubID, strict);
        for (const QString &account : PairingCodeReader::candidateUsers(candidate, user)) {
            QCoro::Task<PairingCodeReader::AttemptResult> running = m_attempt(candidate, account, script);
            const PairingCodeReader::AttemptResult result = co_await std::move(running);
            if (result.succeeded) {
                if (result.output.contains(QLatin1String("why=nohubctl"))) {
                    latestProblem = QStringLiteral("The hub ") + candidate
                        + QStringLiteral(" was installed before Corvel could update it, so it has no `vantory-hubctl`. "
                                         "Reinstalling it from Set Up Hub brings it forward — nothing paired is lost.");
                    break;
                }
                if (result.output.contains(QLatin1String("why=nosudo"))) {
                    latestProblem = QStringLiteral("Corvel signed in to ") + candidate + QStringLiteral(" as “") + account
                        + QStringLiteral("”, but that account can't run commands as root without a password, so it "
                                         "can't update the hub.");
                    // Root rights belong to the account, so another account on the same machine
                    // may still do.
                    continue;
                }
                if (result.output.contains(QLatin1String("why=otherhub"))) {
                    latestProblem = QStringLiteral("Corvel signed in to ") + candidate
                        + QStringLiteral(", but the hub there isn't this one, so it didn't update anything there.");
                    break;
                }
                if (result.output.contains(QLatin1String("can=1"))) {
                    qCDebug(lcInstall) << "hub update runs on" << candidate;
                    SSHInstaller::Target target{candidate, account, {}, {}};
                    QCoro::Task<void> running = runUpdate(std::move(target), expectedHubID, strict);
                    co_await std::move(running);
                    // Whatever the update's result, no other machine is tried after it, so one run
                    // updates at most one hub.
                    co_return;
                }
                // A successful run without a known marker is treated as no answer, and an earlier
                // problem text is kept.
                continue;
            }
            if (SSHInstaller::hostKeyChanged(result.output)) {
                if (!m_changed.hosts.contains(candidate)) {
                    // The change is made on a copy because setChangedHostKeys() compares with
                    // m_changed; editing that directly would leave nothing to signal.
                    SSHInstaller::ChangedHostKeys changed = m_changed;
                    changed.hosts << candidate;
                    setChangedHostKeys(changed);
                }
                break;
            }
        }
    }
    // A machine that let Corvel in explains more than one that didn't, so its problem wins over
    // changed keys. The last one found is shown: nosudo on the first host and otherhub on the
    // second gives the otherhub text. The changed keys remain set either way.
    if (latestProblem)
        setPhase(Phase::Failed, latestProblem);
    else if (!m_changed.isEmpty())
        setPhase(Phase::Failed, SSHInstaller::changedHostKeyMessage(m_changed.hosts, false));
    else
        setPhase(Phase::Failed, QStringLiteral("Corvel couldn't sign in to the machine this hub runs on, so it can't "
                                               "update it from here. On the hub's own machine: sudo vantory-hubctl update"));
}

QCoro::Task<void> HubUpdater::runUpdate(SSHInstaller::Target target, std::optional<QString> expectedHubID, bool strict)
{
    m_progress.ingest({QStringLiteral("$ sudo vantory-hubctl update --branch ") + kBranch});
    const QString script = updateCommand(expectedHubID, strict);
    // Lines and timing left from an earlier run must not leak into this one.
    m_pending.clear();
    m_lastFlush = m_clock();
    ShellRunner::Outcome outcome;
    std::optional<QString> thrown;
    // An exception that escaped here would leave the phase at Running, and startUpdate() would
    // then refuse every later attempt.
    try {
        ShellRunner::LineHandler onLine = [this](const QString &line) { appendLine(line); };
        QCoro::Task<ShellRunner::Outcome> running = m_run(std::move(target), script, std::move(onLine));
        outcome = co_await std::move(running);
    } catch (const std::exception &error) {
        thrown = QString::fromLocal8Bit(error.what());
    } catch (...) {
        thrown = QStringLiteral("the connection ended unexpectedly.");
    }
    // The last lines may still be waiting for the timer. They have to be ingested before
    // errorText() is consulted, or an error printed just before the end would be missed.
    flush();
    if (!thrown && outcome.error)
        thrown = outcome.error->description();
    // A broken connection is judged first, because the exit status means nothing when the run
    // didn't complete. After that, status 0 is success even if the progress holds an error text.
    if (thrown)
        setPhase(Phase::Failed, QStringLiteral("The update stopped: ") + *thrown);
    else if (outcome.status == 0)
        setPhase(Phase::Done);
    else if (m_progress.errorText())
        setPhase(Phase::Failed, m_progress.errorText());
    else
        setPhase(Phase::Failed, QStringLiteral("The update didn't finish (exit ") + QString::number(outcome.status)
                                    + QStringLiteral("). The log below is the whole story. The hub itself is still "
                                                     "running the build it had: install.sh puts the new one beside the "
                                                     "old and only switches once it answers."));
    qCDebug(lcInstall) << "hub update ended with status" << outcome.status;
}

void HubUpdater::appendLine(const QString &line)
{
    m_pending << line;
    // The first line after a quiet spell is shown at once. Later ones wait for the timer, which
    // isn't restarted while active, so a steady stream can't keep postponing the flush.
    if (m_clock() - m_lastFlush > kBatchInterval)
        flush();
    else if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void HubUpdater::flush()
{
    m_flushTimer.stop();
    // The list is emptied before ingest(), so a line arriving during that call starts a new batch
    // and isn't lost or shown twice.
    const QStringList lines = std::exchange(m_pending, {});
    m_lastFlush = m_clock();
    if (!lines.isEmpty())
        m_progress.ingest(lines);
}

QCoro::Task<void> HubUpdater::forgetChangedHostKeys()
{
    QPointer<HubUpdater> self(this);
    QCoro::Task<void> forgetting = m_forget(m_changed.hosts);
    co_await std::move(forgetting);
    // The updater may have been destroyed during the wait, and its members can't be touched then.
    if (!self)
        co_return;
    setChangedHostKeys({});
    // Only a failure is cleared; an update that is running or done keeps its phase.
    if (m_phase == Phase::Failed)
        setPhase(Phase::Idle);
}

// For callers that can't wait on a task; the changed-keys signal tells them when the forgetting is
// over.
void HubUpdater::forgetChangedHostKeysLater()
{
    forgetDetached(this);
}

void HubUpdater::clearOutcome()
{
    // A running update still writes to the phase and the changed keys, so they are left to it.
    if (m_phase == Phase::Running)
        return;
    setPhase(Phase::Idle);
    setChangedHostKeys({});
}

QCoro::Task<HubUpdater::Availability> HubUpdater::checkForUpdate(std::optional<QString> build)
{
    QPointer<HubUpdater> self(this);
    m_checking = true;
    emit isCheckingForUpdateChanged();
    QCoro::Task<std::optional<QString>> asking = latestCommit();
    const std::optional<QString> newest = co_await std::move(asking);
    // Only the flag and its signal need the object; availability() works from its arguments alone,
    // so an answer is returned even if the updater is gone.
    if (self) {
        m_checking = false;
        emit isCheckingForUpdateChanged();
    }
    co_return availability(newest, build);
}

QCoro::Task<std::optional<QString>> HubUpdater::latestCommit()
{
    return m_latest();
}

HubUpdater::Availability HubUpdater::availability(const std::optional<QString> &newest,
                                                  const std::optional<QString> &build)
{
    const std::optional<QString> hub = commitID(build);
    if (!newest || !hub)
        return {};
    // The two ids may differ in length, so either may be a prefix of the other: newest "3f2a9c1"
    // and a hub at "3f2a9c1b0" are the same commit. When one of them is unknown the default
    // Availability is returned instead.
    if (newest->startsWith(*hub) || hub->startsWith(*newest))
        return {Availability::UpToDate, {}};
    return {Availability::Available, *newest};
}

// Takes the second dash-separated part of a build with at least three. "1.0-3f2a9c1-x" gives
// "3f2a9c1", while "1.0-3f2a9c-x" gives nothing because six digits are too few. Empty parts are
// dropped, so a doubled dash doesn't shift the position.
std::optional<QString> HubUpdater::commitID(const std::optional<QString> &build)
{
    if (!build || build->isEmpty())
        return std::nullopt;
    const QStringList parts = build->split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (parts.size() < 3)
        return std::nullopt;
    const QString &id = parts.at(1);
    if (id.size() <= 6 || !std::all_of(id.cbegin(), id.cend(), isHex))
        return std::nullopt;
    return id;
}

std::optional<QString> HubUpdater::shortIDFromAnswer(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // A missing key yields an undefined value, which isString() rejects along with other types.
    // Longer ids are cut to seven characters and shorter ones refused.
    const QJsonValue sha = document.object().value(QLatin1String("sha"));
    if (!sha.isString() || sha.toString().size() < 7)
        return std::nullopt;
    return sha.toString().left(7);
}

// Every failure comes back as no value, which checkForUpdate() turns into the default Availability
// and not into an error. An address that isn't https is refused before anything is sent.
QCoro::Task<std::optional<QString>> HubUpdater::fetchLatestCommit(SourceHosting hosting, std::chrono::milliseconds timeout)
{
    const QUrl url = hosting.latestCommitURL(kBranch);
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        co_return std::nullopt;
    QCoro::Task<SourceHosting::Answer> asking =
        hosting.get(url, timeout, kMaxCommitAnswerBytes, {{"Accept", "application/vnd.github+json"}});
    const SourceHosting::Answer answer = co_await std::move(asking);
    const int status = answer.status;
    std::optional<QString> newest;
    // An oversized answer is discarded even with a good status, since its body can't be relied on
    // to be complete.
    if (!answer.tooLarge && answer.error == QNetworkReply::NoError && status >= 200 && status <= 299)
        newest = shortIDFromAnswer(answer.body);
    qCDebug(lcInstall) << "latest hub commit" << (newest ? "known" : "unknown") << "status" << status;
    co_return newest;
}
