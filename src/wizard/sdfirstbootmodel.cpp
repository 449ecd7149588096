/*
 * Backs the page that follows a prepared card from this computer into the Pi until its hub is up.
 * A card service, a candidate finder and a first-boot monitor report into update(), which
 * announces the change and works out the caption from one snapshot. appear() starts the work and
 * disappear() stops it; services can be replaced only in between. The card's leaving is noticed
 * through the service's lists or by polling the mounts, and either way the monitor is told to
 * begin looking. Coroutines check a QPointer and, in the loops, a generation number before they
 * touch the page again.
 */
#include "wizard/sdfirstbootmodel.h"

#include "connection/bonjourbrowser.h"
#include "install/corvelkey.h"
#include "platform/sleepfor.h"
#include "provisioning/sdprovisioner.h"
#include "wizard/wizardservices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStorageInfo>

Q_LOGGING_CATEGORY(lcFirstBootPage, "corvel.wizard.firstboot")

using Stage = FirstBootMonitor::Stage;
using Standing = LocalNetworkAccess::Standing;

// None of the calls used here takes an argument, so the texts do not depend on the card or the Pi.
SDFirstBootTexts SDFirstBootTexts::make()
{
    SDFirstBootTexts t;
    t.retryInstall = QStringLiteral("Try the install again");
    t.restartPi = QStringLiteral("Restart the Pi");
    t.claimHub = QStringLiteral("Claim your hub");
    t.claimCaption = QStringLiteral("Claiming asks only for your name — Corvel has what it needs.");
    t.ownerNote = QStringLiteral("This hub already has an owner — claiming it needs its pairing code.");
    t.readCodeAgain = QStringLiteral("Read the code again");
    t.pairingCodeCommand = SDFirstBootRules::pairingCodeCommand();
    t.forgetKeys = QStringLiteral("Forget the old key and try again");
    t.watchLogLabel = QStringLiteral("Command to watch the log");
    t.overdue = SDFirstBootRules::overdueText();
    t.radioNote = SDFirstBootRules::radioNote();
    t.adviceLabel = QStringLiteral("The Pi hasn't shown up — what now?");
    t.tips = SDFirstBootRules::tips();
    t.terminalLabel = QStringLiteral("Terminal commands for the Pi");
    t.changesLabel = QStringLiteral("Changes to the card");
    t.stop = QStringLiteral("Stop setting this up");
    t.discardTitle = QStringLiteral("Stop setting up this card?");
    t.discardMessage = SDFirstBootRules::discardMessage();
    t.discardConfirm = QStringLiteral("Stop setting it up");
    t.discardKeep = QStringLiteral("Keep it");
    t.accessTitle = QStringLiteral("Corvel needs your local network");
    t.accessMessage = QStringLiteral("Watching for the Pi starts by itself once Corvel may reach your local network.");
    return t;
}

// The disk source and the removal interval are not set here and keep the struct's defaults. init()
// creates a UDisks2Source when it finds no source.
SDFirstBootModel::Services SDFirstBootModel::Services::system()
{
    Services s;
    // The factories receive the model as parent, yet tearDown() deletes what they made by hand,
    // because the order of deletion matters.
    s.makeFinder = [](QObject *parent) { return new PiCandidateFinder(parent); };
    s.makeMonitor = [](QObject *parent) { return new FirstBootMonitor(parent); };
    s.mountedVolumes = [] {
        QList<MountedVolume> mounts;
        // The mounts are read anew on each call, which the removal poll depends on. QStorageInfo
        // gives the device as bytes, hence the decoding.
        for (const QStorageInfo &storage : QStorageInfo::mountedVolumes())
            mounts.append({storage.rootPath(), QString::fromLocal8Bit(storage.device())});
        return mounts;
    };
    s.now = [] { return QDateTime::currentDateTimeUtc(); };
    // The application object is passed here, not the page, so a sleep is not tied to the page's
    // life. The loops that await it therefore check that the page still exists when they wake.
    s.sleep = [](std::chrono::milliseconds duration) { return sleepFor(duration, QCoreApplication::instance()); };
    s.keyPath = [] { return CorvelKey::existingPath(); };
    return s;
}

SDFirstBootModel::SDFirstBootModel(QObject *parent) : SDFirstBootModel(Services::system(), parent) {}

// init() runs in the body because it hands this to the factories and makes connections, and it
// needs m_services already filled.
SDFirstBootModel::SDFirstBootModel(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    init();
}

// The generations are raised first, so a loop that resumed during the teardown would see a foreign
// number and stop before using the monitor.
SDFirstBootModel::~SDFirstBootModel()
{
    ++m_removalGeneration;
    ++m_captionGeneration;
    tearDown();
}

// std::exchange clears each pointer before its object is deleted. A signal sent during the
// deletion that reaches publishCaption() then finds a null pointer and returns there.
void SDFirstBootModel::tearDown()
{
    // The monitor and the finder go before the card service, the service before its source.
    delete std::exchange(m_monitor, nullptr);
    delete std::exchange(m_finder, nullptr);
    delete std::exchange(m_service, nullptr);
    m_ownedSource.reset();
}

// Refused while the page is shown, because the running loops and the current watch use the objects
// that would be deleted here. After a refusal the old services stay in place untouched.
void SDFirstBootModel::setServices(Services services)
{
    if (m_shown) {
        qCWarning(lcFirstBootPage) << "services handed to a page on screen are not taken";
        return;
    }
    tearDown();
    m_services = std::move(services);
    init();
    // Both records came from the old service's lists and say nothing about the new one.
    m_listedVolume.reset();
    m_seenDisk.reset();
    emit inputsChanged();
    // The browser and the hub store do not signal again just because the monitor is new, so the
    // handlers are called by hand to give it what is already known.
    hubsChanged();
    claimedHubsChanged();
    cardListsChanged();
}

WizardServices *SDFirstBootModel::wizardServices() const
{
    return m_wizardServices;
}

// Null falls back to the system services. setServices() comes before the setters so that their
// hubs reach the new monitor. A page on screen keeps its finder, monitor and card service but
// still takes the new browser, store and network access.
void SDFirstBootModel::setWizardServices(WizardServices *services)
{
    if (m_wizardServices == services)
        return;
    m_wizardServices = services;
    if (!m_shown)
        setServices(services ? services->pages().firstBoot : Services::system());
    setBrowser(services ? services->browser() : nullptr);
    setHubStore(services ? services->hubStore() : nullptr);
    setLocalNetwork(services ? services->localNetwork() : nullptr);
    emit inputsChanged();
}

// Expects the earlier objects to be gone: it overwrites the pointers without deleting anything, so
// tearDown() has to run before a second call.
void SDFirstBootModel::init()
{
    DiskSource *source = m_services.disks;
    // A source that was handed in is only borrowed and has to outlive the card service. One made
    // here is held in m_ownedSource until tearDown().
    if (!source) {
        m_ownedSource = std::make_unique<UDisks2Source>();
        source = m_ownedSource.get();
    }
    m_service = new SDCardService(source, this);
    m_finder = m_services.makeFinder(this);
    m_monitor = m_services.makeMonitor(this);
    // Both lists matter: a card can lose its boot volume while its disk is still present, and
    // cardListsChanged() compares the two.
    connect(m_service, &SDCardService::bootVolumesChanged, this, &SDFirstBootModel::cardListsChanged);
    connect(m_service, &SDCardService::disksChanged, this, &SDFirstBootModel::cardListsChanged);
    connect(m_finder, &PiCandidateFinder::candidatesChanged, this, &SDFirstBootModel::update);
    connect(m_finder, &PiCandidateFinder::isSearchingChanged, this, &SDFirstBootModel::update);
    connect(m_finder, &PiCandidateFinder::progressChanged, this, &SDFirstBootModel::update);
    connectMonitor();
}

void SDFirstBootModel::connectMonitor()
{
    FirstBootMonitor *m = m_monitor;
    // A loop with auto over a braced list needs one common type, so only signals with the same
    // parameters can stand together. A signal with other parameters needs a connect of its own.
    for (auto signal : {&FirstBootMonitor::stageChanged, &FirstBootMonitor::piHostChanged,
                        &FirstBootMonitor::piUserChanged, &FirstBootMonitor::isSignedInChanged,
                        &FirstBootMonitor::isCheckingChanged, &FirstBootMonitor::isActingChanged,
                        &FirstBootMonitor::secondsUntilNextCheckChanged,
                        &FirstBootMonitor::waitingSinceChanged, &FirstBootMonitor::signInProblemChanged,
                        &FirstBootMonitor::hostKeyChangedChanged, &FirstBootMonitor::hubUnreachableNoteChanged,
                        &FirstBootMonitor::isWaitingForTheHubToComeBackChanged, &FirstBootMonitor::actionProblemChanged,
                        &FirstBootMonitor::hubInfoChanged, &FirstBootMonitor::hubHostChanged,
                        &FirstBootMonitor::pairingCodeChanged, &FirstBootMonitor::pairingCodeProblemChanged})
        connect(m, signal, this, &SDFirstBootModel::update);
    InstallProgress *p = m->progress();
    for (auto signal : {&InstallProgress::errorTextChanged, &InstallProgress::warningsChanged,
                        &InstallProgress::factsChanged, &InstallProgress::stepsChanged})
        connect(p, signal, this, &SDFirstBootModel::update);
    connect(p, &InstallProgress::logChanged, this, &SDFirstBootModel::update);
}

// --- inputs ---------------------------------------------------------------------------------

void SDFirstBootModel::setCallbacks(StageCallbacks *callbacks)
{
    if (m_callbacks == callbacks)
        return;
    m_callbacks = callbacks;
    // The card is replaced only when the stage carries one. Null callbacks, or a stage without a
    // card, leave the earlier card in place.
    if (callbacks && callbacks->stage().card)
        m_card = *callbacks->stage().card;
    emit inputsChanged();
    cardListsChanged();
}

// The lists are read again because the card's ID and names decide which volume counts as this
// card. The monitor gets the card in startWatching(), so the card should be set before appear().
void SDFirstBootModel::setCard(const SDPreparedCard &card)
{
    m_card = card;
    emit inputsChanged();
    cardListsChanged();
}

// The old connection is dropped first, so a replaced browser can no longer trigger updates.
// hubsChanged() then runs at once, because the new browser may already have hubs. With null it
// returns early and the monitor keeps the hints it had.
void SDFirstBootModel::setBrowser(BonjourBrowser *browser)
{
    if (m_browser == browser)
        return;
    disconnect(m_browserConnection);
    m_browser = browser;
    if (browser)
        m_browserConnection = connect(browser, &BonjourBrowser::hubsChanged, this, &SDFirstBootModel::hubsChanged);
    emit inputsChanged();
    hubsChanged();
}

// Unlike the browser, a null store does change the monitor: claimedHubsChanged() then passes an
// empty list.
void SDFirstBootModel::setHubStore(HubStore *store)
{
    if (m_hubStore == store)
        return;
    disconnect(m_storeConnection);
    m_hubStore = store;
    if (store)
        m_storeConnection = connect(store, &HubStore::hubsChanged, this, &SDFirstBootModel::claimedHubsChanged);
    claimedHubsChanged();
}

// The new object may stand differently from the old one, so standingChanged() is called by hand.
// It does nothing if the standing is the same as the last one seen.
void SDFirstBootModel::setLocalNetwork(LocalNetworkAccess *access)
{
    if (m_localNetwork == access)
        return;
    disconnect(m_accessConnection);
    m_localNetwork = access;
    if (access)
        m_accessConnection = connect(access, &LocalNetworkAccess::standingChanged, this, &SDFirstBootModel::standingChanged);
    emit inputsChanged();
    standingChanged();
}

// --- derived values -------------------------------------------------------------------------

bool SDFirstBootModel::accessIsClear() const
{
    // Without an access object nothing restricts the page, so that counts as clear.
    return !m_localNetwork || m_localNetwork->standing() == Standing::clear;
}

// Copies the state of the monitor, the progress, the finder and the card together with the time,
// so the rules judge one consistent picture. The monitor and the finder have to exist;
// publishCaption() checks that before it calls.
FirstBootSnapshot SDFirstBootModel::snapshot() const
{
    FirstBootMonitor &m = *m_monitor;
    const InstallProgress &p = *m.progress();
    FirstBootSnapshot s;
    s.stage = m.stage();
    s.isChecking = m.isChecking();
    s.isSignedIn = m.isSignedIn();
    s.isWaitingForTheHubToComeBack = m.isWaitingForTheHubToComeBack();
    s.secondsUntilNextCheck = m.secondsUntilNextCheck();
    s.waitingSince = m.waitingSince();
    s.piHost = m.piHost();
    s.piUser = m.piUser();
    s.signInProblem = m.signInProblem();
    s.hostKeyChanged = m.hostKeyChanged();
    s.hubUnreachableNote = m.hubUnreachableNote();
    s.actionProblem = m.actionProblem();
    // Without hub info the three hub fields keep their defaults, and hasHubInfo tells that apart
    // from a hub with an empty name.
    if (m.hubInfo()) {
        s.hasHubInfo = true;
        s.hubName = m.hubInfo()->name;
        s.hubClaimed = m.hubInfo()->claimed;
    }
    s.hubHost = m.hubHost();
    s.pairingCode = m.pairingCode();
    s.pairingCodeProblem = m.pairingCodeProblem();

    s.steps = p.steps();
    s.errorText = p.errorText();
    s.warnings = p.warnings();
    s.board = p.board();
    s.radioBudget = p.radioBudget();
    s.capabilities = p.capabilities();
    s.currentStepNumber = p.currentStepNumber();
    s.hasLog = !p.log().isEmpty();

    s.finderIsSearching = m_finder->isSearching();
    s.finderProgress = m_finder->progress();
    const QList<PiCandidate> candidates = m_finder->candidates();
    // first() must not be called on an empty list.
    if (!candidates.isEmpty())
        s.firstCandidateHost = candidates.first().host;

    s.cardMdnsHost = m_card.mdnsHost();
    s.hasNarration = !m_card.narration.isEmpty();
    // The key path function may be left out and then means no key. The clock on the next line is
    // called without a check, so each set of services has to provide one.
    s.keyPath = m_services.keyPath ? m_services.keyPath() : std::nullopt;
    s.now = m_services.now();
    return s;
}

// The install ID follows the card when its device name changes: prepared as sdb1 and put back as
// sdc1, it still matches. Once an ID is on record the names are not consulted, so another card
// with the same names does not match.
bool SDFirstBootModel::isThisCard(const SDBootVolume &volume) const
{
    if (m_card.installID)
        return SDProvisioner::existingCardID(volume) == m_card.installID;
    return volume.bsdName == m_card.volumeBSDName && volume.volumeName == m_card.volumeName;
}

// A card can be in the reader with no boot volume listed, for example after it was unmounted. The
// disk it was last seen on then decides.
bool SDFirstBootModel::cardIsAttached() const
{
    if (cardVolumeIsListed())
        return true;
    if (!m_seenDisk)
        return false;
    const QList<RemovableDisk> disks = m_service->disks();
    return std::any_of(disks.cbegin(), disks.cend(), [&](const RemovableDisk &d) { return d.bsdName == m_seenDisk->disk; });
}

namespace {

// Two device paths name one device: the same text, or the same file once links are followed.
bool sameDevice(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    // canonicalFilePath() is empty for a path that does not exist. Without the emptiness check two
    // missing devices would count as the same one.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

// With a folder on record the mount table decides, so this can answer before the disk service has
// listed anything. Folder and device both have to match: bootfs mounted from /dev/sdb1 counts for
// a card on sdb1, but the same folder mounted from /dev/sdc1 does not.
bool SDFirstBootModel::cardVolumeIsMounted() const
{
    if (!m_card.volumeURL || !m_card.volumeURL->isLocalFile())
        return cardVolumeIsListed();
    // Another card now listed on the card's device name is not this card.
    const QList<SDBootVolume> volumes = m_service->bootVolumes();
    for (const SDBootVolume &v : volumes) {
        if (v.bsdName == m_card.volumeBSDName && !isThisCard(v))
            return false;
    }
    // Both sides go through cleanPath(), so a trailing slash in the stored URL does not hide a
    // match.
    const QString folder = QDir::cleanPath(m_card.volumeURL->toLocalFile());
    const QString device = QStringLiteral("/dev/") + m_card.volumeBSDName;
    const QList<MountedVolume> mounts = m_services.mountedVolumes();
    return std::any_of(mounts.cbegin(), mounts.cend(), [&](const MountedVolume &mount) {
        return QDir::cleanPath(mount.rootPath) == folder && sameDevice(mount.device, device);
    });
}

// Gives nothing while an eject is running, which is what stops ejectCard() from starting a second
// one.
std::optional<QString> SDFirstBootModel::ejectableDisk() const
{
    if (!m_seenDisk || m_isEjecting)
        return std::nullopt;
    return m_seenDisk->disk;
}

QString SDFirstBootModel::ejectHint() const
{
    return SDFirstBootRules::ejectHint(cardIsAttached(), cardVolumeIsListed(), m_seenDisk.has_value());
}

// No progress becomes an invalid QVariant, which QML sees as undefined and can tell apart from 0.
QVariant SDFirstBootModel::statusProgress() const
{
    const std::optional<double> progress = SDFirstBootRules::statusProgress(snapshot());
    return progress ? QVariant(*progress) : QVariant();
}

// Offered only after a failed sign-in whose cause is not a changed host key, and only when a host
// is known. In the other cases the list is empty.
QStringList SDFirstBootModel::watchLogCommand() const
{
    const FirstBootSnapshot s = snapshot();
    if (!s.signInProblem || s.hostKeyChanged)
        return {};
    const std::optional<QString> host = SDFirstBootRules::watchHost(s);
    if (!host)
        return {};
    return SDFirstBootRules::watchLogCommand(s.keyPath, *host).value_or(QStringList());
}

// --- the card -------------------------------------------------------------------------------

void SDFirstBootModel::cardListsChanged()
{
    // Has to be read before the reset below; the last step compares it with the new state to see
    // whether the card has just left.
    const bool wasListed = cardVolumeIsListed();
    m_listedVolume.reset();
    const QList<SDBootVolume> volumes = m_service->bootVolumes();
    for (const SDBootVolume &v : volumes) {
        if (isThisCard(v)) {
            m_listedVolume = v;
            // Kept after the volume disappears from the list, so the disk can still be ejected and
            // recognised. The UUID is handed to the eject together with the disk name.
            m_seenDisk = SeenDisk{v.wholeDiskBSDName, v.volumeUUID};
            break;
        }
    }
    // The disk this page saw the card on has left: its name may soon be another disk's.
    if (m_seenDisk) {
        const QList<RemovableDisk> disks = m_service->disks();
        const bool present = std::any_of(disks.cbegin(), disks.cend(),
                                         [&](const RemovableDisk &d) { return d.bsdName == m_seenDisk->disk; });
        // The disks and the volumes come as two lists with separate signals and may disagree for a
        // moment, so the record is dropped only when the card is in neither.
        if (!present && !m_listedVolume)
            m_seenDisk.reset();
    }
    update();
    // Acts on the change from listed to not listed, so a card that was never listed does not start
    // the search here. While access is not clear the search is not started either.
    if (m_shown && wasListed && !cardVolumeIsListed() && accessIsClear())
        m_monitor->beginLooking();
}

// --- lifecycle ------------------------------------------------------------------------------

void SDFirstBootModel::appear()
{
    if (m_shown)
        return;
    m_shown = true;
    // Stays false until the service has finished starting, so that the removal poll does not take
    // a list still empty for a missing card.
    m_disksListed = false;
    // Recorded before the poll starts, so standingChanged() can tell later whether the poll has to
    // be started anew.
    m_wasClear = accessIsClear();
    // Comes before the removal poll, whose first pass runs at once and reads the monitor's stage.
    startWatching();
    startRemovalWatch();
    update();
    // Everything is passed as a parameter and nothing is captured: the lambda object is gone when
    // appear() returns, while the coroutine keeps its parameters. Captures would dangle after the
    // first co_await.
    auto listDisks = [](QPointer<SDFirstBootModel> self, QPointer<SDCardService> service) -> QCoro::Task<> {
        co_await service->start();
        // The page may have been deleted or hidden while the service was starting.
        if (self && self->m_shown)
            self->m_disksListed = true;
    };
    listDisks(this, m_service);
}

// m_shown is cleared first, so signals sent while the services stop cannot start a new caption
// loop in publishCaption().
void SDFirstBootModel::disappear()
{
    if (!m_shown)
        return;
    m_shown = false;
    m_disksListed = false;
    // A poll asleep now wakes to a newer generation and ends without touching the page.
    ++m_removalGeneration;
    // The flag has to be cleared here: the old loop leaves it alone once its generation is out of
    // date. The same holds for the caption flag below.
    m_removalRunning = false;
    ++m_captionGeneration;
    m_captionTicking = false;
    m_service->stop();
    m_finder->stop();
    m_monitor->stop();
    m_showsDiscard = false;
    update();
}

// Does nothing until the page is shown and access is clear. appear() and standingChanged() both
// call it, so whichever condition comes last starts the watch.
void SDFirstBootModel::startWatching()
{
    if (!m_shown || !accessIsClear())
        return;
    m_monitor->watch(m_card, m_finder);
    // Passed again after watch(), so the new watch has the hubs that were discovered earlier.
    hubsChanged();
}

void SDFirstBootModel::hubsChanged()
{
    if (!m_browser)
        return;
    QStringList hosts;
    QStringList ids;
    for (const DiscoveredHub &hub : m_browser->hubs()) {
        // A hub found without a host still contributes its ID, so the two lists can differ in
        // length and must not be paired by index.
        if (hub.host)
            hosts.append(*hub.host);
        ids.append(hub.id());
    }
    // Hints only: the monitor hands over a hub only when it is this card's.
    m_monitor->setHubHints(distinctHosts(hosts));
    m_monitor->setAnnouncedHubIDs(ids);
}

void SDFirstBootModel::claimedHubsChanged()
{
    m_monitor->setClaimedHubs(m_hubStore ? m_hubStore->hubs() : QList<KnownHub>());
}

void SDFirstBootModel::standingChanged()
{
    const Standing standing = m_localNetwork ? m_localNetwork->standing() : Standing::clear;
    // Stores the new standing and yields the old one in a single step, so a repeated signal with
    // the same standing ends at the next check.
    const Standing previous = std::exchange(m_lastStanding, standing);
    if (standing == previous)
        return;
    update();
    if (!m_shown)
        return;
    // The removal poll is keyed on whether access is clear.
    const bool clear = standing == Standing::clear;
    // Going from clear to not clear also passes through here: the new generation retires the old
    // loop, and the new loop ends on its first check.
    if (clear != m_wasClear) {
        m_wasClear = clear;
        startRemovalWatch();
    }
    if (!clear)
        return;
    // A search begun under a refusal is dropped and started afresh. While the card is still in
    // this computer there is no Pi to find yet, so the finder stays stopped.
    if (previous == Standing::refused) {
        m_finder->stop();
        if (m_monitor->stage() != Stage::CardIn)
            m_finder->start();
    }
    startWatching();
}

// Raising the generation retires an earlier loop when it next wakes, so two loops never both
// report the card as gone.
void SDFirstBootModel::startRemovalWatch()
{
    const quint64 generation = ++m_removalGeneration;
    waitForCardRemoval(generation);
}

// Runs at once up to the first sleep, then looks again after each interval. It ends when the card
// has left, the stage is no longer CardIn, access is lost, or a newer generation took over.
QCoro::Task<> SDFirstBootModel::waitForCardRemoval(quint64 generation)
{
    QPointer<SDFirstBootModel> self(this);
    // The page pointer is tested first: once the page is deleted, reading the members would be
    // invalid.
    auto current = [&] { return self && self->m_shown && self->m_removalGeneration == generation; };
    m_removalRunning = true;
    for (;;) {
        // The order matters, since accessIsClear() and the monitor may be used only after
        // current() has confirmed that the page exists.
        if (!current() || !accessIsClear() || m_monitor->stage() != Stage::CardIn)
            break;
        // Without a folder on record only the disk list tells: wait for its first answer.
        const bool judged = m_disksListed || (m_card.volumeURL && m_card.volumeURL->isLocalFile());
        if (judged && !cardVolumeIsMounted()) {
            qCInfo(lcFirstBootPage) << "the card has left this computer";
            m_monitor->beginLooking();
            break;
        }
        // Nothing may be touched between this await and current() at the top of the loop, because
        // the page can be deleted during the sleep.
        co_await m_services.sleep(m_services.removalInterval);
    }
    // Only the loop of the current generation clears the flag; an older one would switch it off
    // under its successor.
    if (self && self->m_removalGeneration == generation)
        self->m_removalRunning = false;
}

// --- the caption ------------------------------------------------------------------------------

void SDFirstBootModel::update()
{
    // The caption has a signal of its own, sent only when its text differs, while this one goes
    // out on each update.
    emit changed();
    publishCaption();
}

void SDFirstBootModel::publishCaption()
{
    // Services are being replaced or the page is going.
    if (!m_monitor || !m_finder)
        return;
    // One snapshot serves both the caption and the question of when it next changes, so the two
    // refer to the same moment.
    const FirstBootSnapshot s = snapshot();
    const QString caption = SDFirstBootRules::watchCaption(s);
    if (caption != m_caption) {
        m_caption = caption;
        emit watchCaptionChanged();
    }
    // The flag keeps frequent updates from piling up loops; a loop starts only when the caption is
    // due to change with time alone.
    if (m_shown && !m_captionTicking && SDFirstBootRules::captionChangesIn(s))
        tickCaption(++m_captionGeneration);
}

// Sleeps exactly until the caption is due to change, not at a fixed beat. The flag is set before
// the first sleep, so an update() in the meantime does not start another loop.
QCoro::Task<> SDFirstBootModel::tickCaption(quint64 generation)
{
    QPointer<SDFirstBootModel> self(this);
    auto current = [&] { return self && self->m_shown && self->m_captionGeneration == generation; };
    m_captionTicking = true;
    while (current()) {
        // Worked out anew in each round from a fresh snapshot. When no change is due the loop ends
        // and clears its flag, and a later update() can start one again.
        const std::optional<std::chrono::milliseconds> wait = SDFirstBootRules::captionChangesIn(snapshot());
        if (!wait)
            break;
        co_await m_services.sleep(*wait);
        if (!current())
            break;
        const QString caption = watchCaption();
        // An update() during the sleep may already have published this text, and then no second
        // signal is sent.
        if (caption != m_caption) {
            m_caption = caption;
            emit watchCaptionChanged();
        }
    }
    if (self && self->m_captionGeneration == generation)
        self->m_captionTicking = false;
}

// --- actions --------------------------------------------------------------------------------

void SDFirstBootModel::ejectCard()
{
    // Empty when no disk was seen or an eject is already running, so a second press does nothing.
    const std::optional<QString> disk = ejectableDisk();
    if (!disk)
        return;
    // ejectableDisk() gave a value, so m_seenDisk is set. The UUID is copied now because
    // cardListsChanged() may clear the record while the eject is running.
    const std::optional<QString> uuid = m_seenDisk->volumeUUID;
    m_isEjecting = true;
    m_ejectNote.reset();
    update();
    // Parameters instead of captures, for the same reason as in appear(): the coroutine outlives
    // the lambda object.
    auto run = [](QPointer<SDFirstBootModel> self, QPointer<SDCardService> service, QString disk,
                  std::optional<QString> uuid) -> QCoro::Task<> {
        SDCardService::EjectOutcome outcome;
        // If the service is already gone, the outcome keeps its default value.
        if (service)
            outcome = co_await service->eject(disk, uuid);
        if (!self)
            co_return;
        qCInfo(lcFirstBootPage) << "eject of" << disk << "ended:" << int(outcome.result);
        // Cleared before update(), so the page can offer the eject again if the disk is still
        // there. ejectFinished() comes last, when the flag and the note are both in place.
        self->m_isEjecting = false;
        self->m_ejectNote = SDFirstBootRules::ejectNote(outcome);
        self->update();
        emit self->ejectFinished();
    };
    run(this, m_service, *disk, uuid);
}

void SDFirstBootModel::checkNow()
{
    m_monitor->checkNow();
    update(); // the elapsed time in the caption is read afresh
}

void SDFirstBootModel::retryInstall()
{
    m_monitor->rerunInstall();
}

// Checks the stage again, because the hub may have gone since the button was drawn. An unknown
// host is passed on as an empty string.
void SDFirstBootModel::claimHub()
{
    if (m_monitor->stage() != Stage::HubUp)
        return;
    // The pending card stays until the claim succeeds: the claim page forgets it then.
    if (m_callbacks)
        m_callbacks->firstBootClaim(m_monitor->hubHost().value_or(QString()), WizardStage::kHubPort,
                                    m_monitor->pairingCode());
}

// Needs a known target; without one the press has no effect.
void SDFirstBootModel::restartPi()
{
    const std::optional<SSHInstaller::Target> target = m_monitor->target();
    // One action at a time: a second press leaves the problem of the first in place.
    if (!target || m_monitor->isActing())
        return;
    // Cleared before the new attempt, so an old failure is not shown as the result of this
    // restart.
    m_monitor->clearActionProblem();
    m_monitor->rebootPi(*target);
}

void SDFirstBootModel::readCodeAgain()
{
    m_monitor->retryPairingCode();
}

void SDFirstBootModel::resetHostKeys()
{
    m_monitor->forgetChangedHostKeys();
}

// Only opens the question; nothing is given up until forgetCard(). A repeated request, or one at a
// time when stopping is not offered, is ignored.
void SDFirstBootModel::askToStop()
{
    if (m_showsDiscard || !showsStop())
        return;
    m_showsDiscard = true;
    update();
}

void SDFirstBootModel::dismissStop()
{
    if (!m_showsDiscard)
        return;
    m_showsDiscard = false;
    update();
}

// Removes the stored pending card, while m_card in this object stays as it is. The callback comes
// last because it may take the page away, and nothing here uses the model after it.
void SDFirstBootModel::forgetCard()
{
    m_showsDiscard = false;
    SDPreparedCard::clearPending();
    update();
    if (m_callbacks)
        m_callbacks->back();
}

void SDFirstBootModel::back()
{
    if (m_callbacks)
        m_callbacks->back();
}
