/*
 * Follows an install that runs on the Pi by signing in again and again, reading its status and new
 * log lines, and asking the hub whether it answers. runLoop() alternates one turn with a
 * countdown: a report goes from readStatus() to takeLog() and, when the hub should be up, to
 * probeHub(), while a round without a report probes the hosts directly. The loop is tied to a
 * token object that stop() deletes. The monitor can be destroyed while a coroutine waits, so
 * members are touched after a co_await only once a QPointer has shown that it still exists.
 */
#include "install/sshinstallmonitor.h"

#include "install/installedhub.h"
#include "install/logging.h"
#include "install/remoteshell.h"
#include "platform/cancellation.h"
#include "platform/sleepfor.h"

#include <algorithm>
#include <limits>

using namespace std::chrono_literals;

namespace {

const QString kStoppedWithoutReason = QStringLiteral(
    "The install stopped without finishing, and didn't say why. The full log is below. “Try again” starts it over — "
    "the installer picks up whatever the first run managed, so nothing is repeated for its own sake.");
const QString kStoppedBeforeFinish = QStringLiteral(
    "The install stopped before it finished. The most likely reason is that the Pi restarted while it was running — a "
    "power cut, or someone rebooting it. Nothing is broken: “Try again” starts it from where it got to.");
const QString kHubOnPiOnly = QStringLiteral(
    "The hub is running on the Pi and answering there, but this computer can't reach it on port 8420. The Pi and this "
    "computer are probably on different networks — a guest Wi-Fi, or one of them on a VPN.");
const QString kHubStaysDown = QStringLiteral(
    "The install finished, but the hub still isn't answering — not even on the Pi itself. It restarts at the end of the "
    "install and should be back within a minute, so something is keeping it down. The Pi's own log is below.");
const QString kNothingStuck = QStringLiteral(
    "\n\nNothing is stuck: the install runs on the Pi, not from this computer, and this screen still notices when the hub "
    "comes up.");

QDateTime distantPast()
{
    // A time that is long past, so countdown() finds the next check due as soon as it compares.
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

// Runs an action detached from the screen; its end is of no interest there.
QCoro::Task<> detached(QCoro::Task<> task)
{
    // The callers drop the returned task, so nobody would receive an exception that left it.
    try {
        co_await std::move(task);
    } catch (...) {
        // The monitor went away mid-action: nothing is left to update.
        if (!isCancellation(std::current_exception()))
            qCWarning(lcInstall) << "install monitor action failed unexpectedly";
    }
}

} // namespace

SSHInstallMonitor::SSHInstallMonitor(QObject *parent) : SSHInstallMonitor(Services{}, Timing{}, parent)
{
}

// A service the caller left empty is filled with the app's own below, so a single one can be
// replaced without supplying the rest.
SSHInstallMonitor::SSHInstallMonitor(Services services, Timing timing, QObject *parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_timing(timing),
      m_clock([] { return QDateTime::currentDateTimeUtc(); }),
      m_progress(InstallStep::sshSteps())
{
    if (!m_services.shell)
        m_services.shell = &SSHSession::system();
    if (!m_services.relaunch) {
        m_services.relaunch = [](SSHInstaller::Target target, QPointer<QObject> owner) {
            return SSHInstaller::relaunchInstall(std::move(target), std::move(owner));
        };
    }
    if (!m_services.forgetHostKeys)
        m_services.forgetHostKeys = [](QStringList hosts) { return SSHInstaller::forgetHostKeys(std::move(hosts)); };
    if (!m_services.readPairingCode)
        m_services.readPairingCode = PairingCodeReader::appReader();
}

SSHInstallMonitor::~SSHInstallMonitor()
{
    // The loop's token goes with the monitor (it is a child); its runs and requests stop, and the
    // loop finds the monitor gone on its next turn.
}

void SSHInstallMonitor::begin(const PendingPiInstall &install)
{
    // The fields are replaced even while a loop is running; that loop works with the new install
    // from its next read on.
    m_install = install;
    set(m_piHost, std::optional(install.host));
    set(m_piUser, std::optional(install.user));
    set(m_startedAt, std::optional(install.startedAt));
    set(m_knownBoard, install.board);
    // The empty password makes sign-ins use the app's key.
    m_target = SSHInstaller::Target{install.host, install.user, {}, {}};
    // A second loop would read the same log lines twice and advance m_nextLogLine twice.
    if (m_stage == Stage::HubUp || m_loopRunning)
        return;
    startLoop();
}

void SSHInstallMonitor::startLoop()
{
    // As a child of the monitor the token also goes when the monitor does, so everything bound to
    // it ends in both cases. The members are set before runLoop() because a QCoro coroutine runs
    // at once, up to its first suspension.
    auto *token = new QObject(this);
    m_loop = token;
    m_loopRunning = true;
    runLoop(token);
}

void SSHInstallMonitor::stop()
{
    // Deleting the token is how the loop is told to end; nobody waits for it to do so. A later
    // startLoop() makes a new token, so the old coroutine cannot take the new loop's token for its
    // own.
    if (m_loop)
        delete m_loop.data();
    m_loop.clear();
    m_loopRunning = false;
    // The loop's countdown ends with its token, without touching the monitor.
    m_nextCheckAt.reset();
    setSecondsUntilNextCheck(0);
    // A read the loop had under way ended with it.
    if (!m_isActing)
        setChecking(false);
}

void SSHInstallMonitor::checkNow()
{
    // countdown() compares this time again after each tick, so a waiting loop checks within one
    // tick. During a check it changes nothing, because the next countdown() sets its own time.
    m_nextCheckAt = distantPast();
}

void SSHInstallMonitor::startTryAgain()
{
    detached(tryAgain());
}

void SSHInstallMonitor::startForgetKeyAndCheck()
{
    detached(forgetKeyAndCheck());
}

void SSHInstallMonitor::startRetryPairingCode()
{
    detached(retryPairingCode());
}

// The order is the order of trying: the address that last proved to be the right Pi, then the
// saved one, then the local name. Duplicates are dropped, so right after begin() the first two
// count as one.
QStringList SSHInstallMonitor::candidateHosts() const
{
    QStringList hosts;
    const auto add = [&hosts](const std::optional<QString> &host) {
        if (host && !host->isEmpty() && !hosts.contains(*host))
            hosts << *host;
    };
    add(m_piHost);
    if (m_install) {
        add(m_install->host);
        add(m_install->localHostName());
    }
    return hosts;
}

QCoro::Task<> SSHInstallMonitor::runLoop(QPointer<QObject> token)
{
    QPointer<SSHInstallMonitor> self(this);
    try {
        while (self && token) {
            // Before the hub answers each turn checks on the install and the hub; after, it reads
            // the rest of the install log.
            if (self->m_stage == Stage::HubUp)
                co_await self->followWith(token);
            else
                co_await self->checkWith(token);
            // Either can vanish while the turn is suspended: the monitor by destruction, the token
            // by stop().
            if (!self || !token)
                break;
            // Checked after the turn, so the log is read at least once more when the hub has just
            // come up and followsLog() still holds.
            if (self->m_stage == Stage::HubUp && !self->followsLog())
                break;
            const auto interval = self->m_isSignedIn ? self->m_timing.signedInInterval : self->m_timing.signedOutInterval;
            co_await self->countdown(interval, token);
        }
    } catch (...) {
        // Stopped or gone mid-run: the run was aborted and nothing is left to update.
        if (!isCancellation(std::current_exception()))
            qCWarning(lcInstall) << "install watch ended unexpectedly";
    }
    if (self)
        emit self->loopEnded();
}

QCoro::Task<> SSHInstallMonitor::countdown(std::chrono::milliseconds interval, QPointer<QObject> token)
{
    QPointer<SSHInstallMonitor> self(this);
    m_nextCheckAt = now().addMSecs(interval.count());
    // The due time is read afresh on each tick because others change it: checkNow() moves it into
    // the past and stop() clears it, and both end the wait.
    while (self && token && self->m_nextCheckAt && *self->m_nextCheckAt > self->now()) {
        const qint64 left = self->now().msecsTo(*self->m_nextCheckAt);
        // Rounded up, so 2001 ms show as 3 and 1 ms as 1; zero appears only when the check is due.
        self->setSecondsUntilNextCheck(int((left + 999) / 1000));
        co_await sleepFor(self->m_timing.tick, token);
    }
    if (!self)
        co_return;
    setSecondsUntilNextCheck(0);
    m_nextCheckAt.reset();
}

// One turn outside the loop. The monitor itself serves as the token, so stop() does not interrupt
// it.
QCoro::Task<> SSHInstallMonitor::check()
{
    if (m_stage == Stage::HubUp)
        co_await followWith(this);
    else
        co_await checkWith(this);
}

QCoro::Task<> SSHInstallMonitor::checkWith(QPointer<QObject> token)
{
    QPointer<SSHInstallMonitor> self(this);
    setChecking(true);
    if (!m_install) {
        setChecking(false);
        co_return;
    }
    std::optional<RemoteStatusReport::Report> report = co_await readStatus(token, true);
    if (!self)
        co_return;
    // The loop was stopped but the monitor lives on: the missing report says nothing about the Pi
    // and must not count as a failure.
    if (!token) {
        setChecking(false);
        co_return;
    }
    if (report) {
        co_await absorbLog(std::move(*report), token);
        if (self)
            self->setChecking(false);
        co_return;
    }
    // One round counts once, however many hosts were tried, and noteVerified() sets the count back
    // to zero. Two failed rounds leave the screen as it is; the third shows the general text,
    // unless a more exact problem is already shown.
    ++m_consecutiveFailures;
    if (m_consecutiveFailures >= 3) {
        set(m_isSignedIn, false);
        if (!m_signInProblem && !m_identityProblem && m_install) {
            set(m_signInProblem,
                std::optional(QStringLiteral("Corvel can't reach ") + m_install->host
                              + QStringLiteral(" at the moment, so it can't read the install log. That happens while the "
                                               "Pi restarts its networking mid-install, and it usually clears by itself "
                                               "within a minute or two.")
                              + kNothingStuck));
        }
    }
    // The hub may answer on its own port even when the sign-in fails, so a lost log does not hide
    // a finished install.
    co_await probeAllHosts(token);
    if (self)
        self->setChecking(false);
}

QCoro::Task<> SSHInstallMonitor::followWith(QPointer<QObject> token)
{
    QPointer<SSHInstallMonitor> self(this);
    setChecking(true);
    // The hub is up and can be claimed: a Pi that can't be read now only leaves the log where
    // it stopped, so nothing is said about it.
    const std::optional<RemoteStatusReport::Report> report = co_await readStatus(token, false);
    if (!self)
        co_return;
    if (report && token) {
        // The log goes first, so that lines which finish the install or name its error are known
        // before watchUnit() judges the unit.
        takeLog(*report);
        watchUnit(RemoteStatusReport::string(QStringLiteral("unit"), report->fields));
    }
    setChecking(false);
}

// Tries the candidates in order and returns the first report that carries this install's token.
// Failed sign-ins and other machines are skipped, with a note for the screen only when
// noteProblems is set. An empty result means that no host qualified or that the monitor or token
// went away.
QCoro::Task<std::optional<RemoteStatusReport::Report>> SSHInstallMonitor::readStatus(QPointer<QObject> token,
                                                                                     bool noteProblems)
{
    QPointer<SSHInstallMonitor> self(this);
    if (!m_install)
        co_return std::nullopt;
    const QString installID = m_install->installID;
    const QString user = m_install->user;
    const QStringList hosts = candidateHosts(); // a named list: the loop suspends
    for (const QString &host : hosts) {
        if (!self || !token)
            co_return std::nullopt;
        SSHInstaller::Target target{host, user, {}, {}};
        // m_nextLogLine tells the script where the previous reading left off.
        QCoro::Task<SSHInstaller::RunResult> running =
            self->m_services.shell->run(target, statusScript(self->m_nextLogLine), self->m_timing.statusTimeout, token);
        const SSHInstaller::RunResult run = co_await std::move(running);
        if (!self || !token)
            co_return std::nullopt;
        if (run.status != 0) {
            if (noteProblems)
                self->noteFailedSignIn(run.output, host);
            continue;
        }
        RemoteStatusReport::Report report = RemoteStatusReport::parse(run.output, kMarker);
        const std::optional<QString> id = RemoteStatusReport::string(QStringLiteral("id"), report.fields);
        // A report without a token is treated like one with a foreign token: its log must not
        // reach m_progress.
        if (!id || *id != installID) {
            if (noteProblems) {
                self->set(self->m_identityProblem,
                          std::optional(host
                                        + QStringLiteral(" is answering, but it isn't the machine this install was started "
                                                         "on — it doesn't carry the token Corvel wrote there. Most likely "
                                                         "the address has moved to a different device since, which home "
                                                         "routers do on their own.\n\nThe install itself is unaffected: "
                                                         "it is running on the Pi, wherever that now is, and the hub turns "
                                                         "up under \"Found on your network\" when it finishes.")));
            }
            continue;
        }
        // Also wipes the notes that earlier hosts left in this same round: if the first address
        // belongs to another device and the second is the Pi, no problem remains on the screen.
        self->noteVerified(target, report);
        co_return report;
    }
    co_return std::nullopt;
}

void SSHInstallMonitor::noteVerified(const SSHInstaller::Target &target, const RemoteStatusReport::Report &report)
{
    set(m_identityProblem, std::optional<QString>());
    set(m_signInProblem, std::optional<QString>());
    set(m_hostKeyChanged, false);
    m_consecutiveFailures = 0;
    set(m_isSignedIn, true);
    set(m_piHost, std::optional(target.host));
    // tryAgain() uses this target, so a restart goes to the address that was verified last.
    m_target = target;
    // A report without a hub ID keeps the one learned earlier.
    if (const auto hubID = RemoteStatusReport::hubID(report.fields))
        m_verifiedHubID = hubID;
}

// Reading on after the hub is up stops at the first of three things: the log finished, it showed
// an error, or the period that probeHub() started has run out.
bool SSHInstallMonitor::followsLog() const
{
    return m_stage == Stage::HubUp && !m_progress.isFinished() && !m_progress.errorText() && m_followUntil
        && now() < *m_followUntil;
}

void SSHInstallMonitor::noteFailedSignIn(const QString &output, const QString &host)
{
    if (SSHInstaller::hostKeyChanged(output)) {
        // Collected across rounds for forgetKeyAndCheck(), which resets only these hosts.
        if (!m_changedKeyHosts.contains(host))
            m_changedKeyHosts << host;
        set(m_hostKeyChanged, true);
        set(m_signInProblem, std::optional(SSHInstaller::changedHostKeyMessage({host}, false)));
        set(m_isSignedIn, false);
        return;
    }
    // A clear refusal is reported at the first failure, unlike an unreachable Pi, which
    // checkWith() reports only after three rounds.
    const QString lower = output.toLower();
    if (lower.contains(QLatin1String("permission denied")) || lower.contains(QLatin1String("no supported authentication"))
        || lower.contains(QLatin1String("too many authentication failures"))) {
        set(m_isSignedIn, false);
        const QString account = m_install ? m_install->user : QStringLiteral("that account");
        set(m_signInProblem,
            std::optional(host + QStringLiteral(" is there, but it won't let Corvel in as “") + account
                          + QStringLiteral("” any more, so the install log can't be read. The key Corvel left on it "
                                           "during the sign-in has been removed or replaced since.")
                          + kNothingStuck));
    }
    // Any other failure (time-out, no route, no ssh) only counts towards the unreachable text.
}

QCoro::Task<> SSHInstallMonitor::absorbLog(RemoteStatusReport::Report report, QPointer<QObject> token)
{
    QPointer<SSHInstallMonitor> self(this);
    takeLog(report);
    const std::optional<QString> unit = RemoteStatusReport::string(QStringLiteral("unit"), report.fields);
    // Only the presence of the field counts: it says that the hub answers on the Pi itself.
    const bool hubOnPi = RemoteStatusReport::string(QStringLiteral("hub"), report.fields).has_value();
    // The install is still at work and the hub not up yet, which is expected: earlier notes about
    // a missing hub are withdrawn and only the unit is watched. Otherwise the hub should be
    // reachable, so it is asked from this computer.
    if (!hubOnPi && !m_progress.isFinished()) {
        m_hubUnreachableSince.reset();
        set(m_isWaitingForTheHubToComeBack, false);
        set(m_hubUnreachableNote, std::optional<QString>());
        watchUnit(unit);
    } else {
        bool up = false;
        if (m_piHost) {
            up = co_await probeHub(*m_piHost, token);
            if (!self)
                co_return;
        }
        // probeHub() has already set the stage to HubUp; going on would set it back to Installing
        // or Failed.
        if (up)
            co_return;
        noteHubDown(hubOnPi);
    }
    setStage(m_progress.errorText() ? Stage::Failed : Stage::Installing);
}

void SSHInstallMonitor::takeLog(const RemoteStatusReport::Report &report)
{
    QStringList batch;
    for (const QString &line : std::as_const(report.lines)) {
        // A header starts a new run of the installer. For the lines a, header, b, line a still
        // goes to the old run, the progress restarts if this is not the first header, and then
        // header and b are read into the new run. The count outlives the call, so a header in a
        // later reading restarts the progress too.
        if (line.startsWith(kRunHeader)) {
            m_progress.ingest(batch);
            batch.clear();
            ++m_installRuns;
            if (m_installRuns > 1)
                m_progress.restart(InstallStep::sshSteps());
        }
        batch << line;
    }
    m_progress.ingest(batch);

    // With 120 lines reported, the next reading starts at 121. The clamp turns a negative total
    // into 0 and leaves room for the + 1 within an int. Without a total, the position moves on by
    // the lines received.
    if (const auto total = RemoteStatusReport::integer(QStringLiteral("lines"), report.fields))
        m_nextLogLine = int(std::clamp<qint64>(*total, 0, std::numeric_limits<int>::max() - 1)) + 1;
    else
        m_nextLogLine += int(report.lines.size());

    // A code that is already shown is not replaced by one from the log.
    if (!m_pairingCode)
        set(m_pairingCode, m_progress.pairingCode());

    const std::optional<QString> unit = RemoteStatusReport::string(QStringLiteral("unit"), report.fields);
    // Checked after the lines were read, so an error the log explains itself is kept and this text
    // fills in only when there is none.
    if (!m_progress.errorText() && unit == QLatin1String("failed"))
        m_progress.fail(kStoppedWithoutReason);
}

void SSHInstallMonitor::watchUnit(const std::optional<QString> &unit)
{
    static const QStringList alive{QStringLiteral("activating"), QStringLiteral("active"), QStringLiteral("reloading")};
    // A report without a unit state counts as dead, like any state outside the list.
    if (unit && alive.contains(*unit)) {
        m_consecutiveDeadPolls = 0;
        return;
    }
    // A unit that has stopped is normal once the log has its end or its error.
    if (m_progress.isFinished() || m_progress.errorText()) {
        m_consecutiveDeadPolls = 0;
        return;
    }
    // One dead reading is not enough, since the next may still bring the lines that finish the log
    // and set the count back. Only a second one in a row, with the log still open, marks the
    // install as failed.
    ++m_consecutiveDeadPolls;
    if (m_consecutiveDeadPolls >= 2)
        m_progress.fail(kStoppedBeforeFinish);
}

// Once the Pi's own report has given the hub's ID, that ID alone decides, claimed or not. Until
// then a claimed hub is turned down, so that another hub at the same address is not taken for the
// new one.
bool SSHInstallMonitor::isThisInstallsHub(const HubInfo &info) const
{
    if (m_verifiedHubID)
        return info.hubId == *m_verifiedHubID;
    return !info.claimed;
}

// Asks the hub at one host who it is and, if it belongs to this install, records it and moves to
// HubUp. False covers no answer, a foreign hub and a stopped check alike.
QCoro::Task<bool> SSHInstallMonitor::probeHub(QString host, QPointer<QObject> token)
{
    QPointer<SSHInstallMonitor> self(this);
    if (host.isEmpty() || !token)
        co_return false;
    QCoro::Task<std::optional<HubInfo>> asking =
        InstalledHub::identityAt(host, m_timing.hubPort, m_timing.probeTimeoutSeconds, token);
    const std::optional<HubInfo> info = co_await std::move(asking);
    if (!self || !info)
        co_return false;
    if (!self->isThisInstallsHub(*info)) {
        qCDebug(lcInstall) << "a hub that is not this install's answers at" << host;
        co_return false;
    }
    const bool claimed = info->claimed;
    self->set(self->m_hubInfo, info);
    self->set(self->m_hubHost, std::optional(host));
    self->m_hubUnreachableSince.reset();
    self->set(self->m_isWaitingForTheHubToComeBack, false);
    self->set(self->m_hubUnreachableNote, std::optional<QString>());
    // Set at the first success only, so later probes do not prolong the time the log is followed.
    if (!self->m_followUntil)
        self->m_followUntil = self->now().addMSecs(self->m_timing.followAfterHubUp.count());
    // Set after the hub's details, so a slot that runs on stageChanged() finds them filled in.
    self->setStage(Stage::HubUp);
    // The pairing code is needed only to claim the hub.
    if (!claimed)
        co_await self->readPairingCode(token);
    co_return true;
}

QCoro::Task<> SSHInstallMonitor::probeAllHosts(QPointer<QObject> token)
{
    QPointer<SSHInstallMonitor> self(this);
    const QStringList hosts = candidateHosts(); // a named list: the loop suspends
    for (const QString &host : hosts) {
        if (!self || !token)
            co_return;
        // The result needs no return value: a successful probe has set the stage itself.
        const bool up = co_await self->probeHub(host, token);
        if (up)
            co_return;
    }
}

void SSHInstallMonitor::noteHubDown(bool answersOnPi)
{
    // Keeps the time of the first failed probe, so the grace period runs from there and does not
    // start over at each check.
    if (!m_hubUnreachableSince)
        m_hubUnreachableSince = now();
    // An answer on the Pi rules out a restart as the cause, so the network note appears without
    // waiting for the grace period.
    if (answersOnPi) {
        set(m_isWaitingForTheHubToComeBack, false);
        set(m_hubUnreachableNote, std::optional(kHubOnPiOnly));
        return;
    }
    // With a grace period of 90 s, a hub missing for 89 s is still shown as restarting, and at 90
    // s the note appears that it stays down.
    if (m_hubUnreachableSince->msecsTo(now()) < m_timing.hubGrace.count()) {
        set(m_isWaitingForTheHubToComeBack, true);
        set(m_hubUnreachableNote, std::optional<QString>());
    } else {
        set(m_isWaitingForTheHubToComeBack, false);
        set(m_hubUnreachableNote, std::optional(kHubStaysDown));
    }
}

QCoro::Task<> SSHInstallMonitor::tryAgain()
{
    QPointer<SSHInstallMonitor> self(this);
    // Needs a target from begin(), and allows one action at a time: a second press while one is
    // running does nothing.
    if (!m_target || m_isActing)
        co_return;
    set(m_actionProblem, std::optional<QString>());
    // A read under way would report the stopped install after the restart: it goes, and the
    // watch starts again once the restart has run.
    const bool watching = m_loopRunning;
    if (watching)
        stop();
    setActing(true);
    setChecking(true);
    // Bound to the monitor and not to the loop's token, which stop() has just deleted.
    QCoro::Task<SSHInstaller::RelaunchOutcome> running = m_services.relaunch(*m_target, this);
    const SSHInstaller::RelaunchOutcome outcome = co_await std::move(running);
    if (!self)
        co_return;
    setActing(false);
    setChecking(false);
    if (outcome.launched) {
        // Clears the old run's error and dead readings; otherwise followsLog() and the stage would
        // go on reflecting the stopped install.
        m_progress.restart(InstallStep::sshSteps());
        m_consecutiveDeadPolls = 0;
        setStage(Stage::Installing);
    } else {
        set(m_hostKeyChanged, outcome.hostKeyChanged);
        set(m_actionProblem, outcome.problem);
    }
    // A new loop starts with a check. If none is needed, the time is set to the past so that a
    // loop which is waiting checks soon.
    if (watching && !m_loopRunning && m_stage != Stage::HubUp)
        startLoop(); // checks at once
    else
        m_nextCheckAt = distantPast();
}

QCoro::Task<> SSHInstallMonitor::forgetKeyAndCheck()
{
    QPointer<SSHInstallMonitor> self(this);
    // Only what ssh refused: a candidate whose key never changed keeps its recorded key.
    const QStringList hosts = m_changedKeyHosts;
    QCoro::Task<void> forgetting = m_services.forgetHostKeys(hosts);
    co_await std::move(forgetting);
    if (!self)
        co_return;
    // Only the hosts handled here are removed: others may have been added while the keys were
    // being forgotten.
    for (const QString &host : hosts)
        m_changedKeyHosts.removeAll(host);
    set(m_hostKeyChanged, false);
    set(m_signInProblem, std::optional<QString>());
    m_nextCheckAt = distantPast();
}

QCoro::Task<> SSHInstallMonitor::retryPairingCode()
{
    QPointer<SSHInstallMonitor> self(this);
    if (m_isActing)
        co_return;
    // With the hub up, the loop reads this same code or the rest of the log: it pauses while this
    // read runs, and reads on afterwards while the log has more to say.
    const bool watching = m_loopRunning && m_stage == Stage::HubUp;
    if (watching)
        stop();
    setActing(true);
    setChecking(true);
    // The monitor is the token here, because the loop's own may have been deleted above.
    co_await readPairingCode(this);
    if (!self)
        co_return;
    setActing(false);
    setChecking(false);
    // Asked again after the read, since the time for following the log may have run out meanwhile.
    if (watching && !m_loopRunning && followsLog())
        startLoop();
}

QCoro::Task<> SSHInstallMonitor::readPairingCode(QPointer<QObject> token)
{
    QPointer<SSHInstallMonitor> self(this);
    // The address where the hub answered is preferred, then the one signed in to, then the saved
    // one.
    const QString host =
        InstalledHub::firstHost({m_hubHost, m_piHost, m_install ? std::optional(m_install->host) : std::nullopt});
    const std::optional<QString> user = m_piUser ? m_piUser : (m_install ? std::optional(m_install->user) : std::nullopt);
    // Passes on the ID of the hub that answered, when one has, as the hub the code is expected to
    // belong to.
    const std::optional<QString> expected = m_hubInfo ? std::optional(m_hubInfo->hubId) : std::nullopt;
    QCoro::Task<PairingCodeReader::Outcome> reading = m_services.readPairingCode(host, user, expected, token);
    const PairingCodeReader::Outcome outcome = co_await std::move(reading);
    if (!self)
        co_return;
    // What is shown and the log's code are looked up after the read, so a code that arrived during
    // it is taken into account.
    const InstalledHub::PairingCodeShown shown =
        InstalledHub::afterRead(outcome, {m_pairingCode, m_pairingCodeProblem}, m_progress.pairingCode());
    set(m_pairingCode, shown.code);
    set(m_pairingCodeProblem, shown.problem);
}

void SSHInstallMonitor::setStage(Stage stage)
{
    if (m_stage == stage)
        return;
    // Stored before the signal, so slots read the new value. The setters below do the same and
    // stay silent when nothing changed.
    m_stage = stage;
    emit stageChanged();
}

void SSHInstallMonitor::setChecking(bool checking)
{
    if (m_isChecking == checking)
        return;
    m_isChecking = checking;
    emit checkingChanged();
}

void SSHInstallMonitor::setActing(bool acting)
{
    if (m_isActing == acting)
        return;
    m_isActing = acting;
    // Shares its signal with setChecking(), so one slot can follow both flags.
    emit checkingChanged();
}

void SSHInstallMonitor::setSecondsUntilNextCheck(int seconds)
{
    // countdown() calls this at every tick; the comparison keeps ticks within the same second from
    // emitting.
    if (m_secondsUntilNextCheck == seconds)
        return;
    m_secondsUntilNextCheck = seconds;
    emit countdownChanged();
}
