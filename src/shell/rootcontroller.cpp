/*
 * Joins the saved hubs, local-network access, the sidebar's selection and the status monitor into
 * one routed page. The page is not stored: page() and the routed-hub getters derive it on each
 * read, and routeChanged tells QML to read again. wire() connects the services once, route() opens
 * the way for pages, and start() and stop() bracket the sweep, the prune timer and the feedback
 * reports. A change of the store or of access goes through one handler, which settles the
 * selection or the browser before the sweep, the signals and the feedback.
 */
#include "shell/rootcontroller.h"

#include "shell/feedbackmodel.h"
#include "shell/shelllog.h"
#include "shell/shellservices.h"

#include "connection/bonjourbrowser.h"
#include "connection/hubstore.h"
#include "connection/mqttjournal.h"
#include "hubpage/hubsessions.h"
#include "install/pendingpiinstall.h"
#include "provisioning/sdpreparedcard.h"
#include "provisioning/localnetworkaccess.h"
#include "wizard/wizardservices.h"

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kPendingRecordSeconds = 604800; // seven days
}

RootController::RootController(QObject *parent) : RootController(Services{}, defaultOptions(nullptr), parent) {}

// The monitor is made before wire(), which hands it to the sidebar and connects its signals.
// Without a hub store the controller stays unwired until setServices() brings one.
RootController::RootController(const Services &services, Options options, QObject *parent)
    : QObject(parent), m_services(services), m_options(std::move(options))
{
    m_statuses = new HubStatusMonitor(this);
    m_statuses->setTiming(m_options.sweepTiming);
    m_pruneTimer.setInterval(m_options.pruneInterval);
    connect(&m_pruneTimer, &QTimer::timeout, this, &RootController::pruneJournals);
    if (m_services.hubStore)
        wire();
}

// A window destroyed while still started withdraws its hub from the feedback model, which is not
// owned here.
RootController::~RootController()
{
    if (m_started)
        stop();
}

// Services can be replaced only until the controller is wired, because the sidebar, the sessions
// and the wizard services are built from that first set. An object without a hub store leaves it
// unwired, so another one can still be assigned.
void RootController::setServices(ShellServices *services)
{
    if (m_wired || !services || services == m_shellServices)
        return;
    m_shellServices = services;
    m_services = services->rootServices();
    m_options = services->rootOptions();
    // The constructor applied the default options, so both timings have to be applied again.
    m_statuses->setTiming(m_options.sweepTiming);
    m_pruneTimer.setInterval(m_options.pruneInterval);
    if (m_services.hubStore)
        wire();
    emit servicesChanged();
}

// QML calls this after the initial properties are set, so being unwired here means that no usable
// services were given. It only warns; route() and start() then do nothing.
void RootController::componentComplete()
{
    if (!m_wired)
        qCWarning(lcShell) << "a main window's controller was made without the app's services";
}

void RootController::wire()
{
    Q_ASSERT(m_services.hubStore);
    m_wired = true;
    m_sidebar = new SidebarModel(m_services.hubStore, m_statuses, m_services.browser, m_services.updater, this);
    m_hubSessions = new HubSessions(m_services.hubStore, {m_services.journal, {}}, this);
    m_wizardServices = new WizardServices({m_services.hubStore, m_services.browser, m_services.localNetwork}, {}, this);
    connect(m_sidebar, &SidebarModel::selectionChanged, this, [this] {
        emit routeChanged();
        publishFeedbackHub();
    });
    connect(m_sidebar, &SidebarModel::selectedAgain, this, [this] {
        if (page() == RoutedPage::Wizard)
            emit setUpHubChosenAgain();
    });
    connect(m_services.hubStore, &HubStore::hubsChanged, this, &RootController::onHubsChanged);
    connect(m_statuses, &HubStatusMonitor::connectionsChanged, this, &RootController::publishFeedbackHub);
    connect(m_statuses, &HubStatusMonitor::infosChanged, this, &RootController::publishFeedbackHub);
    if (m_services.localNetwork) {
        // Seeded with the present standing, so that the first signal is compared with a real value
        // instead of -1.
        m_lastStanding = int(m_services.localNetwork->standing());
        connect(m_services.localNetwork, &LocalNetworkAccess::standingChanged, this,
                &RootController::onStandingChanged);
    }
    if (m_services.browser) {
        // Seeded with the present list, so only a later difference reaches follow(); a repeated
        // signal with an equal list is dropped.
        m_lastAnnounced = m_services.browser->hubs();
        connect(m_services.browser, &BonjourBrowser::hubsChanged, this, [this] {
            const QList<DiscoveredHub> now = m_services.browser->hubs();
            if (now == m_lastAnnounced)
                return;
            m_lastAnnounced = now;
            if (m_services.hubStore)
                m_services.hubStore->follow(now);
        });
    }
}

RootController::Options RootController::defaultOptions(MqttJournal *journal)
{
    Options o;
    o.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (journal)
        o.pruneJournals = [journal](const QStringList &keep) { journal->prune(keep); };
    // Both loaders read their file as the wizard does and answer nothing for a missing,
    // unreadable or stale record; nothing is written or deleted here.
    o.cardPreparedAt = [] {
        const auto card = SDPreparedCard::loadPending(QDateTime::currentDateTimeUtc());
        return card ? std::optional(card->preparedAt) : std::nullopt;
    };
    o.installStartedAt = [] {
        const auto install = PendingPiInstall::load(QDateTime::currentDateTimeUtc());
        return install ? std::optional(install->startedAt) : std::nullopt;
    };
    return o;
}

void RootController::route()
{
    if (!m_wired)
        return;
    // When a selection exists before the first route(), no selection change announces that page()
    // has stopped being Empty, so the signal has to be sent by hand that one time.
    const bool firstRoute = !m_routing;
    // Set before the selection changes, because routeChanged makes QML read page(), which stays
    // Empty until this is true.
    m_routing = true;
    if (!m_sidebar->selection())
        m_sidebar->setSelection(initialDestination()); // a new selection announces the route
    else if (firstRoute)
        emit routeChanged();
    // Announced hubs belong to what the window shows first (sidebar card, wizard's picker);
    // starting a running browser keeps it.
    if (isAccessClear() && m_services.browser)
        m_services.browser->start();
}

void RootController::start()
{
    if (!m_wired || m_started)
        return;
    // Must come before the calls below: the sweep and the feedback report both return at once
    // while this is false.
    m_started = true;
    route();
    restartSweepIfNeeded(true);
    pruneJournals();
    m_pruneTimer.start();
    // Makes the first report go out even if it says that no hub is open.
    m_published = false;
    publishFeedbackHub();
}

// Ends the background work but keeps the selection, the routing and the browser as they are, so a
// later start() carries on from the same selection.
void RootController::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_pruneTimer.stop();
    m_statuses->cancelRun();
    m_sweepIdentity.reset();
    if (m_services.feedback)
        m_services.feedback->setOpenHub(std::nullopt);
    m_published = false;
}

std::optional<CorvelDestination> RootController::selection() const
{
    return m_sidebar ? m_sidebar->selection() : std::nullopt;
}

void RootController::setSelection(const CorvelDestination &destination)
{
    if (m_sidebar)
        m_sidebar->setSelection(destination);
}

std::optional<KnownHub> RootController::savedHub(const QString &hubID) const
{
    return m_services.hubStore ? m_services.hubStore->hub(hubID) : std::nullopt;
}

// The fallback is computed, not stored, so asking for the destination never changes the selection.
CorvelDestination RootController::currentDestination() const
{
    if (const auto s = selection())
        return *s;
    const QList<KnownHub> hubs = m_services.hubStore ? m_services.hubStore->hubs() : QList<KnownHub>();
    return hubs.isEmpty() ? CorvelDestination::setupHub() : CorvelDestination::hub(hubs.first().hubID);
}

// secsTo(now) is the record's age. Six days give 518400, which is below the limit and recent;
// exactly seven days give 604800, which is not. A future date gives a negative age and passes; a
// missing or invalid date fails.
bool RootController::isRecent(const std::optional<QDateTime> &when, const QDateTime &now)
{
    // A date in the future counts as recent: the set-up it belongs to may still be running.
    return when && when->isValid() && when->secsTo(now) < kPendingRecordSeconds;
}

CorvelDestination RootController::initialDestination() const
{
    // The clock is read once, so both records are judged against the same moment.
    const QDateTime now = m_options.now ? m_options.now() : QDateTime::currentDateTimeUtc();
    if (m_options.cardPreparedAt && isRecent(m_options.cardPreparedAt(), now))
        return CorvelDestination::setupHub();
    if (m_options.installStartedAt && isRecent(m_options.installStartedAt(), now))
        return CorvelDestination::setupHub();
    const QList<KnownHub> hubs = m_services.hubStore ? m_services.hubStore->hubs() : QList<KnownHub>();
    return hubs.isEmpty() ? CorvelDestination::setupHub() : CorvelDestination::hub(hubs.first().hubID);
}

void RootController::onHubsChanged()
{
    const QList<KnownHub> hubs = m_services.hubStore->hubs();
    // Repairs the selection first, so that the signal and the report below do not describe a
    // forgotten hub.
    hubsChanged(hubs);
    restartSweepIfNeeded();
    // Sent even when the selection stayed put, since the routed hub's name or address may have
    // changed.
    emit routeChanged();
    publishFeedbackHub();
}

// With hubs A, B and C saved and B selected, forgetting B selects A; forgetting the last hub
// selects the wizard. Destinations that are not hubs are left alone. With nothing selected the
// fallback is already valid, so nothing gets selected here ahead of route().
void RootController::hubsChanged(const QList<KnownHub> &hubs)
{
    CorvelDestination current;
    if (const auto s = selection())
        current = *s;
    else
        current = hubs.isEmpty() ? CorvelDestination::setupHub() : CorvelDestination::hub(hubs.first().hubID);
    if (!current.isHub())
        return;
    for (const KnownHub &hub : hubs) {
        if (hub.hubID == current.hubID)
            return;
    }
    setSelection(hubs.isEmpty() ? CorvelDestination::setupHub() : CorvelDestination::hub(hubs.first().hubID));
}

void RootController::hubPageClosed()
{
    if (m_services.hubStore)
        hubsChanged(m_services.hubStore->hubs());
}

// An empty or unknown id falls back to the first saved hub; with no hub saved the selection stays
// as it is.
void RootController::openHub(const QString &hubID)
{
    if (!hubID.isEmpty() && savedHub(hubID)) {
        setSelection(CorvelDestination::hub(hubID));
        return;
    }
    if (m_services.hubStore && !m_services.hubStore->hubs().isEmpty())
        setSelection(CorvelDestination::hub(m_services.hubStore->hubs().first().hubID));
}

// Without an access service there is nothing to wait for, so access counts as clear.
bool RootController::isAccessClear() const
{
    return !m_services.localNetwork || m_services.localNetwork->standing() == LocalNetworkAccess::Standing::clear;
}

int RootController::accessStanding() const
{
    // The standing crosses from one enum to the other as a plain number, so both must keep the
    // same order.
    if (m_services.localNetwork)
        return int(m_services.localNetwork->standing());
    return AccessStanding::Clear;
}

void RootController::askForAccess()
{
    if (m_services.localNetwork)
        m_services.localNetwork->ask();
}

void RootController::onStandingChanged()
{
    // Kept apart because m_lastStanding is overwritten before the check for an earlier refusal.
    const int old = m_lastStanding;
    const auto standing = m_services.localNetwork->standing();
    if (int(standing) == old)
        return;
    m_lastStanding = int(standing);
    if (m_started && standing == LocalNetworkAccess::Standing::clear && m_services.browser) {
        // A browse the system refused is begun anew; otherwise start() keeps a running one.
        if (old == int(LocalNetworkAccess::Standing::refused))
            m_services.browser->stop();
        m_services.browser->start();
    }
    restartSweepIfNeeded();
    emit accessChanged();
    emit routeChanged();
    publishFeedbackHub();
}

// Access that is not clear gets an identity too, so repeated calls with the same hubs do not
// cancel and signal again. `force` skips the comparison and restarts in any case.
void RootController::restartSweepIfNeeded(bool force)
{
    if (!m_started)
        return;
    const QList<KnownHub> hubs = m_services.hubStore->hubs();
    // Being a set, the records compare equal after a mere reordering, which leaves the running
    // sweep undisturbed.
    const std::pair<QSet<KnownHub>, bool> identity{QSet<KnownHub>(hubs.begin(), hubs.end()), isAccessClear()};
    if (!force && m_sweepIdentity == identity)
        return;
    m_sweepIdentity = identity;
    ++m_sweepStarts;
    if (!identity.second) {
        m_statuses->cancelRun();
        emit sweepRestarted(false);
        return;
    }
    m_statuses->run(hubs); // runs until cancelled by the next run, cancelRun() or the monitor's end
    emit sweepRestarted(true);
}

RoutedPage::Page RootController::page() const
{
    // Nothing is routed before the first route(): a window builds no page it would replace at
    // once (the wizard, before the initial destination is known).
    if (!m_routing)
        return RoutedPage::Empty;
    const CorvelDestination d = currentDestination();
    switch (d.kind) {
    case DestinationKind::SetupHub:
        return RoutedPage::Wizard;
    case DestinationKind::DeviceCorvel:
        return RoutedPage::DeviceCorvel;
    case DestinationKind::Integrations:
        return RoutedPage::Integrations;
    case DestinationKind::Hub:
        break;
    }
    // Checked before access, so a selected hub that is no longer saved shows the empty page and
    // not the access panel.
    if (!savedHub(d.hubID))
        return RoutedPage::Empty;
    return isAccessClear() ? RoutedPage::HubDetail : RoutedPage::LocalNetworkHub;
}

// Looks the record up on every call, so the getters below follow edits at once and return empty
// strings when no saved hub is routed.
std::optional<KnownHub> RootController::routedHub() const
{
    const CorvelDestination d = currentDestination();
    return d.isHub() ? savedHub(d.hubID) : std::nullopt;
}

QString RootController::routedHubID() const
{
    const auto hub = routedHub();
    return hub ? hub->hubID : QString();
}

QString RootController::routedHubName() const
{
    const auto hub = routedHub();
    return hub ? hub->name : QString();
}

QString RootController::routedHubAddress() const
{
    const auto hub = routedHub();
    return hub ? hub->host + u":"_s + QString::number(hub->port) : QString();
}

QString RootController::reachabilityWord(HubConnection connection)
{
    switch (connection) {
    case HubConnection::Checking:
        return u"connecting"_s;
    case HubConnection::Online:
        return u"reachable"_s;
    case HubConnection::Offline:
        break;
    }
    return u"out_of_reach"_s;
}

std::optional<FeedbackHub> RootController::feedbackHub() const
{
    const auto hub = routedHub();
    if (!hub)
        return std::nullopt;
    // Here version and build are left out even if the monitor holds an info for this hub.
    if (!isAccessClear() || m_statuses->isReplaced(*hub))
        return FeedbackHub{std::nullopt, std::nullopt, u"out_of_reach"_s};
    FeedbackHub facts;
    if (const auto info = m_statuses->info(*hub)) {
        facts.version = info->version;
        facts.build = info->build;
    }
    facts.reachability = reachabilityWord(m_statuses->connection(*hub));
    return facts;
}

// Many signals lead here, so equal facts are sent only once. m_published tells "nothing sent yet"
// from "sent that no hub is open", which the empty optional alone could not.
void RootController::publishFeedbackHub()
{
    if (!m_started || !m_services.feedback)
        return;
    const auto facts = feedbackHub();
    if (m_published && facts == m_publishedHub)
        return;
    // Recorded before the call, so a publish triggered from within setOpenHub() finds equal facts
    // and stops.
    m_published = true;
    m_publishedHub = facts;
    m_services.feedback->setOpenHub(facts);
}

// Runs at start and on each timer tick. With no hubs saved it still calls the function, with an
// empty keep list.
void RootController::pruneJournals()
{
    if (!m_options.pruneJournals || !m_services.hubStore)
        return;
    QStringList keep;
    for (const KnownHub &hub : m_services.hubStore->hubs())
        keep.append(hub.hubID);
    m_options.pruneJournals(keep);
}
