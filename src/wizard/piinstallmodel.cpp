/*
 * Takes the user from finding a Raspberry Pi to a running hub install on it, as a state machine
 * over m_phase. The usual path is Choose, SignIn, Checking, Confirm, Launching, Watching; a
 * refused check leads to Blocked or back to SignIn. The SSH steps are static coroutines that hold
 * the page by a QPointer and test it after an await before they touch the page again. m_preflight
 * carries the check's answer to the confirm texts and to install(), and the pending record carries
 * a launched install to the monitor.
 */
#include "wizard/piinstallmodel.h"

#include "design/links.h"
#include "install/corvelkey.h"
#include "install/knownpis.h"
#include "platform/cancellation.h"
#include "wizard/piinstallwatchmodel.h"
#include "wizard/wizardservices.h"

#include <QLoggingCategory>
#include <QUuid>

Q_LOGGING_CATEGORY(lcPiInstallPage, "corvel.wizard.piinstall")

namespace {

// Runs a page task whose end is of no interest to its caller.
QCoro::Task<> detached(QCoro::Task<> task)
{
    // A QCoro task starts at once and goes on when its Task object is dropped, so callers can
    // ignore the result. Exceptions have to end here because nobody awaits this task.
    try {
        co_await std::move(task);
    } catch (...) {
        // The page went away mid-run: nothing is left to update.
        if (!isCancellation(std::current_exception()))
            qCWarning(lcPiInstallPage) << "install page task failed unexpectedly";
    }
}

} // namespace

PiInstallTexts PiInstallTexts::make()
{
    PiInstallTexts t;
    t.tips = PiInstallRules::searchTips();
    t.searchAgain = QStringLiteral("Search again");
    t.dontSee = QStringLiteral("Don't see your Pi?");
    t.dontSeeIntro = QStringLiteral(
        "Corvel checks the names Raspberry Pis announce, then every address on your network for an open SSH port. A "
        "Pi on a different subnet, or one whose router blocks that announcement, won't turn up — but it can still be "
        "reached by address.");
    t.addressLabel = QStringLiteral("Address");
    t.addressFootnote = QStringLiteral("The Pi's name on the network or its IP address — your router lists both.");
    t.addressPrompt = QStringLiteral("raspberrypi.local");
    t.continueLabel = QStringLiteral("Continue");
    t.sdCardInstead = QStringLiteral(
        "Or set the hub up from an SD card instead — that path never needs to find the Pi at all, because the card "
        "carries everything and the Pi comes up already installed.");
    t.userLabel = QStringLiteral("User name");
    t.userPrompt = QStringLiteral("pi");
    t.passwordPrompt = QStringLiteral("The password you set in Raspberry Pi Imager");
    t.checkAgain = QStringLiteral("Check again");
    t.chooseAnother = QStringLiteral("Choose another Pi");
    t.getImager = QStringLiteral("Get Raspberry Pi Imager");
    t.zigbeeToggle = QStringLiteral("Use a USB device for Zigbee");
    t.zigbeeToggleNote = QStringLiteral(
        "Something is plugged into the Pi, but it doesn't say it's a Zigbee coordinator, so Corvel won't assume.");
    t.deviceLabel = QStringLiteral("Device");
    t.whichDevice = QStringLiteral("Which device is this?");
    t.whichDeviceParagraphs = {
        QStringLiteral("This is a USB device that talks over a serial port, which is what Zigbee sticks do — but so do "
                       "3D printers, battery backups, GPS receivers and Arduinos. It doesn't say what it is, so Corvel "
                       "won't assume."),
        QStringLiteral("If it's your Zigbee stick, choose it and carry on. If you're not sure, leave Zigbee off: "
                       "nothing breaks, and plugging the stick in later sets it up automatically."),
    };
    t.installHub = QStringLiteral("Install the hub");
    t.whatCorvelWillDo = QStringLiteral("What Corvel will do");
    // The Zigbee explanation is taken from the SD card page's texts, so a change there shows on
    // both pages.
    const SDCardPageTexts card = SDCardPageTexts::make();
    t.whatsZigbee = card.zigbeeQuestion;
    t.zigbeeParagraphs = card.zigbeeParagraphs;
    t.back = QStringLiteral("Back");
    t.localNetworkTitle = QStringLiteral("Waiting for the local network");
    t.localNetworkMessage = QStringLiteral("Corvel looks for your Pi once it may reach machines on your network.");
    return t;
}

QVariant PiInstallCandidatesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const PiCandidateRow &row = m_rows.at(index.row());
    switch (role) {
    case HostRole:
        return row.host;
    case DisplayNameRole:
        return row.displayName;
    case StateRole:
        return row.state;
    case IconRole:
        return row.icon;
    case IconColorRole:
        return row.iconColor;
    case DetailRole:
        return row.detail;
    case BadgeRole:
        return row.badge;
    case BadgeToneRole:
        return row.badgeTone;
    case HasActionRole:
        return row.hasAction();
    }
    return {};
}

QHash<int, QByteArray> PiInstallCandidatesModel::roleNames() const
{
    return {{HostRole, "host"},       {DisplayNameRole, "displayName"}, {StateRole, "candidateState"},
            {IconRole, "icon"},       {IconColorRole, "iconColor"},     {DetailRole, "detail"},
            {BadgeRole, "badge"},     {BadgeToneRole, "badgeTone"},     {HasActionRole, "hasAction"}};
}

void PiInstallCandidatesModel::setRows(const QList<PiCandidateRow> &rows)
{
    // The host is the row's key: a candidate whose badge or name changes under the same host keeps
    // its row, while a changed host makes it another row.
    applyRows<PiCandidateRow>(m_rows, rows, [](const PiCandidateRow &row) { return row.host; });
}

PiInstallModel::PiInstallModel(QObject *parent)
    : QObject(parent)
    , m_candidates(this)
{
    // Comes first because it creates the finder and the monitor, which methods such as disappear()
    // and pick() use without a null check.
    setServices(PiInstallServices());
    m_watch = new PiInstallWatchModel(this);
    m_watch->setPage(this);
    connect(m_watch, &PiInstallWatchModel::signInAgainRequested, this, &PiInstallModel::signInAgain);
    connect(m_watch, &PiInstallWatchModel::claimRequested, this, &PiInstallModel::claimHub);
    connect(m_watch, &PiInstallWatchModel::stopRequested, this, &PiInstallModel::stopWatching);
    connect(m_watch, &PiInstallWatchModel::forgetHostKeysRequested, this, &PiInstallModel::forgetHostKeysAndRetry);
    connect(m_watch, &PiInstallWatchModel::backRequested, this, &PiInstallModel::goBack);
}

// The characters are overwritten before clear(), which by itself would release the buffer with the
// password still in it.
PiInstallModel::~PiInstallModel()
{
    // The password goes with the page.
    m_password.fill(QLatin1Char('\0'));
    m_password.clear();
}

void PiInstallModel::setServices(PiInstallServices services)
{
    // From here on each unset member gets the real service, so the rest of the class can call them
    // all unchecked, and a caller sets just those it wants to replace.
    if (!services.preflight)
        services.preflight = [](SSHInstaller::Target target, QPointer<QObject> owner) {
            return SSHInstaller::preflight(std::move(target), std::move(owner));
        };
    if (!services.succeeds)
        services.succeeds = [](SSHInstaller::Target target, QString script, QPointer<QObject> owner) {
            return SSHInstaller::succeeds(std::move(target), std::move(script), std::move(owner));
        };
    if (!services.launch)
        services.launch = [](SSHInstaller::Target target, QString installID, bool addRule, QPointer<QObject> owner) {
            return SSHInstaller::launchInstall(std::move(target), std::move(installID), addRule, std::move(owner));
        };
    if (!services.forgetHostKeys)
        services.forgetHostKeys = [](QStringList hosts) { return SSHInstaller::forgetHostKeys(std::move(hosts)); };
    if (!services.ensureKey)
        services.ensureKey = [] { return CorvelKey::ensure(); };
    if (!services.rememberPi)
        services.rememberPi = [](const KnownPi &pi) { KnownPis::remember(pi); };
    if (!services.savePending)
        services.savePending = [](const PendingPiInstall &record) { record.save(); };
    if (!services.clearPending)
        services.clearPending = [] { PendingPiInstall::clear(); };
    if (!services.knownUser)
        services.knownUser = [](QString host) { return KnownPis::user(host); };
    if (!services.knownPis)
        services.knownPis = [] { return KnownPis::load(); };
    if (!services.makeFinder)
        services.makeFinder = [](QObject *parent) { return new PiCandidateFinder(parent); };
    if (!services.makeMonitor)
        services.makeMonitor = [](QObject *parent) { return new SSHInstallMonitor(parent); };
    if (!services.openLink)
        services.openLink = [](const QUrl &url) { Links::open(url); };
    if (!services.clock)
        services.clock = [] { return QDateTime::currentDateTimeUtc(); };
    m_services = std::move(services);

    // Deleting the old finder also drops its connections. The refresh after the new one is
    // connected removes the rows that came from the old finder.
    delete m_finder;
    m_finder = m_services.makeFinder(this);
    connect(m_finder, &PiCandidateFinder::candidatesChanged, this, &PiInstallModel::refreshCandidates);
    connect(m_finder, &PiCandidateFinder::isSearchingChanged, this, &PiInstallModel::searchChanged);
    connect(m_finder, &PiCandidateFinder::progressChanged, this, &PiInstallModel::searchChanged);
    refreshCandidates();

    delete m_monitor;
    // Set to null so that replaceMonitor() does not stop and schedule for deletion an object that
    // is already gone.
    m_monitor = nullptr;
    replaceMonitor();
}

WizardServices *PiInstallModel::wizardServices() const
{
    return m_wizardServices;
}

void PiInstallModel::setWizardServices(WizardServices *services)
{
    if (m_wizardServices == services)
        return;
    m_wizardServices = services;
    // The finder and the monitor the page runs are not swapped under it.
    if (!m_shown)
        setServices(services ? services->pages().piInstall : PiInstallServices());
    // Unlike the finder and the monitor, the store and the network access are exchanged even while
    // the page is shown; their setters move the signal connections over.
    setHubStore(services ? services->hubStore() : nullptr);
    setLocalNetwork(services ? services->localNetwork() : nullptr);
    emit inputsChanged();
}

void PiInstallModel::setCallbacks(StageCallbacks *callbacks)
{
    if (m_callbacks == callbacks)
        return;
    m_callbacks = callbacks;
    // While QML is still assigning properties, seeding waits for componentComplete(): it reads the
    // known Pis through m_services, which a services property assigned later would still replace.
    if (!m_building)
        seedFromStage();
    emit inputsChanged();
}

void PiInstallModel::componentComplete()
{
    m_building = false;
    seedFromStage();
}

void PiInstallModel::seedFromStage()
{
    // Once the page is shown, a new seed would overwrite the host, the user and the phase the user
    // has reached.
    if (!m_callbacks || m_shown)
        return;
    const std::optional<PendingPiInstall> &resuming = m_callbacks->stage().pendingInstall;
    // The known Pis are loaded only when there is no install to resume; a pending record takes
    // their place as the source of the seed.
    const PiInstallSeed seed = piInstallSeed(resuming, resuming ? QList<KnownPi>() : m_services.knownPis());
    setPending(seed.pending);
    setHost(seed.host);
    setUser(seed.user);
    // Seeding Watching sets only the phase. The monitor begins in startIfAllowed(), when the page
    // appears and the network may be used.
    setPhase(seed.watching ? PiInstallPhase::Watching : PiInstallPhase::Choose);
}

void PiInstallModel::setHubStore(HubStore *store)
{
    if (m_store == store)
        return;
    disconnect(m_storeConnection);
    m_store = store;
    if (store)
        m_storeConnection = connect(store, &HubStore::hubsChanged, this, &PiInstallModel::refreshCandidates);
    refreshCandidates();
    emit inputsChanged();
}

void PiInstallModel::setLocalNetwork(LocalNetworkAccess *access)
{
    if (m_localNetwork == access)
        return;
    disconnect(m_standingConnection);
    m_localNetwork = access;
    if (access) {
        m_standingConnection =
            connect(access, &LocalNetworkAccess::standingChanged, this, &PiInstallModel::standingMayHaveChanged);
        // Kept as the value that standingMayHaveChanged() compares with, so that it can tell a
        // change to clear from a repeated signal.
        m_standing = access->standing();
    }
    emit inputsChanged();
    emit standingChanged();
}

bool PiInstallModel::standingClear() const
{
    // With no access object there is nothing to wait for, so the network counts as clear. The live
    // standing is read here, not the remembered m_standing.
    return !m_localNetwork || m_localNetwork->standing() == LocalNetworkAccess::Standing::clear;
}

void PiInstallModel::setUser(const QString &user)
{
    if (m_user == user)
        return;
    m_user = user;
    emit userChanged();
    // The confirm texts name the user, so they have to be read again as well.
    emit confirmChanged();
}

void PiInstallModel::setPassword(const QString &password)
{
    const bool had = !m_password.isEmpty();
    m_password = password;
    // The signal marks only the change between empty and filled: typing "a" into an empty field
    // emits it, going on to "ab" does not. Code that needs the text itself cannot rely on it.
    if (had != !m_password.isEmpty())
        emit passwordChanged();
}

int PiInstallModel::journeyStep() const
{
    // The step depends on the phase and on whether the monitor sees the hub up. Either can change
    // alone, so setPhase() and the monitor's stageChanged handler both compare the result with
    // m_lastStep.
    return PiInstallRules::journeyStep(m_phase, m_monitor && m_monitor->stage() == SSHInstallMonitor::Stage::HubUp);
}

QString PiInstallModel::searchStatus() const
{
    return PiInstallRules::searchStatus(isSearching(), m_finder ? m_finder->progress() : 0, m_candidates.count());
}

double PiInstallModel::searchProgress() const
{
    // A fraction is given only once there is some progress; -1 stands for no search or one that
    // still reports 0.
    if (isSearching() && m_finder->progress() > 0)
        return m_finder->progress();
    return -1;
}

void PiInstallModel::setManualHost(const QString &text)
{
    if (m_manualHost == text)
        return;
    m_manualHost = text;
    emit manualHostChanged();
}

QString PiInstallModel::launchingStatus() const
{
    return QStringLiteral("Setting up ") + m_user + QLatin1Char('@') + m_host + QStringLiteral("…");
}

WizardPanelHead PiInstallModel::blockedPanel() const
{
    return PiInstallRules::blockedPanel(m_preflight ? m_preflight->refusal : std::nullopt);
}

QString PiInstallModel::preflightProblem() const
{
    return m_preflight ? m_preflight->problem.value_or(QString()) : QString();
}

bool PiInstallModel::offersImager() const
{
    return PiInstallRules::offersImager(m_preflight ? m_preflight->refusal : std::nullopt);
}

QList<PiInstallFact> PiInstallModel::confirmNotes() const
{
    // The confirm getters give an empty or false result until a check has answered, so bindings
    // may read them in any phase.
    return m_preflight ? PiInstallRules::confirmNotes(*m_preflight, m_user) : QList<PiInstallFact>();
}

bool PiInstallModel::showsZigbeeChoice() const
{
    return m_preflight && PiInstallRules::showsZigbeeChoice(*m_preflight);
}

void PiInstallModel::setEnableZigbee(bool enable)
{
    if (m_enableZigbee == enable)
        return;
    m_enableZigbee = enable;
    emit zigbeeChanged();
}

void PiInstallModel::setZigbeeAdapter(const QString &path)
{
    if (m_zigbeeAdapter == path)
        return;
    m_zigbeeAdapter = path;
    emit zigbeeChanged();
}

QList<PiRadioChoice> PiInstallModel::radioChoices() const
{
    return m_preflight ? PiInstallRules::radioChoices(*m_preflight) : QList<PiRadioChoice>();
}

bool PiInstallModel::hasCoordinator() const
{
    return m_preflight && m_preflight->coordinator().has_value();
}

QList<PiInstallFact> PiInstallModel::whatCorvelWillDo() const
{
    return m_preflight ? PiInstallRules::whatCorvelWillDo(*m_preflight, m_user, m_host, m_usesCorvelKey)
                       : QList<PiInstallFact>();
}

SSHInstaller::Target PiInstallModel::signInTarget(const QString &zigbeeAdapter) const
{
    // The target is built from the current fields at each call and handed on by value. A check or
    // launch under way therefore keeps the sign-in it started with, even when forgetSecrets()
    // empties the field meanwhile.
    return PiInstallRules::signInTarget(m_host, m_user, m_password, zigbeeAdapter);
}

// Lifecycle ------------------------------------------------------------------------------------

void PiInstallModel::appear()
{
    if (m_shown)
        return;
    m_shown = true;
    if (m_localNetwork)
        m_standing = m_localNetwork->standing();
    startIfAllowed();
}

void PiInstallModel::disappear()
{
    if (m_gone)
        return;
    // Leaving is final for this page: with m_gone set, neither a later change of the network
    // standing nor chooseAnotherPi() starts the finder again. A launch under way is not stopped
    // here.
    m_gone = true;
    m_finder->stop();
    m_monitor->stop();
    forgetSecrets();
}

void PiInstallModel::startIfAllowed()
{
    if (!standingClear())
        return;
    // The search belongs to the Choose phase alone, while a pending install is followed whenever
    // there is one. This is where a page seeded for resuming begins to watch.
    if (m_phase == PiInstallPhase::Choose)
        m_finder->start();
    if (m_pending)
        m_monitor->begin(*m_pending);
}

void PiInstallModel::standingMayHaveChanged()
{
    const LocalNetworkAccess::Standing old = m_standing;
    const LocalNetworkAccess::Standing now = m_localNetwork ? m_localNetwork->standing()
                                                            : LocalNetworkAccess::Standing::clear;
    m_standing = now;
    emit standingChanged();
    // Only a change to clear on a page that is on screen starts work. A signal that repeats clear
    // is ignored, so the search and the monitor are not begun a second time by it.
    if (!m_shown || m_gone || now == old || now != LocalNetworkAccess::Standing::clear)
        return;
    // After a refusal the finder is stopped first, so the start that may follow in the Choose
    // phase begins from a stopped finder. From another standing it is started as it is.
    if (old == LocalNetworkAccess::Standing::refused)
        m_finder->stop();
    startIfAllowed();
}

// Choose ---------------------------------------------------------------------------------------

void PiInstallModel::refreshCandidates()
{
    // Runs when the finder's candidates change and also when the store does, because saving or
    // removing a hub changes how an unchanged candidate is shown.
    QStringList saved;
    if (m_store)
        for (const KnownHub &hub : m_store->hubs())
            saved.append(hub.hubID);
    QList<PiCandidateRow> rows;
    if (m_finder)
        for (const PiCandidate &candidate : m_finder->candidates())
            rows.append(PiInstallRules::candidateRow(candidate, saved));
    m_candidates.setRows(rows);
    // The search status counts the rows, so it has to be read again even when the finder itself
    // reports no progress.
    emit searchChanged();
}

void PiInstallModel::pick(const QString &host)
{
    if (m_phase != PiInstallPhase::Choose)
        return;
    // Trimming comes before the comparison with m_host, so the same name typed with spaces around
    // it does not count as another machine and keeps the password. Blank input leaves the page
    // where it is.
    const QString chosen = PiInstallRules::trimHost(host);
    if (chosen.isEmpty())
        return;
    // A password typed for one machine never reaches another.
    if (chosen != m_host)
        forgetSecrets();
    setHost(chosen);
    setProblems(std::nullopt, std::nullopt, m_hostKeyChanged);
    // The user name remembered for this host wins, then that of the first known Pi, and otherwise
    // the field keeps its value. A host remembered with "admin" gets "admin"; an unknown one gets
    // "pi" if the first known Pi was set up with "pi".
    if (const std::optional<QString> remembered = m_services.knownUser(chosen)) {
        setUser(*remembered);
    } else {
        const QList<KnownPi> known = m_services.knownPis();
        if (!known.isEmpty())
            setUser(known.first().user);
    }
    m_finder->stop();
    setPhase(PiInstallPhase::SignIn);
}

void PiInstallModel::activateCandidate(const QString &host)
{
    if (m_phase != PiInstallPhase::Choose)
        return;
    // The row is looked up again by its host, so the action follows the state the list has now,
    // and a host that has left the list does nothing. A free machine goes on to sign-in on this
    // page; unclaimed and saved hubs leave it through the stage's callbacks.
    for (const PiCandidateRow &row : m_candidates.rows()) {
        if (row.host != host)
            continue;
        switch (row.state) {
        case PiCandidateState::Free:
            pick(row.host);
            break;
        case PiCandidateState::Unclaimed:
            if (m_callbacks)
                m_callbacks->claimExisting(row.host);
            break;
        case PiCandidateState::Saved:
            if (m_callbacks)
                m_callbacks->openSavedHub(row.hubID);
            break;
        default:
            break; // someone else's hub: nothing to do
        }
        return;
    }
}

void PiInstallModel::searchAgain()
{
    if (!isSearching())
        m_finder->startSweep();
}

// Sign-in and check ----------------------------------------------------------------------------

void PiInstallModel::startCheck()
{
    // Checking is accepted too, because forgetAndCheck() arrives here with that phase already set.
    if (m_phase != PiInstallPhase::SignIn && m_phase != PiInstallPhase::Blocked && m_phase != PiInstallPhase::Checking)
        return;
    setPhase(PiInstallPhase::Checking);
    setProblems(std::nullopt, std::nullopt, false);
    setSignIn(false, m_usesCorvelKey);
    detached(checkPi(this, signInTarget()));
}

QCoro::Task<> PiInstallModel::checkPi(QPointer<PiInstallModel> self, SSHInstaller::Target target)
{
    if (!alive(self))
        co_return;
    // The copy lives in the coroutine's frame, so the function being awaited stays valid if
    // setServices() replaces the members or the page is destroyed during the run.
    const PiInstallServices services = self->m_services;
    const SSHInstaller::Preflight answer = co_await services.preflight(target, self.data());
    // A late answer (the user went back, or the page went) is dropped.
    if (!alive(self) || self->m_phase != PiInstallPhase::Checking)
        co_return;
    // Stored before the phase changes, because the blocked and confirm views that the new phase
    // brings up read their contents from m_preflight.
    self->setPreflight(answer);
    if (!answer.refusal) {
        if (answer.problem) {
            // The check could not run at all (no ssh here): nothing was checked, so say why.
            self->setProblems(answer.problem, std::nullopt, false);
            self->setPhase(PiInstallPhase::SignIn);
            co_return;
        }
        co_await authorizeKey(self, target, answer);
        co_return;
    }
    // No other user name or password cures a missing internet connection or an unsupported
    // machine, so these go to Blocked, whose text comes from the stored refusal. The other two
    // refusals return to the sign-in form with the problem text.
    switch (*answer.refusal) {
    case SSHInstaller::Refusal::NoInternet:
    case SSHInstaller::Refusal::UnsupportedMachine:
        self->setPhase(PiInstallPhase::Blocked);
        break;
    case SSHInstaller::Refusal::SignIn:
    case SSHInstaller::Refusal::NeedsPassword:
        self->setProblems(answer.problem, std::nullopt, answer.hostKeyChanged);
        // Only NeedsPassword marks the password as required; a plain SignIn refusal leaves it
        // optional and relies on the problem text.
        self->setSignIn(*answer.refusal == SSHInstaller::Refusal::NeedsPassword, self->m_usesCorvelKey);
        self->setPhase(PiInstallPhase::SignIn);
        break;
    }
}

QCoro::Task<> PiInstallModel::authorizeKey(QPointer<PiInstallModel> self, SSHInstaller::Target target,
                                           SSHInstaller::Preflight preflight)
{
    const PiInstallServices services = self->m_services;
    const std::optional<QString> key = co_await services.ensureKey();
    if (!alive(self))
        co_return;
    bool usesKey = false;
    // A key that is missing, empty or not accepted does not end the set-up. It leaves usesKey
    // false, and the page goes on to Confirm with the sign-in that has just passed the check.
    if (key && !key->isEmpty()) {
        usesKey = co_await services.succeeds(target, PiInstallRules::keyScript(*key), self.data());
        if (!alive(self))
            co_return;
    }
    self->setSignIn(self->m_passwordRequired, usesKey);

    // The Pi is remembered only here, after a check without refusal or problem, so a mistyped host
    // or user is not stored by a failed attempt. pick() reads the user name back later.
    KnownPi pi;
    pi.host = self->m_host;
    pi.user = PiInstallRules::trimHost(self->m_user);
    pi.hostname = preflight.hostName;
    pi.usesCorvelKey = usesKey;
    pi.lastSeen = self->now();
    services.rememberPi(pi);

    const QList<SerialDevice> radios = preflight.possibleRadios();
    // The first possible radio is only preselected. The toggle stays off, so install() passes no
    // adapter until the user turns it on. Both values are set before the phase, so the confirm
    // form opens with them.
    self->setZigbeeAdapter(radios.isEmpty() ? QString() : radios.first().path);
    self->setEnableZigbee(false);
    self->setPhase(PiInstallPhase::Confirm);
}

void PiInstallModel::chooseAnotherPi()
{
    // Checking and Launching are left out, so this cannot drop the sign-in while an SSH run is
    // under way.
    if (m_phase != PiInstallPhase::SignIn && m_phase != PiInstallPhase::Blocked && m_phase != PiInstallPhase::Confirm)
        return;
    setPhase(PiInstallPhase::Choose);
    setProblems(std::nullopt, std::nullopt, false);
    // Everything learnt about the old machine goes, including its check answer, so that install()
    // cannot run on it after another Pi is picked.
    setPreflight(std::nullopt);
    forgetSecrets();
    if (standingClear() && m_shown && !m_gone)
        m_finder->start();
}

void PiInstallModel::forgetHostKeysAndRetry()
{
    if (m_phase != PiInstallPhase::SignIn && m_phase != PiInstallPhase::Confirm)
        return;
    const QStringList hosts = PiInstallRules::hostsToForget(m_host, m_finder->candidates());
    // The phase changes before the keys are removed, so a second request meanwhile is turned away
    // by the test above.
    setPhase(PiInstallPhase::Checking);
    detached(forgetAndCheck(this, hosts));
}

QCoro::Task<> PiInstallModel::forgetAndCheck(QPointer<PiInstallModel> self, QStringList hosts)
{
    const PiInstallServices services = self->m_services;
    co_await services.forgetHostKeys(hosts);
    // Removing the keys takes time, and the retry makes sense only if the page still waits for it.
    // startCheck() then builds a new target from the current fields.
    if (!alive(self) || self->m_phase != PiInstallPhase::Checking)
        co_return;
    self->setProblems(self->m_signInProblem, self->m_launchProblem, false);
    self->startCheck();
}

void PiInstallModel::openImagerDownload()
{
    if (offersImager())
        m_services.openLink(SDCardRules::imagerDownloadURL());
}

// Launch ---------------------------------------------------------------------------------------

void PiInstallModel::install()
{
    if (!m_preflight || m_phase != PiInstallPhase::Confirm)
        return;
    // Set before anything is launched: a second call finds the phase no longer Confirm and
    // returns, so one confirmation starts one install.
    setPhase(PiInstallPhase::Launching);
    setProblems(m_signInProblem, std::nullopt, m_hostKeyChanged);

    // One ID goes both to the launch and into the record, which ties the resumed or watched
    // install to the one started on the Pi.
    const QString installID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The preselected path counts only with the toggle on; with it off, the target carries an
    // empty adapter although m_zigbeeAdapter still holds one.
    const QString adapter = m_enableZigbee ? m_zigbeeAdapter : QString();
    const SSHInstaller::Target target = signInTarget(adapter);

    PendingPiInstall record;
    // Host and user come from the target, not from the fields, so the record names exactly what
    // the launch signs in to.
    record.host = target.host;
    record.user = target.user;
    record.hostName = m_preflight->hostName;
    record.board = m_preflight->model;
    record.installID = installID;
    record.startedAt = now();
    // The sudo rule is requested only when the check found that this user cannot use sudo without
    // a password. The services are passed by value because the launch may outlast the page.
    detached(launch(this, m_services, target, installID, !m_preflight->passwordlessSudo, record));
}

QCoro::Task<> PiInstallModel::launch(QPointer<PiInstallModel> self, PiInstallServices services,
                                     SSHInstaller::Target target, QString installID, bool addSudoersRule,
                                     PendingPiInstall record)
{
    // Not bound to the page: a launch under way finishes even when the page goes, and its record
    // is kept so that the install can be resumed.
    const SSHInstaller::LaunchOutcome outcome = co_await services.launch(target, installID, addSudoersRule, {});
    // Saved before the test for the page, so an install launched while the user was leaving still
    // has its record. A failed launch writes none.
    if (outcome.launched)
        services.savePending(record);
    if (!alive(self))
        co_return;
    if (!outcome.launched) {
        // Back on Confirm, the password and the check's answer are still there, so Install can be
        // tried again without signing in anew.
        self->setProblems(self->m_signInProblem,
                          outcome.problem.value_or(QStringLiteral("The install could not be started.")),
                          outcome.hostKeyChanged);
        self->setPhase(PiInstallPhase::Confirm);
        co_return;
    }
    // A rule that was requested but could not be added does not fail the install; it only leaves a
    // note. When none was requested, an older note is cleared.
    self->m_sudoNote = addSudoersRule && !outcome.sudoersRuleAdded ? std::optional(PiInstallRules::sudoNote(target.user))
                                                                   : std::nullopt;
    emit self->problemsChanged();
    // The launch was the last step to use the typed password. A new monitor then takes the record
    // before the phase becomes Watching, so the journey step is worked out from this install and
    // not from an earlier one.
    self->forgetSecrets();
    self->setPending(record);
    self->replaceMonitor();
    self->m_monitor->begin(record);
    self->setPhase(PiInstallPhase::Watching);
}

void PiInstallModel::replaceMonitor()
{
    if (m_monitor) {
        m_monitor->stop();
        // Deletion is deferred, so the old monitor lives on for a moment; without its connections,
        // a late signal from it cannot reach the page.
        disconnect(m_monitor, nullptr, this, nullptr);
        // Views may still hold it until they see monitorChanged.
        m_monitor->deleteLater();
    }
    m_monitor = m_services.makeMonitor(this);
    // The hub coming up changes the journey step while the phase stays Watching, so setPhase()
    // would miss it. Stage changes that leave the step alone emit nothing.
    connect(m_monitor, &SSHInstallMonitor::stageChanged, this, [this] {
        if (const int step = journeyStep(); step != m_lastStep) {
            m_lastStep = step;
            emit stepChanged();
        }
    });
    emit monitorChanged();
}

// Leaving --------------------------------------------------------------------------------------

void PiInstallModel::goBack()
{
    if (!backEnabled())
        return;
    // Choose, Launching and Watching leave the stage, while SignIn, Blocked and Confirm return to
    // the list of Pis. Leaving during Launching does not undo it: launch() finishes and saves its
    // record, which is also kept when Watching is left this way.
    switch (m_phase) {
    case PiInstallPhase::Choose:
    case PiInstallPhase::Launching:
    case PiInstallPhase::Watching:
        if (m_callbacks)
            m_callbacks->back();
        break;
    default:
        chooseAnotherPi();
        break;
    }
}

void PiInstallModel::signInAgain()
{
    if (m_phase != PiInstallPhase::Watching)
        return;
    // Watching ends before the form returns, so the monitor is not running during the new sign-in.
    // Host and user are kept, but the password was dropped at launch.
    m_monitor->stop();
    setProblems(m_signInProblem, std::nullopt, m_hostKeyChanged);
    setPhase(PiInstallPhase::SignIn);
}

void PiInstallModel::claimHub(const QString &host, const QString &code)
{
    // An empty code is passed on as no code at all, which makes the claim page look for one itself
    // instead of trying an empty one.
    if (m_phase != PiInstallPhase::Watching || !m_callbacks)
        return;
    // The pending record stays until the claim succeeds.
    m_callbacks->installed(host, code.isEmpty() ? std::nullopt : std::optional<QString>(code));
}

void PiInstallModel::stopWatching()
{
    if (m_phase != PiInstallPhase::Watching)
        return;
    // This is what sets stopping apart from goBack(): the record is deleted, so the install is not
    // offered for resuming afterwards.
    m_services.clearPending();
    if (m_callbacks)
        m_callbacks->back();
}

// State ----------------------------------------------------------------------------------------

void PiInstallModel::forgetSecrets()
{
    if (!m_password.isEmpty()) {
        m_password.fill(QLatin1Char('\0'));
        m_password.clear();
        emit passwordChanged();
    }
    // Sent even when the stored password was already empty, whereas passwordChanged reports only a
    // real change. The sign-in flags are reset with it because they describe the machine that is
    // being left.
    emit passwordCleared();
    setSignIn(false, false);
}

void PiInstallModel::setPhase(PiInstallPhase::Phase phase)
{
    if (m_phase == phase)
        return;
    qCDebug(lcPiInstallPage) << "phase" << int(m_phase) << "->" << int(phase);
    m_phase = phase;
    emit phaseChanged();
    // Several phases can share a journey step, so the step is worked out anew and announced only
    // when it differs from the last one.
    if (const int step = journeyStep(); step != m_lastStep) {
        m_lastStep = step;
        emit stepChanged();
    }
}

void PiInstallModel::setHost(const QString &host)
{
    if (m_host == host)
        return;
    m_host = host;
    emit hostChanged();
    emit confirmChanged();
}

void PiInstallModel::setProblems(std::optional<QString> signIn, std::optional<QString> launch, bool hostKeyChanged)
{
    // The three values change together under one signal. A caller that wants to keep one passes
    // the member itself, which works because the texts arrive as copies before the members are
    // assigned.
    if (m_signInProblem == signIn && m_launchProblem == launch && m_hostKeyChanged == hostKeyChanged)
        return;
    m_signInProblem = std::move(signIn);
    m_launchProblem = std::move(launch);
    m_hostKeyChanged = hostKeyChanged;
    emit problemsChanged();
}

void PiInstallModel::setSignIn(bool passwordRequired, bool usesCorvelKey)
{
    if (m_passwordRequired == passwordRequired && m_usesCorvelKey == usesCorvelKey)
        return;
    m_passwordRequired = passwordRequired;
    m_usesCorvelKey = usesCorvelKey;
    emit signInChanged();
    // The list of what Corvel will do depends on whether its key is used, so the confirm texts
    // follow this flag.
    emit confirmChanged();
}

void PiInstallModel::setPreflight(std::optional<SSHInstaller::Preflight> preflight)
{
    if (m_preflight == preflight)
        return;
    m_preflight = std::move(preflight);
    emit preflightChanged();
    emit confirmChanged();
}

void PiInstallModel::setPending(std::optional<PendingPiInstall> pending)
{
    if (m_pending == pending)
        return;
    m_pending = std::move(pending);
    emit pendingChanged();
}

QDateTime PiInstallModel::now() const
{
    // Time comes from the services, so a replaced clock governs both the start of an install and
    // the last-seen time of a Pi. The default clock gives UTC.
    return m_services.clock();
}
