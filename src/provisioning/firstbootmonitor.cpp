#include "provisioning/firstbootmonitor.h"

#include "install/installedhub.h"
#include "install/knownpis.h"
#include "install/remoteshell.h"
#include "platform/cancellation.h"
#include "platform/sleepfor.h"
#include "provisioning/picandidatefinder.h"

#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using SSHInstaller::Target;

namespace {

const QString kRerunScript = u"sudo -n rm -f /var/lib/vantory/installed 2>/dev/null || rm -f /var/lib/vantory/installed 2>/dev/null\n"
                             "sudo -n systemctl restart vantory-install.service 2>&1 || systemctl restart vantory-install.service 2>&1\n"_s;
const QString kRebootScript = u"sudo -n reboot 2>&1 || sudo -n systemctl reboot 2>&1\n"_s;

// Ends the calling coroutine chain when its context is gone: the loop was stopped, or the
// monitor (which owns the loop's context) was destroyed. Checked before `this` is touched
// after every suspension.
void ensureLive(const QPointer<QObject> &context)
{
    if (!context)
        throw OperationCancelled{};
}

QDateTime distantPast()
{
    return QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
}

} // namespace

FirstBootMonitor::Finder FirstBootMonitor::Finder::of(PiCandidateFinder *finder)
{
    const QPointer<PiCandidateFinder> weak(finder);
    Finder view;
    view.alive = [weak] { return !weak.isNull(); };
    view.candidates = [weak] { return weak ? weak->candidates() : QList<PiCandidate>{}; };
    view.isSearching = [weak] { return weak && weak->isSearching(); };
    view.start = [weak] {
        if (weak)
            weak->start();
    };
    view.startSweep = [weak] {
        if (weak)
            weak->startSweep();
    };
    return view;
}

FirstBootMonitor::Clock FirstBootMonitor::Clock::system()
{
    return Clock{[] { return QDateTime::currentDateTimeUtc(); }, sleepFor};
}

FirstBootMonitor::FirstBootMonitor(QObject *parent)
    : FirstBootMonitor(SSHSession::system(), Timing{}, Clock::system(), appPairingReader(), parent)
{
}

FirstBootMonitor::FirstBootMonitor(RemoteShell &shell, Timing timing, Clock clock, PairingReader pairingReader,
                                   QObject *parent)
    : QObject(parent), m_shell(shell), m_timing(timing), m_clock(std::move(clock)),
      m_readPairingCode(std::move(pairingReader)), m_progress(firstBootSteps())
{
}

FirstBootMonitor::~FirstBootMonitor()
{
    // The loop's runs and requests end here, while the monitor is still whole; the loop's
    // coroutine finds its context gone and touches nothing of the monitor.
    delete std::exchange(m_loop, nullptr);
}

void FirstBootMonitor::setHubHints(const QStringList &hosts)
{
    set(m_hubHints, distinctHosts(hosts), &FirstBootMonitor::hubHintsChanged);
}

void FirstBootMonitor::setClaimedHubs(const QList<KnownHub> &hubs)
{
    m_claimedHosts.clear();
    m_claimedHubIDs.clear();
    for (const KnownHub &hub : hubs) {
        if (!hub.host.isEmpty())
            m_claimedHosts.insert(hub.host);
        if (!hub.hubID.isEmpty())
            m_claimedHubIDs.insert(hub.hubID);
    }
}

// ---- Entry points

void FirstBootMonitor::watch(const SDPreparedCard &card, PiCandidateFinder *finder)
{
    watch(card, Finder::of(finder));
}

void FirstBootMonitor::watch(const SDPreparedCard &card, Finder finder)
{
    m_finder = std::move(finder);
    m_card = card;
    if (m_stage == Stage::CardIn || m_stage == Stage::HubUp || m_loop || m_loopEndedAtHub)
        return;
    if (m_finder.alive && m_finder.alive())
        m_finder.start();
    startLoop();
}

void FirstBootMonitor::beginLooking()
{
    if (m_stage != Stage::CardIn)
        return;
    setStage(Stage::LookingForPi);
    set(m_waitingSince, std::optional(m_clock.now()), &FirstBootMonitor::waitingSinceChanged);
    // The hubs already on the network when the card's Pi cannot have booted yet are not its hub.
    m_hubIDsBeforeLooking = QSet<QString>(m_announcedHubIDs.cbegin(), m_announcedHubIDs.cend());
    if (m_finder.alive && m_finder.alive()) {
        for (const PiCandidate &candidate : m_finder.candidates()) {
            if (candidate.hub)
                m_hubIDsBeforeLooking.insert(candidate.hub->hubID);
        }
        m_finder.start();
    }
    startLoop();
}

void FirstBootMonitor::stop()
{
    if (!m_loop)
        return;
    delete std::exchange(m_loop, nullptr);
    m_nextCheckAt.reset();
    setSeconds(0);
    setLoopChecking(false);
    emit watchEnded();
}

void FirstBootMonitor::startLoop()
{
    if (m_loop || m_loopEndedAtHub)
        return;
    m_loop = new QObject(this);
    runChecks(m_loop);
}

std::chrono::milliseconds FirstBootMonitor::checkInterval() const
{
    switch (m_stage) {
    case Stage::Installing:
    case Stage::Failed:
        return m_target ? m_timing.signedInInterval : m_timing.notSignedInInterval;
    case Stage::LookingForPi:
    case Stage::CardIn:
    case Stage::HubUp:
        break;
    }
    if (m_waitingSince && m_waitingSince->msecsTo(m_clock.now()) > m_timing.longLookAfter.count())
        return m_timing.lookingLongInterval;
    return m_timing.lookingInterval;
}

// ---- The loop
//
// Every awaited task is made first and then awaited by name: GCC 12 mishandles temporaries made
// inside a co_await expression.

QCoro::Task<> FirstBootMonitor::runChecks(Loop loop)
{
    try {
        for (;;) {
            ensureLive(loop);
            QCoro::Task<> checking = check(loop);
            co_await std::move(checking);
            ensureLive(loop);
            if (m_stage == Stage::HubUp)
                break;
            QCoro::Task<> waiting = waitForNextCheck(loop, checkInterval());
            co_await std::move(waiting);
        }
        m_loopEndedAtHub = true;
        delete std::exchange(m_loop, nullptr);
        emit watchEnded();
    } catch (const OperationCancelled &) {
        // stop() or the monitor's end: whoever ended the loop has tidied up.
    }
}

QCoro::Task<> FirstBootMonitor::check(Loop loop)
{
    setLoopChecking(true);
    if (!m_target) {
        const int slate = m_slate;
        QCoro::Task<> finding = findPi(loop);
        co_await std::move(finding);
        ensureLive(loop);
        // The check that found the Pi polls it once more at once, for the lines logged meanwhile;
        // not when its first reply already brought the hub up. After a forget the fresh pass the
        // user asked for comes first.
        const bool fresh = slateIs(slate);
        if (fresh && m_target && m_stage != Stage::HubUp) {
            QCoro::Task<> polling = poll(loop, *m_target);
            co_await std::move(polling);
        } else if (fresh && !m_target) {
            QCoro::Task<> probing = probeHubHints(loop);
            co_await std::move(probing);
        }
    } else {
        QCoro::Task<> polling = poll(loop, *m_target);
        co_await std::move(polling);
    }
    ensureLive(loop);
    setLoopChecking(false);
}

QCoro::Task<> FirstBootMonitor::waitForNextCheck(Loop loop, std::chrono::milliseconds interval)
{
    // An action asked for a fresh check while this one ran: no wait.
    if (std::exchange(m_checkRequested, false)) {
        m_nextCheckAt.reset();
        co_return;
    }
    m_nextCheckAt = m_clock.now().addMSecs(interval.count());
    for (;;) {
        ensureLive(loop);
        const QDateTime now = m_clock.now();
        if (!m_nextCheckAt || *m_nextCheckAt <= now)
            break;
        const qint64 left = now.msecsTo(*m_nextCheckAt);
        setSeconds(int((left + 999) / 1000));
        QCoro::Task<> sleeping = m_clock.sleep(m_timing.tick, loop);
        co_await std::move(sleeping);
    }
    m_checkRequested = false;
    setSeconds(0);
    m_nextCheckAt.reset();
}

void FirstBootMonitor::requestCheck()
{
    m_nextCheckAt = distantPast();
    m_checkRequested = true;
}

// ---- Looking for the Pi

QCoro::Task<> FirstBootMonitor::waitForSweep(Loop loop, int slate)
{
    QCoro::Task<> settling = m_clock.sleep(m_timing.sweepSettle, loop);
    co_await std::move(settling);
    ensureLive(loop);
    const QDateTime deadline = m_clock.now().addMSecs(m_timing.sweepLimit.count());
    while (slateIs(slate) && m_finder.alive() && m_finder.isSearching() && m_clock.now() < deadline) {
        QCoro::Task<> polling = m_clock.sleep(m_timing.sweepPoll, loop);
        co_await std::move(polling);
        ensureLive(loop);
    }
}

QStringList FirstBootMonitor::candidateHosts() const
{
    QStringList hosts;
    if (m_card) {
        if (const std::optional<QString> mdns = m_card->mdnsHost())
            hosts.append(*mdns);
    }
    // The machines of hubs claimed already come last, so they never push this card's Pi out.
    QStringList claimed;
    if (m_finder.alive && m_finder.alive()) {
        for (const PiCandidate &candidate : m_finder.candidates())
            (isClaimedPi(candidate.host) ? claimed : hosts).append(candidate.host);
    }
    return distinctHosts(hosts + claimed);
}

QStringList FirstBootMonitor::candidateUsers() const
{
    QStringList users;
    const auto add = [&users](const std::optional<QString> &user) {
        if (user && !user->isEmpty() && !users.contains(*user))
            users.append(*user);
    };
    if (m_card)
        add(m_card->userName);
    const QList<KnownPi> known = KnownPis::load();
    if (!known.isEmpty())
        add(known.first().user);
    add(u"pi"_s);
    add(u"ubuntu"_s);
    return users;
}

bool FirstBootMonitor::isFromCard(const QString &host, const Status &status) const
{
    const bool cardHasID = m_card && m_card->installID && !m_card->installID->isEmpty();
    // An earlier set-up's Pi has a first-boot log of its own: only this card's id tells.
    if (isClaimedPi(host) || (status.hubID && m_claimedHubIDs.contains(*status.hubID)))
        return cardHasID && status.cardID == m_card->installID;
    if (!cardHasID)
        return status.hasLog;
    return status.cardID == m_card->installID;
}

bool FirstBootMonitor::isClaimedPi(const QString &host) const
{
    if (m_claimedHosts.contains(host))
        return true;
    if (m_claimedHubIDs.isEmpty() || !m_finder.alive || !m_finder.alive())
        return false;
    for (const PiCandidate &candidate : m_finder.candidates()) {
        if (candidate.host == host && candidate.hub && m_claimedHubIDs.contains(candidate.hub->hubID))
            return true;
    }
    return false;
}

void FirstBootMonitor::noteOtherMachine(const QString &host, const Status &status)
{
    m_otherMachines.insert(host, m_clock.now().addMSecs(m_timing.otherMachineSkip.count()));
    if (status.cardID && !status.cardID->isEmpty() && m_card && m_card->installID && status.cardID != m_card->installID) {
        m_otherCardHosts.insert(host);
        if (status.hubID)
            m_otherCardHubIDs.insert(*status.hubID);
    }
}

bool FirstBootMonitor::looksLikeCardPi(const QString &host) const
{
    if (isClaimedPi(host))
        return false;
    if (m_card && m_card->mdnsHost() == host)
        return true;
    if (!m_finder.alive || !m_finder.alive())
        return false;
    for (const PiCandidate &candidate : m_finder.candidates()) {
        if (candidate.host == host
            && (candidate.evidence.testFlag(PiCandidate::Evidence::raspberryPiHardware)
                || candidate.evidence.testFlag(PiCandidate::Evidence::debianBanner)))
            return true;
    }
    return false;
}

QCoro::Task<> FirstBootMonitor::findPi(Loop loop)
{
    if (!m_finder.alive || !m_finder.alive())
        co_return;
    // A forget ends the wait for the sweep and drops what this pass found until then: the pass
    // it asks for looks at the machines already known at once.
    const int slate = m_slate;
    if (!std::exchange(m_skipNextSweep, false)) {
        if (!m_finder.isSearching())
            m_finder.startSweep();
        QCoro::Task<> sweeping = waitForSweep(loop, slate);
        co_await std::move(sweeping);
        if (!slateIs(slate))
            co_return;
    }

    QStringList changedHosts;
    std::optional<QString> problem;
    for (const QString &host : candidateHosts()) {
        const auto skipUntil = m_otherMachines.constFind(host);
        if (skipUntil != m_otherMachines.cend() && *skipUntil > m_clock.now())
            continue;
        // A finder's or a card's name that could carry an option or a user is never used.
        if (!SSHInstaller::isValidHost(host))
            continue;
        for (const QString &user : candidateUsers()) {
            ensureLive(loop);
            if (!slateIs(slate))
                co_return;
            const QString pair = user + u'@' + host;
            if (m_refusedPairs.contains(pair))
                continue;
            const Target target{host, user, {}, {}};
            QCoro::Task<SSHInstaller::RunResult> running =
                m_shell.run(target, statusScript(m_nextLogLine), m_timing.statusTimeout, loop);
            const SSHInstaller::RunResult result = co_await std::move(running);
            ensureLive(loop);
            if (!slateIs(slate))
                co_return;
            if (SSHInstaller::hostKeyChanged(result.output)) {
                if (!changedHosts.contains(host))
                    changedHosts.append(host);
                break;
            }
            if (result.status != 0) {
                if (signInFailure(result.output)) {
                    m_refusedPairs.insert(pair);
                    if (!problem && looksLikeCardPi(host))
                        problem = cannotSignInText(host);
                }
                continue;
            }
            const Status status = parseStatus(result.output);
            if (isFromCard(host, status)) {
                adopt(target);
                QCoro::Task<> judging = judgeOutcome(loop, status);
                co_await std::move(judging);
                co_return;
            }
            noteOtherMachine(host, status);
            break;
        }
    }
    if (!changedHosts.isEmpty())
        noteChangedHosts(changedHosts);
    else if (problem)
        setSignInProblem(problem);
}

void FirstBootMonitor::adopt(const Target &target)
{
    const bool wasSignedIn = m_target.has_value();
    m_target = Target{target.host, target.user, {}, {}};
    if (!wasSignedIn)
        emit isSignedInChanged();
    set(m_piHost, std::optional(target.host), &FirstBootMonitor::piHostChanged);
    set(m_piUser, std::optional(target.user), &FirstBootMonitor::piUserChanged);
    setSignInProblem(std::nullopt);
    setHostKeyChanged(false);
    m_consecutiveFailures = 0;
    if (m_stage == Stage::LookingForPi)
        setStage(Stage::Installing);
    KnownPis::remember(target.host, target.user, m_card ? m_card->hostName : std::nullopt, true);
}

void FirstBootMonitor::dropTarget()
{
    if (!m_target)
        return;
    m_target.reset();
    emit isSignedInChanged();
}

void FirstBootMonitor::noteChangedHosts(const QStringList &hosts)
{
    m_changedHostKeys = SSHInstaller::ChangedHostKeys{hosts};
    setHostKeyChanged(true);
    setSignInProblem(SSHInstaller::changedHostKeyMessage(hosts, false));
}

// ---- Following the install

QCoro::Task<> FirstBootMonitor::poll(Loop loop, Target target)
{
    const int restarts = m_restarts;
    const int slate = m_slate;
    QCoro::Task<SSHInstaller::RunResult> running =
        m_shell.run(target, statusScript(m_nextLogLine), m_timing.statusTimeout, loop);
    const SSHInstaller::RunResult result = co_await std::move(running);
    ensureLive(loop);
    // The install or the Pi was started again while this status was read: what it reports (a
    // "failed", say) is of the old run. The restart asks for a fresh check, which reads the same
    // lines again. So does a forget: a refusal read before it is of the old key.
    if (restarts != m_restarts || !slateIs(slate))
        co_return;
    if (result.status != 0) {
        ++m_consecutiveFailures;
        if (SSHInstaller::hostKeyChanged(result.output)) {
            noteChangedHosts({target.host});
            dropTarget();
        } else if (m_consecutiveFailures >= 3) {
            dropTarget();
        }
        co_return;
    }
    const Status status = parseStatus(result.output);
    if (!isFromCard(target.host, status)) {
        // The address now leads to another machine (a router moved it): what it reports is not
        // this card's install. Look for the Pi again.
        noteOtherMachine(target.host, status);
        dropTarget();
        co_return;
    }
    m_consecutiveFailures = 0;
    QCoro::Task<> judging = judgeOutcome(loop, status);
    co_await std::move(judging);
}

void FirstBootMonitor::feedLog(const QStringList &lines)
{
    QStringList batch;
    for (const QString &line : lines) {
        if (line.startsWith(kRunHeader)) {
            if (!batch.isEmpty())
                m_progress.ingest(batch);
            batch.clear();
            if (++m_installRuns > 1)
                m_progress.restart(firstBootSteps());
        }
        batch.append(line);
    }
    if (!batch.isEmpty())
        m_progress.ingest(batch);
}

QCoro::Task<> FirstBootMonitor::judgeOutcome(Loop loop, Status status)
{
    const int restarts = m_restarts;
    feedLog(status.logLines);
    if (status.logTotal) {
        const qint64 next = std::clamp<qint64>(*status.logTotal, 0, std::numeric_limits<int>::max() - 1) + 1;
        m_nextLogLine = int(next);
    } else {
        m_nextLogLine = int(std::min<qint64>(qint64(m_nextLogLine) + status.logLines.size(), std::numeric_limits<int>::max()));
    }
    if (!m_pairingCode)
        setPairingCode(m_progress.pairingCode());
    if (!m_progress.errorText() && status.unitState == u"failed"_s)
        m_progress.fail(serviceFailedText());
    if (status.hubID)
        m_reportedHubID = status.hubID;

    const bool hubDue = status.hubAnswers || m_progress.isFinished();
    if ((hubDue || status.installed) && m_piHost) {
        QCoro::Task<bool> probing = probeHub(loop, *m_piHost);
        const bool up = co_await std::move(probing);
        ensureLive(loop);
        if (up)
            co_return;
        // The install or the Pi was started again while the hub was probed: `status` tells of the
        // old run.
        if (restarts != m_restarts)
            co_return;
    }
    if (hubDue) {
        const QDateTime now = m_clock.now();
        if (!m_hubUnreachableSince)
            m_hubUnreachableSince = now;
        if (status.hubAnswers) {
            setWaitingForHub(false);
            setHubUnreachableNote(differentNetworksText());
        } else if (m_hubUnreachableSince->msecsTo(now) < m_timing.hubGrace.count()) {
            setWaitingForHub(true);
            setHubUnreachableNote(std::nullopt);
        } else {
            setWaitingForHub(false);
            setHubUnreachableNote(notEvenOnPiText());
        }
    } else {
        m_hubUnreachableSince.reset();
        setWaitingForHub(false);
        setHubUnreachableNote(std::nullopt);
        if (status.installed && !m_progress.errorText())
            m_progress.fail(recordedFinishedText());
    }
    setStage(m_progress.errorText() ? Stage::Failed : Stage::Installing);
}

// ---- The hub

bool FirstBootMonitor::isThisCardsHub(const HubInfo &info) const
{
    if (m_reportedHubID)
        return info.hubId == *m_reportedHubID;
    return !info.claimed && !m_hubIDsBeforeLooking.contains(info.hubId) && !m_otherCardHubIDs.contains(info.hubId);
}

QCoro::Task<bool> FirstBootMonitor::probeHub(Loop loop, QString host)
{
    if (host.isEmpty())
        co_return false;
    QCoro::Task<std::optional<HubInfo>> asking =
        InstalledHub::identityAt(host, m_timing.hubPort, m_timing.hubProbeTimeout, loop);
    const std::optional<HubInfo> info = co_await std::move(asking);
    ensureLive(loop);
    if (!info || !isThisCardsHub(*info))
        co_return false;
    set(m_hubInfo, info, &FirstBootMonitor::hubInfoChanged);
    set(m_hubHost, std::optional(host), &FirstBootMonitor::hubHostChanged);
    m_hubUnreachableSince.reset();
    setWaitingForHub(false);
    setHubUnreachableNote(std::nullopt);
    setStage(Stage::HubUp);
    if (!info->claimed) {
        QCoro::Task<> reading = readPairingCode(loop);
        co_await std::move(reading);
    }
    co_return true;
}

QCoro::Task<> FirstBootMonitor::probeHubHints(Loop loop)
{
    QStringList hosts = m_hubHints;
    if (m_finder.alive && m_finder.alive()) {
        for (const PiCandidate &candidate : m_finder.candidates()) {
            if (candidate.hub)
                hosts.append(candidate.host);
        }
    }
    for (const QString &host : distinctHosts(hosts)) {
        ensureLive(loop);
        // The hub of a machine that booted from another card is that card's.
        if (m_otherCardHosts.contains(host))
            continue;
        QCoro::Task<bool> probing = probeHub(loop, host);
        if (co_await std::move(probing))
            break;
        ensureLive(loop);
    }
}

QCoro::Task<> FirstBootMonitor::readPairingCode(QPointer<QObject> owner)
{
    const QString host = InstalledHub::firstHost({m_target ? std::optional(m_target->host) : std::nullopt, m_piHost,
                                                  m_hubHost, m_card ? m_card->mdnsHost() : std::nullopt});
    std::optional<QString> user = m_target ? std::optional(m_target->user) : m_piUser;
    if (!user && m_card)
        user = m_card->userName;
    // Only the code of the hub this monitor accepted is taken.
    const std::optional<QString> expected = m_hubInfo ? std::optional(m_hubInfo->hubId) : m_reportedHubID;

    PairingRead read;
    if (m_readPairingCode) {
        QCoro::Task<PairingRead> reading = m_readPairingCode(host, user, expected, owner);
        read = co_await std::move(reading);
        ensureLive(owner);
    }
    // A machine that answered with a changed identity key: the sign-in problem says so once, with
    // the button that forgets the key, and the code help keeps its own sentence.
    if (!read.code && !read.changedHostKeys.isEmpty()) {
        QStringList hosts = m_changedHostKeys.hosts;
        for (const QString &changed : read.changedHostKeys.hosts) {
            if (!hosts.contains(changed))
                hosts.append(changed);
        }
        noteChangedHosts(hosts);
        read.problem.reset();
    }
    const InstalledHub::PairingCodeShown shown =
        InstalledHub::afterRead(read, {m_pairingCode, m_pairingCodeProblem}, m_progress.pairingCode());
    setPairingCode(shown.code);
    setPairingCodeProblem(shown.problem);
}

// ---- Actions

QCoro::Task<> FirstBootMonitor::retryPairingCode()
{
    QPointer<QObject> self(this);
    if (m_isActing)
        co_return;
    // Two reads at once could end in either order, the older answer last.
    if (m_loop && m_stage == Stage::HubUp)
        stop();
    setActing(true);
    QCoro::Task<> reading = readPairingCode(self);
    co_await std::move(reading);
    ensureLive(self);
    setActing(false);
}

void FirstBootMonitor::rerunInstall()
{
    if (!m_target || m_isActing)
        return;
    setActionProblem(std::nullopt);
    runRerun(*m_target);
}

QCoro::Task<> FirstBootMonitor::runRerun(Target target)
{
    QPointer<QObject> self(this);
    try {
        setActing(true);
        QCoro::Task<SSHInstaller::RunResult> running = m_shell.run(target, kRerunScript, std::nullopt, self);
        const SSHInstaller::RunResult result = co_await std::move(running);
        ensureLive(self);
        setActing(false);
        if (result.status != 0) {
            const QString output = result.output.trimmed();
            setActionProblem(output.isEmpty() ? rerunFailedText() : output);
        } else {
            ++m_restarts;
            m_progress.restart(firstBootSteps());
            setStage(Stage::Installing);
        }
        requestCheck();
    } catch (const OperationCancelled &) {
        // The monitor went with its page.
    }
}

QCoro::Task<> FirstBootMonitor::rebootPi(Target target)
{
    QPointer<QObject> self(this);
    if (m_isActing)
        co_return;
    setActing(true);
    // The connection ends with the restart; the result says nothing more.
    QCoro::Task<SSHInstaller::RunResult> running =
        m_shell.run(Target{target.host, target.user, {}, {}}, kRebootScript, std::nullopt, self);
    co_await std::move(running);
    ensureLive(self);
    ++m_restarts;
    setActing(false);
    dropTarget();
    m_consecutiveFailures = 0;
    setStage(Stage::LookingForPi);
    set(m_waitingSince, std::optional(m_clock.now()), &FirstBootMonitor::waitingSinceChanged);
    requestCheck();
}

QCoro::Task<> FirstBootMonitor::forgetChangedHostKeys()
{
    QPointer<QObject> self(this);
    // Only the hosts ssh reported as changed: a candidate whose key still matches keeps it, so
    // a machine that merely took over a Pi's address cannot be trusted by a reset.
    QCoro::Task<> forgetting = SSHInstaller::forgetHostKeys(m_changedHostKeys.hosts);
    co_await std::move(forgetting);
    ensureLive(self);
    ++m_slate;
    m_changedHostKeys = {};
    setHostKeyChanged(false);
    setSignInProblem(std::nullopt);
    m_refusedPairs.clear();
    m_otherMachines.clear();
    m_skipNextSweep = true;
    requestCheck();
    // With the hub up the loop has ended (or reads the code as its last step): the read that met
    // the old key is the one to try again.
    if (m_stage == Stage::HubUp && !m_pairingCode) {
        QCoro::Task<> reading = retryPairingCode();
        co_await std::move(reading);
    }
}

// ---- Texts

QString FirstBootMonitor::cannotSignInText(const QString &host)
{
    return u"Corvel can see "_s + host
        + u" but can't sign in to it, so it can't show you what the install is doing. That happens when the Pi's "
          "account isn't the one the card authorised this computer for — a card that had been used before keeps its "
          "account where the system can't read it, so Corvel has to guess the name.\n\n"
          "Nothing is stuck: the Pi installs the hub on its own, and this screen still notices when it comes up."_s;
}

QString FirstBootMonitor::serviceFailedText()
{
    return u"The Pi's install service stopped without finishing, and didn't say why. The full log is below. It runs "
           "again by itself the next time the Pi restarts."_s;
}

QString FirstBootMonitor::recordedFinishedText()
{
    return u"The Pi recorded the install as finished, but there is no hub answering on it — so something went wrong "
           "that the installer didn't catch. The log below is the whole story. “Try the install again” clears that "
           "record and starts over."_s;
}

QString FirstBootMonitor::notEvenOnPiText()
{
    return u"The install finished, but the hub still isn't answering — not even on the Pi itself. It restarts at the "
           "end of the install and should be back within a minute, so something is keeping it down. The Pi's own log "
           "is below."_s;
}

QString FirstBootMonitor::differentNetworksText()
{
    return u"The hub is running on the Pi and answering there, but this computer can't reach it on port 8420. The Pi "
           "and this computer are probably on different networks — a guest Wi-Fi, or one of them on a VPN."_s;
}

QString FirstBootMonitor::rerunFailedText()
{
    return u"The Pi wouldn't start the install again. It also runs by itself the next time the Pi restarts."_s;
}
