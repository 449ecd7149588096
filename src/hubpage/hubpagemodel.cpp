#include "hubpage/hubpagemodel.h"
#include "hubpage/zigbeerules.h"

#include "connection/hubapi.h"
#include "connection/hubstore.h"
#include "hubpage/hubgates.h"
#include "hubpage/hubmembersmodel.h"
#include "hubpage/hubsessions.h"
#include "records/recordsupport.h"

#include <QLoggingCategory>

#include <vector>

using namespace Qt::StringLiterals;

namespace {
Q_LOGGING_CATEGORY(lcHubPage, "corvel.hubpage")

const QString kUnreachable = u"Could not reach the hub: "_s;
const QString kPartial = u"The hub answered, but Corvel couldn't read everything from it: "_s;
} // namespace

HubPageModel::HubPageModel(QObject *parent)
    : QObject(parent), m_activityRows(new HubActivityModel(this)), m_nameEditor(new HubNameEditor(this))
{
    m_options.clock = [] { return QDateTime::currentDateTimeUtc(); };
    connect(m_nameEditor, &HubNameEditor::began, this, &HubPageModel::renameBegan);
    m_membersCard = new HubMembersModel(this);
    m_membersCard->setPage(this);
}

HubPageModel::~HubPageModel()
{
    // Nothing the session does from here on may reach this half-destroyed page: let go of it
    // now rather than from QObject's `destroyed`, which comes after the page's own members are
    // gone. The page's stream closes (the session ends once its cards let go too).
    if (!m_session)
        return;
    disconnect(m_session, nullptr, this, nullptr);
    if (HubSocket *socket = m_session->socket())
        disconnect(socket, nullptr, this, nullptr);
    m_session->closeStream();
    if (m_sessions)
        m_sessions->release(m_hubID, this);
}

void HubPageModel::setOptions(Options options)
{
    if (!options.clock)
        options.clock = m_options.clock;
    m_options = std::move(options);
    m_activityRows->setTimeFormat(m_options.locale, m_options.zone);
}

void HubPageModel::setSessions(HubSessions *sessions)
{
    if (m_sessions == sessions)
        return;
    m_sessions = sessions;
    emit inputsChanged();
}

HubSessions *HubPageModel::sessions() const
{
    return m_sessions;
}

HubStore *HubPageModel::hubStore() const
{
    return m_store;
}

QObject *HubPageModel::hubStoreObject() const
{
    return m_store;
}

void HubPageModel::setHubStoreObject(QObject *store)
{
    setHubStore(qobject_cast<HubStore *>(store));
}

void HubPageModel::setHubStore(HubStore *store)
{
    if (m_store == store)
        return;
    m_store = store;
    emit inputsChanged();
}

void HubPageModel::setHubID(const QString &hubID)
{
    if (m_hubID == hubID || m_opened)
        return;
    m_hubID = hubID;
    emit inputsChanged();
}

void HubPageModel::open()
{
    if (m_opened || !m_sessions || m_hubID.isEmpty())
        return;
    if (HubSession *session = m_sessions->open(m_hubID, this))
        attach(session);
}

void HubPageModel::open(HubSession *session)
{
    if (m_opened || !session)
        return;
    m_hubID = session->hubID();
    attach(session);
}

void HubPageModel::attach(HubSession *session)
{
    m_opened = true;
    m_session = session;
    m_monitor = new HubStatusMonitor(this);
    m_monitor->setTiming(m_options.monitorTiming);

    connect(session, &HubSession::hubChanged, this, &HubPageModel::headerChanged);
    connect(session, &HubSession::addressChanged, this, &HubPageModel::onAddressChanged);
    connect(session, &HubSession::infoChanged, this, [this] {
        emit infoChanged();
        emit headerChanged();
        emit overviewChanged();
        connectStreams(); // the hub may just have said who it is
    });
    connect(session, &HubSession::gateInputsChanged, this, [this] {
        emit gatesChanged();
        emit overviewChanged(); // the Wi-Fi section follows "hub.wifi"
    });
    connect(session, &HubSession::ended, this, &HubPageModel::onSessionEnded);
    if (HubSocket *socket = session->socket()) {
        connect(socket, &HubSocket::permitJoinChanged, this, &HubPageModel::onPermitJoinFrame);
        connect(socket, &HubSocket::statusChanged, this, &HubPageModel::onStatusFrame);
        connect(socket, &HubSocket::activityChanged, this, [this, socket] { absorbActivity(socket->activity()); });
        connect(socket, &HubSocket::zigbeeEventsChanged, this, &HubPageModel::onZigbeeEvents);
        // What the stream holds already is its first value, not news.
        for (const QString &id : hubpagerules::newInterviewedEvents({}, socket->zigbeeEvents()))
            m_seenInterviewed.insert(id);
        // Every opening of the stream carries the token: the hub there says who it is first.
        // A page that has gone vouches for nobody.
        socket->setIdentityCheck([self = QPointer<HubPageModel>(this)](QUrl base) -> QCoro::Task<HubSocket::Identity> {
            if (!self)
                return [] () -> QCoro::Task<HubSocket::Identity> { co_return HubSocket::Identity::Unconfirmed; }();
            return self->checkStreamIdentity(std::move(base));
        });
    }
    connect(m_monitor, &HubStatusMonitor::lastAnsweredChanged, this, &HubPageModel::onProbeAnswered);
    connect(m_monitor, &HubStatusMonitor::infosChanged, this, &HubPageModel::onProbeInfo);
    connect(m_monitor, &HubStatusMonitor::connectionsChanged, this, &HubPageModel::headerChanged);
    connect(m_monitor, &HubStatusMonitor::isCheckingChanged, this, &HubPageModel::busyChanged);
    emit sessionChanged();
    emit headerChanged();
    emit infoChanged();
    emit overviewChanged();
    emit gatesChanged();

    load();
    restartMonitor();
    connectStreams();
}

KnownHub HubPageModel::hub() const
{
    if (std::optional<KnownHub> saved = savedHub())
        return *saved;
    return m_session ? m_session->hub() : KnownHub();
}

std::optional<KnownHub> HubPageModel::savedHub() const
{
    if (m_store) {
        if (std::optional<KnownHub> saved = m_store->hub(m_hubID))
            return saved;
    }
    if (m_session)
        return m_session->hub();
    return std::nullopt;
}

// ---- the hub's data -------------------------------------------------------------------------

std::optional<HubInfo> HubPageModel::info() const
{
    return m_session ? m_session->info() : std::nullopt;
}

std::optional<HubAISettings> HubPageModel::aiSettings() const
{
    return m_session ? m_session->gateInputs().aiSettings : std::nullopt;
}

QList<HubPermission> HubPageModel::permissionCatalog() const
{
    return m_session ? m_session->gateInputs().permissionCatalog : QList<HubPermission>();
}

void HubPageModel::setInfo(std::optional<HubInfo> info)
{
    if (m_session)
        m_session->setInfo(std::move(info));
}

void HubPageModel::setAISettings(std::optional<HubAISettings> settings)
{
    if (m_session)
        m_session->setAISettings(std::move(settings));
}

void HubPageModel::setDevices(QList<HubDeviceSummary> devices)
{
    if (devices == m_devices)
        return;
    m_devices = std::move(devices);
    emit devicesChanged();
    emit overviewChanged();
}

void HubPageModel::setMembers(QList<HubMember> members)
{
    if (m_session)
        m_session->setMembers(members);
    if (members == m_members)
        return;
    m_members = std::move(members);
    emit membersChanged();
    emit headerChanged(); // this computer's member name
}

void HubPageModel::setActivity(QList<HubActivityEntry> activity)
{
    if (activity != m_activity) {
        m_activity = std::move(activity);
        emit activityChanged();
    }
    m_activityRows->setEntries(m_activity, hubpagerules::kActivityShown);
}

// ---- loading --------------------------------------------------------------------------------

void HubPageModel::setLoadState(const QString &error, bool failed)
{
    if (error == m_loadError && failed == m_loadFailed)
        return;
    m_loadError = error;
    m_loadFailed = failed;
    emit loadStateChanged();
}

void HubPageModel::beginLoad()
{
    if (m_runningLoads++ == 0) {
        emit loadStateChanged();
        emit busyChanged();
    }
}

void HubPageModel::endLoad()
{
    if (--m_runningLoads == 0) {
        emit loadStateChanged();
        emit busyChanged();
    }
}

QCoro::Task<> HubPageModel::load()
{
    QPointer<HubPageModel> self(this);
    QPointer<HubSession> session = m_session;
    if (!session)
        co_return;
    const HubReadTicket read = m_loads.next();
    const std::optional<HubAPIClient> client = co_await session->awaitClient();
    if (!self || !read.isCurrent() || !client)
        co_return; // no client: nothing changes, not even `reloading`
    beginLoad();

    const IdentityAnswer hub = co_await askIdentity(read, *client);
    if (!self)
        co_return;
    if (hub.kind == IdentityAnswer::Dropped) {
        endLoad();
        co_return;
    }
    if (hub.kind == IdentityAnswer::Failed) {
        setLoadState(hub.sentence, true);
        endLoad();
        emit loadFinished();
        co_return;
    }
    if (hub.kind == IdentityAnswer::Another) {
        // Another hub answers at the saved address: nothing more goes there with the token. The
        // next answer of the saved hub loads again.
        setLoadState(m_loadError, true);
        endLoad();
        emit loadFinished();
        co_return;
    }

    bool complete = false;
    const HubFailureWording partial{kPartial, {}};
    auto devices = co_await read.run(*client, &HubAPIClient::devices, partial);
    if (!self)
        co_return;
    std::optional<QString> failure;
    int failureStatus = 0;
    if (devices.answered()) {
        setDevices(*devices.value);
        auto members = co_await read.run(*client, &HubAPIClient::members, partial);
        if (!self)
            co_return;
        if (members.answered()) {
            setMembers(*members.value);
            const auto newest = [](const HubAPIClient &c) { return c.activity(hubpagerules::kActivityLoadLimit); };
            auto activity = co_await read.run(*client, newest, partial);
            if (!self)
                co_return;
            if (activity.answered()) {
                setActivity(*activity.value);
                // Entries the stream brought meanwhile stay on the page.
                if (m_session && m_session->socket())
                    absorbActivity(m_session->socket()->activity());
                const HubFailureWording silent;
                auto ai = co_await read.run(*client, &HubAPIClient::aiSettings, silent);
                if (!self)
                    co_return;
                if (!ai.dropped()) {
                    // Optional data: a failure shows nothing.
                    setAISettings(ai.answered() ? std::optional(*ai.value) : std::nullopt);
                    complete = true;
                }
            } else if (activity.failed()) {
                failure = activity.sentence;
                failureStatus = activity.status();
            }
        } else if (members.failed()) {
            failure = members.sentence;
            failureStatus = members.status();
        }
    } else if (devices.failed()) {
        failure = devices.sentence;
        failureStatus = devices.status();
    }
    if (!read.isCurrent()) {
        endLoad();
        co_return;
    }
    if (complete) {
        emit loadAnswered();
        setLoadState({}, false);
    } else if (failure) {
        // A hub that refuses this computer a list leaves the page complete, with the banner.
        setLoadState(*failure, !(failureStatus == 401 || failureStatus == 403));
    }

    co_await runClosingSteps(*client);
    if (!self)
        co_return;
    endLoad();
    emit loadFinished();
}

QCoro::Task<HubPageModel::IdentityAnswer> HubPageModel::askIdentity(HubReadTicket read, HubAPIClient client)
{
    QPointer<HubPageModel> self(this);
    // Asked without the token. (Arguments of a co_await are named locals: GCC 12 mishandles
    // temporaries with destructors there.)
    const HubAPIClient anonymous = client.withoutToken();
    const HubFailureWording unreachable{kUnreachable, {}};
    auto hub = co_await read.run(anonymous, &HubAPIClient::hubInfo, unreachable);
    if (!self || hub.dropped())
        co_return IdentityAnswer{};
    if (hub.failed())
        co_return IdentityAnswer{IdentityAnswer::Failed, hub.sentence};
    setInfo(*hub.value);
    adoptName(*hub.value);
    co_return IdentityAnswer{hub.value->hubId == m_hubID ? IdentityAnswer::Itself : IdentityAnswer::Another, {}};
}

QCoro::Task<HubSocket::Identity> HubPageModel::checkStreamIdentity(QUrl base)
{
    QPointer<HubPageModel> self(this);
    QPointer<HubSession> session = m_session;
    if (!session)
        co_return HubSocket::Identity::Unconfirmed;
    const HubReadTicket read = m_identityReads.next();
    const std::optional<HubAPIClient> client = co_await session->awaitClient();
    // Only the session's own address is vouched for; a socket still aimed elsewhere stops.
    if (!self || !client || client->baseURL != base)
        co_return HubSocket::Identity::Unconfirmed;
    const IdentityAnswer answer = co_await askIdentity(read, *client);
    switch (answer.kind) {
    case IdentityAnswer::Itself: co_return HubSocket::Identity::Confirmed;
    case IdentityAnswer::Failed: co_return HubSocket::Identity::Unanswered;
    case IdentityAnswer::Another:
    case IdentityAnswer::Dropped: break;
    }
    co_return HubSocket::Identity::Unconfirmed;
}

void HubPageModel::addClosingStep(QObject *owner, ClosingStep step)
{
    if (!owner || !step)
        return;
    m_closingSteps.removeIf([](const Closing &c) { return !c.owner; });
    m_closingSteps.append({owner, std::move(step)});
}

QCoro::Task<> HubPageModel::runClosingSteps(HubAPIClient client)
{
    QPointer<HubPageModel> self(this);
    // All start now (tasks run until their first wait); the load waits for each in turn.
    std::vector<QCoro::Task<>> running;
    for (const Closing &c : std::as_const(m_closingSteps)) {
        if (c.owner)
            running.push_back(c.step(client.boundTo(c.owner)));
    }
    for (QCoro::Task<> &task : running) {
        try {
            co_await std::move(task);
        } catch (...) {
            // A step's failure or its card's end is that step's business, not the load's.
            if (!isCancellation(std::current_exception()))
                qCWarning(lcHubPage) << "A closing step of the hub page's load failed.";
        }
        if (!self)
            co_return;
    }
}

namespace {

// A read whose failures show nothing: the answer, or none when it failed or was overtaken, or
// when the page, its session or the client is gone.
template <typename T>
QCoro::Task<std::optional<T>> quietRead(QPointer<HubPageModel> self, QPointer<HubSession> session, HubReadTicket read,
                                        QCoro::Task<T> (HubAPIClient::*request)() const)
{
    if (!session)
        co_return std::nullopt;
    const std::optional<HubAPIClient> client = co_await session->awaitClient();
    if (!self || !read.isCurrent() || !client)
        co_return std::nullopt;
    const HubFailureWording silent;
    HubReadResult<T> result = co_await read.run(*client, request, silent);
    if (!self || !result.answered())
        co_return std::nullopt;
    co_return std::move(result.value);
}

} // namespace

QCoro::Task<> HubPageModel::reloadDevices()
{
    QPointer<HubPageModel> self(this);
    const HubReadTicket read = m_deviceReads.next();
    const auto devices = co_await quietRead(self, m_session, read, &HubAPIClient::devices);
    if (self && devices)
        setDevices(*devices);
}

QCoro::Task<> HubPageModel::reloadMembers()
{
    QPointer<HubPageModel> self(this);
    const HubReadTicket read = m_memberReads.next();
    const auto members = co_await quietRead(self, m_session, read, &HubAPIClient::members);
    if (self && members)
        setMembers(*members);
}

QCoro::Task<> HubPageModel::loadPermissionCatalog()
{
    if (!permissionCatalog().isEmpty())
        co_return; // read once per page
    QPointer<HubPageModel> self(this);
    const HubReadTicket read = m_catalogReads.next();
    const auto catalog = co_await quietRead(self, m_session, read, &HubAPIClient::permissions);
    if (self && catalog && m_session)
        m_session->setPermissionCatalog(catalog->value_or(QList<HubPermission>()));
}

// ---- the monitor and the reactions ----------------------------------------------------------

void HubPageModel::restartMonitor()
{
    if (m_monitor && m_session)
        m_monitor->run({hub()});
}

void HubPageModel::onAddressChanged()
{
    ++m_recheck;
    restartMonitor();
    connectStreams();
    load();
    emit headerChanged();
}

void HubPageModel::onProbeAnswered()
{
    const std::optional<QDateTime> answered = m_monitor->lastAnswered(hub());
    if (answered == m_lastAnswered)
        return;
    m_lastAnswered = answered;
    if (answered && !isReloading() && (m_loadFailed || !info()))
        load();
}

void HubPageModel::onProbeInfo()
{
    const std::optional<HubInfo> probed = m_monitor->info(hub());
    emit headerChanged(); // replaced or not
    // The same answer as last time changes nothing, unless the page has since heard another hub
    // at the address (a load or the stream's check): then the probe's answer is the newer one.
    const std::optional<HubInfo> current = info();
    const bool otherHubSince = probed && current && current->hubId != probed->hubId;
    if (probed == m_lastProbeInfo && !otherHubSince)
        return;
    const bool wasReplaced = m_lastProbeInfo && m_lastProbeInfo->hubId != m_hubID;
    m_lastProbeInfo = probed;
    if (!probed)
        return;
    setInfo(probed); // also when it names another hub
    adoptName(*probed);
    if (wasReplaced != (probed->hubId != m_hubID))
        connectStreams();
    if (probed->zigbee && probed->zigbee->permitJoin)
        setPermitJoinDeadline(probed->zigbee->permitJoin->active, probed->zigbee->permitJoin->remainingSeconds);
}

void HubPageModel::adoptName(const HubInfo &answer)
{
    const std::optional<KnownHub> saved = savedHub();
    if (!saved || !m_store)
        return;
    if (const std::optional<QString> name = hubpagerules::nameToAdopt(answer, *saved))
        m_store->rename(*saved, *name);
}

void HubPageModel::onStatusFrame()
{
    const std::optional<HubStatusFrame> frame = m_session && m_session->socket() ? m_session->socket()->status() : std::nullopt;
    std::optional<HubInfo> current = info();
    if (!frame || !current)
        return; // a frame before the hub is known is dropped
    if (frame->zigbee)
        current->zigbee = frame->zigbee;
    if (frame->radio)
        current->radio = frame->radio;
    setInfo(current);
    if (frame->zigbee && frame->zigbee->permitJoin)
        setPermitJoinDeadline(frame->zigbee->permitJoin->active, frame->zigbee->permitJoin->remainingSeconds);
}

void HubPageModel::onPermitJoinFrame()
{
    const std::optional<HubPermitJoin> permit =
        m_session && m_session->socket() ? m_session->socket()->permitJoin() : std::nullopt;
    if (permit)
        setPermitJoinDeadline(permit->active, permit->remainingSeconds);
}

void HubPageModel::onZigbeeEvents()
{
    if (!m_session || !m_session->socket())
        return;
    const QStringList fresh = hubpagerules::newInterviewedEvents(m_seenInterviewed, m_session->socket()->zigbeeEvents());
    if (fresh.isEmpty())
        return;
    for (const QString &id : fresh)
        m_seenInterviewed.insert(id);
    reloadDevices();
}

void HubPageModel::setPermitJoinDeadline(bool active, qint64 remainingSeconds)
{
    std::optional<QDateTime> deadline;
    if (active)
        deadline = m_options.clock().addSecs(zigbeerules::clampRemainingSeconds(remainingSeconds));
    if (deadline == m_permitJoinDeadline)
        return;
    m_permitJoinDeadline = deadline;
    emit permitJoinChanged();
}

void HubPageModel::onSessionEnded()
{
    if (m_session && m_session->isForgotten())
        emitClosed();
}

void HubPageModel::emitClosed()
{
    if (m_closed)
        return;
    m_closed = true;
    // On the next turn: whoever hears it may destroy the page, which is still at work now.
    QMetaObject::invokeMethod(this, &HubPageModel::closed, Qt::QueuedConnection);
}

// ---- activity -------------------------------------------------------------------------------

void HubPageModel::absorbActivity(const QList<HubActivityEntry> &entries)
{
    hubpagerules::ActivityMerge merge = hubpagerules::absorbActivity(m_activity, entries, m_apiKeysLoaded);
    if (!merge.changed())
        return;
    setActivity(std::move(merge.activity));
    emit activityAbsorbed(merge.fresh);
    if (merge.reloadApiKeys)
        emit apiKeysOutdated();
    if (merge.inviteUsed)
        emit inviteUsed();
    if (merge.signInCodeUsed)
        emit signInCodeUsed();
    if (merge.reloadMembers)
        reloadMembers();
}

void HubPageModel::setApiKeysLoaded(bool loaded)
{
    if (loaded == m_apiKeysLoaded)
        return;
    m_apiKeysLoaded = loaded;
    emit apiKeysLoadedChanged();
}

// ---- the header -----------------------------------------------------------------------------

bool HubPageModel::isReplaced() const
{
    // The monitor's probe, or the latest answer of the page's own (a load, the stream's check).
    const std::optional<HubInfo> current = info();
    return (m_monitor && m_monitor->isReplaced(hub())) || (current && current->hubId != m_hubID);
}

QString HubPageModel::displayName() const
{
    return hubpagerules::displayName(hub(), info(), isReplaced());
}

bool HubPageModel::canRename() const
{
    return hubpagerules::canRename(info(), isReplaced());
}

QString HubPageModel::macMemberName() const
{
    return hubpagerules::macMemberName(hub(), m_members, isReplaced());
}

QString HubPageModel::joinedAsLine() const
{
    return hubpagerules::joinedAsLine(hub(), macMemberName());
}

HubConnection HubPageModel::connection() const
{
    return m_monitor ? m_monitor->connection(hub()) : HubConnection::Checking;
}

bool HubPageModel::isLive() const
{
    return connection() == HubConnection::Online && !isReplaced();
}

bool HubPageModel::isBusy() const
{
    return (m_monitor && m_monitor->isChecking()) || isReloading();
}

QString HubPageModel::missingHubExplanation() const
{
    const KnownHub h = hub();
    return hubpagerules::missingHubExplanation(h.host, h.port);
}

QString HubPageModel::replacementFact() const
{
    const KnownHub h = hub();
    std::optional<HubInfo> replacement = m_monitor ? m_monitor->replacement(h) : std::nullopt;
    if (const std::optional<HubInfo> current = info(); !replacement && current && current->hubId != m_hubID)
        replacement = current;
    return hubpagerules::replacementFact(h.host, h.port, replacement);
}

void HubPageModel::checkAgain()
{
    if (!m_session)
        return;
    ++m_recheck;
    restartMonitor();
    load();
}

void HubPageModel::forgetHub()
{
    const std::optional<KnownHub> saved = savedHub();
    if (!m_store || !saved) {
        emitClosed();
        return;
    }
    // The store drops the entry at once, which ends the session (and closes the page); the
    // token and the journal go after it.
    QPointer<HubPageModel> self(this);
    auto forget = [](QPointer<HubStore> store, KnownHub hub) -> QCoro::Task<> {
        if (store)
            co_await store->forget(hub);
    };
    forget(m_store, *saved);
    if (self)
        emitClosed();
}

void HubPageModel::applyHubName(const QString &name)
{
    if (name.isEmpty())
        return;
    if (std::optional<HubInfo> current = info()) {
        current->name = name;
        setInfo(current);
    }
    if (const std::optional<KnownHub> saved = savedHub(); saved && m_store)
        m_store->rename(*saved, name);
    if (m_monitor)
        m_monitor->sweep({hub()});
}

// ---- tabs and streams -----------------------------------------------------------------------

void HubPageModel::setTab(HubTab::Tab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    emit tabChanged();
    connectStreams();
}

void HubPageModel::setTabValue(int tab)
{
    for (HubTab::Tab t : HubTab::all()) {
        if (int(t) == tab) {
            setTab(t);
            return;
        }
    }
}

bool HubPageModel::answersAsItself() const
{
    const std::optional<HubInfo> current = info();
    return current && current->hubId == m_hubID && !isReplaced();
}

void HubPageModel::connectStreams()
{
    if (!m_session)
        return;
    if (isReplaced()) {
        // The stream would reconnect, token and all, to the hub that answers there now.
        m_session->closeStream();
        return;
    }
    // The token goes only to the saved hub: the stream waits until the hub has said who it is.
    if (!answersAsItself())
        return;
    // The session opens the stream with the saved token once its client is read, and opens
    // nothing without a token.
    m_session->openStream(HubTab::streams(m_tab));
}

// ---- the Overview and the hosted tabs -------------------------------------------------------

QList<HubStat> HubPageModel::overviewStats() const
{
    return hubpagerules::overviewStats(m_devices, info());
}

bool HubPageModel::showsSoftwareSection() const
{
    return hubpagerules::showsSoftwareSection(info());
}

bool HubPageModel::showsZigbeeProblemSection() const
{
    return hubpagerules::showsZigbeeProblemSection(info());
}

bool HubPageModel::showsRadiosSection() const
{
    return hubpagerules::showsRadiosSection(info());
}

int HubPageModel::wifiSection() const
{
    return hubpagerules::wifiSection(info(), holds(QString::fromLatin1(hubpermission::wifi)));
}

bool HubPageModel::offersApiKeys() const
{
    const std::optional<HubInfo> current = info();
    return current && current->apiKeys;
}

int HubPageModel::apiKeysSection() const
{
    return hubpagerules::apiKeysSection(info());
}

int HubPageModel::rolesSection() const
{
    return hubpagerules::rolesSection(gateInputs().access);
}

bool HubPageModel::showsMqttCredentials() const
{
    return hubgates::showsMqttCredentials(gateInputs());
}

bool HubPageModel::showsAISettingsCards() const
{
    const HubGateInputs inputs = gateInputs();
    return hubgates::holds(inputs, QString::fromLatin1(hubpermission::ai)) && hubgates::hasAIKey(inputs);
}

// ---- gates ----------------------------------------------------------------------------------

HubGateInputs HubPageModel::gateInputs() const
{
    return m_session ? m_session->gateInputs() : HubGateInputs();
}

bool HubPageModel::holds(const QString &permission) const
{
    return hubgates::holds(gateInputs(), permission);
}

bool HubPageModel::isOwner() const
{
    return hubgates::isOwner(gateInputs());
}

QList<HubRole> HubPageModel::assignableRoles() const
{
    return hubgates::assignableRoles(gateInputs());
}

std::optional<HubRole> HubPageModel::defaultInviteRole() const
{
    return hubgates::defaultInviteRole(gateInputs());
}

QVariant HubPageModel::defaultInviteRoleValue() const
{
    return records::optionalValue(defaultInviteRole());
}

qint64 HubPageModel::ownerCount() const
{
    return hubgates::ownerCount(gateInputs());
}

bool HubPageModel::lacksMqttPermission() const
{
    return hubgates::lacksMqttPermission(gateInputs());
}

bool HubPageModel::recognitionEnabled() const
{
    return hubgates::recognitionEnabled(gateInputs());
}

// ---- role changes for the roles card ----------------------------------------------------------

namespace {

// One role change for `page`, bound to it: nothing when the hub took it or the page went (nobody
// is left to tell), else the lead-in and the failure's description.
template <typename T>
QCoro::Task<std::optional<QString>> sendRoleChange(QPointer<HubPageModel> page,
                                                   std::function<QCoro::Task<T>(const HubAPIClient &)> send,
                                                   QString leadIn)
{
    QPointer<HubSession> session = page ? page->session() : nullptr;
    std::optional<HubAPIClient> client;
    if (session)
        client = co_await session->awaitClient();
    if (!page)
        co_return std::nullopt;
    if (!client)
        co_return u"Corvel has no access saved for this hub."_s;
    const auto result = co_await sendHubRequest<T>(client->boundTo(page.data()), std::move(send));
    if (!result.failed())
        co_return std::nullopt;
    co_return HubFailureWording{leadIn, {}}.sentence(result.error);
}

} // namespace

QCoro::Task<std::optional<QString>> HubPageModel::saveRole(HubRole role, std::optional<QString> name,
                                                           std::optional<QStringList> permissions)
{
    const QString id = role.id;
    std::function<QCoro::Task<HubRole>(const HubAPIClient &)> send = [id, name, permissions](const HubAPIClient &c) {
        return c.updateRole(id, name, permissions);
    };
    const QString leadIn = u"Corvel couldn't change "_s + role.name + u". "_s;
    co_return co_await sendRoleChange<HubRole>(this, std::move(send), leadIn);
}

QCoro::Task<std::optional<QString>> HubPageModel::addRole(QString name)
{
    std::function<QCoro::Task<HubRole>(const HubAPIClient &)> send = [name](const HubAPIClient &c) {
        return c.createRole(name, QStringList());
    };
    const QString leadIn = u"Corvel couldn't add that role. "_s;
    co_return co_await sendRoleChange<HubRole>(this, std::move(send), leadIn);
}

QCoro::Task<std::optional<QString>> HubPageModel::removeRole(HubRole role)
{
    const QString id = role.id;
    std::function<QCoro::Task<>(const HubAPIClient &)> send = [id](const HubAPIClient &c) { return c.deleteRole(id); };
    const QString leadIn = u"Corvel couldn't remove "_s + role.name + u". "_s;
    co_return co_await sendRoleChange<void>(this, std::move(send), leadIn);
}
