/*
 * Runs one hub page from opening to closing. attach takes a session, wires its signals, its
 * socket, its identity guard and a monitor to the page, then starts a load. load is a coroutine
 * that reads the lists in turn, and after a wait it checks that the page still exists and that no
 * newer load has overtaken its ticket. Monitor answers, stream frames and address changes later
 * feed the same setters or start another load. m_runningLoads counts the loads at work, so
 * beginLoad and endLoad must pair up for as long as the page lives.
 */
#include "hubpage/hubpagemodel.h"
#include "hubpage/zigbeerules.h"

#include "connection/hubapi.h"
#include "connection/hubstore.h"
#include "hubpage/hubgates.h"
#include "hubpage/hubidentityguard.h"
#include "hubpage/hubmembersmodel.h"
#include "hubpage/hubsessions.h"
#include "hubpage/hubupdatecardmodel.h"
#include "hubpage/hubzigbeenetworkswitch.h"
#include "hubpage/radioscardmodel.h"
#include "records/recordsupport.h"

#include <QLoggingCategory>

#include <vector>

using namespace Qt::StringLiterals;

namespace {
Q_LOGGING_CATEGORY(lcHubPage, "corvel.hubpage")

const QString kPartial = u"The hub answered, but Corvel couldn't read everything from it: "_s;
} // namespace

HubPageModel::HubPageModel(QObject *parent)
    : QObject(parent), m_activityRows(new HubActivityModel(this)), m_nameEditor(new HubNameEditor(this))
{
    // setOptions keeps this clock when its options bring none, so m_options.clock can be called
    // without a test.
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
    disconnect(m_session->identity(), nullptr, this, nullptr);
    if (HubSocket *socket = m_session->socket())
        disconnect(socket, nullptr, this, nullptr);
    m_session->identity()->closeStream();
    // A page opened over a session its caller made may have no HubSessions to give it back to.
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
    // The id is frozen once a session is attached: the store lookups and replacementFact go by it,
    // and changing it would pair this session with another hub's entry.
    if (m_hubID == hubID || m_opened)
        return;
    m_hubID = hubID;
    emit inputsChanged();
}

void HubPageModel::open()
{
    // With an input still lacking this does nothing and leaves m_opened false, so a later call can
    // still open the page.
    if (m_opened || !m_sessions || m_hubID.isEmpty())
        return;
    if (HubSession *session = m_sessions->open(m_hubID, this))
        attach(session);
}

void HubPageModel::open(HubSession *session)
{
    if (m_opened || !session)
        return;
    // Assigned directly, since this page may never have been given an id; it has to match the
    // session before attach looks the hub up.
    m_hubID = session->hubID();
    attach(session);
}

// Runs once per page. Every signal is connected before load, restartMonitor and connectStreams
// start at the end, so nothing they set off goes unheard. The page's own change signals go out in
// between, when the session's data can already be read through the getters.
void HubPageModel::attach(HubSession *session)
{
    m_opened = true;
    m_session = session;
    // The monitor is null until here, which is why connection, isBusy and replacementFact test it.
    m_monitor = new HubStatusMonitor(this);
    m_monitor->setTiming(m_options.monitorTiming);

    connect(session, &HubSession::hubChanged, this, &HubPageModel::headerChanged);
    connect(session, &HubSession::addressChanged, this, &HubPageModel::onAddressChanged);
    connect(session, &HubSession::infoChanged, this, [this] {
        emit infoChanged();
        emit headerChanged();
        emit overviewChanged();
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
        for (const QString &id : hubpagerules::newInterviewedEvents({}, session->socket()->zigbeeEvents()))
            m_seenInterviewed.insert(id);
    }
    HubIdentityGuard *identity = session->identity();
    identity->follow(m_monitor);
    connect(identity, &HubIdentityGuard::answered, this, &HubPageModel::adoptName);
    connect(identity, &HubIdentityGuard::probed, this, &HubPageModel::onProbed);
    connect(identity, &HubIdentityGuard::changed, this, &HubPageModel::headerChanged); // replaced or not
    connect(m_monitor, &HubStatusMonitor::lastAnsweredChanged, this, &HubPageModel::onProbeAnswered);
    connect(m_monitor, &HubStatusMonitor::connectionsChanged, this, &HubPageModel::headerChanged);
    connect(m_monitor, &HubStatusMonitor::isCheckingChanged, this, &HubPageModel::busyChanged);
    emit sessionChanged();
    emit headerChanged();
    emit infoChanged();
    emit overviewChanged();
    emit gatesChanged();

    // The Software card's closing step (the update check, the automatic-update setting) is part of
    // every load, the first included, whether or not the Overview has drawn the card yet.
    HubUpdateCardModel::forPage(this);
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
    // The store's entry comes first because renames are written to it; the session's copy serves a
    // page that has no store or whose hub is not in it.
    if (m_store) {
        if (std::optional<KnownHub> saved = m_store->hub(m_hubID))
            return saved;
    }
    if (m_session)
        return m_session->hub();
    return std::nullopt;
}

// ---- the hub's data -------------------------------------------------------------------------

void HubPageModel::setInfo(std::optional<HubInfo> info)
{
    // Nothing is emitted here: the page's signals follow from the session's infoChanged, wired in
    // attach. Before a session is attached the value is dropped.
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
    // The session gets the list even when the page's own copy is equal, so the two can't drift
    // apart; the early return below skips only the page's signals.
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
    // Outside the comparison, so an equal list still refreshes the rows.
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
    // Loads can overlap, and the signals go out only when the count leaves zero or comes back to
    // it. If a second load overtakes a running one, the count goes 1, 2, 1, 0: `reloading` turns
    // true at the first step, holds through the middle ones and turns false at the last.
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
    // QCoro lets a coroutine go on after its Task is dropped, as the callers in this class do, so
    // it can wake up after the page is gone. self has to be tested after a wait, before any member
    // is touched.
    QPointer<HubPageModel> self(this);
    QPointer<HubSession> session = m_session;
    if (!session)
        co_return;
    // Taking a ticket overtakes a load that is still waiting, which finds its own ticket stale at
    // its next check.
    const HubRequestTicket read = m_loads.next();
    const std::optional<HubAPIClient> saved = co_await session->awaitSavedClient(this);
    if (!self || !read.isCurrent() || !saved)
        co_return; // no client: nothing changes, not even `reloading`
    // From here on every way out has to reach endLoad while the page lives, directly or through
    // finishLoad or closeLoad. A way out that missed it would leave `reloading` true for good.
    beginLoad();

    // Who answers at the address, asked without the token; only the saved hub gets the rest.
    const HubIdentityGuard::Answer hub = co_await session->identity()->ask(this);
    if (!self)
        co_return;
    if (!read.isCurrent() || hub.kind == HubIdentityGuard::Answer::Dropped)
        co_return endLoad();
    // This end and the next one skip the closing steps, which need a client that the guard's
    // answer has vouched for.
    if (hub.kind == HubIdentityGuard::Answer::Failed)
        co_return finishLoad(read, LoadState{hub.sentence, true});
    if (hub.kind == HubIdentityGuard::Answer::Another) // the next answer of the saved hub loads again
        co_return finishLoad(read, LoadState{m_loadError, true});
    const HubAPIClient client = *hub.client;

    // Each list goes onto the page as soon as it arrives. If the members fail, the new devices
    // stay, and the members and activity remain those of an earlier load.
    const HubFailureWording partial{kPartial, {}};
    const auto devices = co_await read.run(client, &HubAPIClient::devices, partial);
    if (!self)
        co_return;
    // A dropped answer comes this way too: stateAfter gives no state for it, so the former
    // sentence and flag are left alone.
    if (!devices.answered())
        co_return co_await closeLoad(read, client, stateAfter(devices));
    setDevices(*devices.value);

    const auto members = co_await read.run(client, &HubAPIClient::members, partial);
    if (!self)
        co_return;
    if (!members.answered())
        co_return co_await closeLoad(read, client, stateAfter(members));
    setMembers(*members.value);

    const auto newest = [](const HubAPIClient &c) { return c.activity(hubpagerules::kActivityLoadLimit); };
    const auto activity = co_await read.run(client, newest, partial);
    if (!self)
        co_return;
    if (!activity.answered())
        co_return co_await closeLoad(read, client, stateAfter(activity));
    setActivity(*activity.value);
    // Entries the stream brought meanwhile stay on the page.
    if (m_session && m_session->socket())
        absorbActivity(m_session->socket()->activity());

    // Optional data: a failure shows nothing.
    const HubFailureWording silent;
    const auto ai = co_await read.run(client, &HubAPIClient::aiSettings, silent);
    if (!self)
        co_return;
    // A failed read goes on and clears the settings, while a dropped one says nothing about them,
    // so it must end the load before the setter.
    if (ai.dropped())
        co_return co_await closeLoad(read, client, std::nullopt);
    setAISettings(ai.answered() ? std::optional(*ai.value) : std::nullopt);
    // The setters above emit signals, and a handler that starts a newer load would make this
    // ticket stale by now.
    if (read.isCurrent())
        emit loadAnswered();
    // An empty LoadState clears the sentence and the flag; passing none would leave an earlier
    // failure standing.
    co_await closeLoad(read, client, LoadState{});
}

template <typename T>
std::optional<HubPageModel::LoadState> HubPageModel::stateAfter(const HubRequestResult<T> &step)
{
    if (!step.failed())
        return std::nullopt; // dropped: the load's state stays as it was
    // A hub that refuses this computer a list leaves the page complete, with the banner.
    const int status = step.status();
    // A 403 for the members gives its sentence with `failed` false: the banner shows it, but
    // onProbeAnswered doesn't take it as a reason to load again. A 500 gives `failed` true, and
    // the hub's next answer loads once more.
    return LoadState{step.sentence, !(status == 401 || status == 403)};
}

// Ticket and client come by value, so the coroutine's frame owns what it uses after its wait,
// whoever called it.
QCoro::Task<> HubPageModel::closeLoad(HubRequestTicket read, HubAPIClient client, std::optional<LoadState> state)
{
    QPointer<HubPageModel> self(this);
    // An overtaken load only gives back its count. The state, the closing steps and loadFinished
    // are left to the newer load.
    if (!read.isCurrent()) {
        endLoad();
        co_return;
    }
    if (state)
        settleLoad(*state);
    co_await runClosingSteps(client);
    // The state was settled before the steps, so none is passed; a second settling would emit
    // loadSettled again and could wipe a card failure that came up while the steps ran.
    if (self)
        finishLoad(read, std::nullopt);
}

void HubPageModel::finishLoad(const HubRequestTicket &read, std::optional<LoadState> state)
{
    if (state && read.isCurrent())
        settleLoad(*state);
    // The count goes down first, so a handler of loadFinished doesn't find this load still
    // running.
    endLoad();
    emit loadFinished();
}

void HubPageModel::settleLoad(const LoadState &state)
{
    setLoadState(state.error, state.failed);
    // Sent even when setLoadState found nothing to change: the cards' failures go with each
    // settled load, including one that ends just like the load before it.
    emit loadSettled();
}

void HubPageModel::addClosingStep(QObject *owner, ClosingStep step)
{
    if (!owner || !step)
        return;
    // Steps whose owner is gone are swept out only when another step is added; until then
    // runClosingSteps passes over them.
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
    // Waiting in turn costs no more than the slowest step: with one of 2 s and one of 3 s the load
    // ends after about 3 s, not 5.
    for (QCoro::Task<> &task : running) {
        try {
            co_await std::move(task);
        } catch (...) {
            // A step's failure or its card's end is that step's business, not the load's.
            if (!isCancellation(std::current_exception()))
                qCWarning(lcHubPage) << "A closing step of the hub page's load failed.";
        }
        // The page can go during one of these waits. The vector belongs to the coroutine's frame,
        // so leaving early touches no member, and steps still at work run on by themselves.
        if (!self)
            co_return;
    }
}

namespace {

// A read whose failures show nothing: the answer, or none when it failed or was overtaken, or
// when the page, its session or the client is gone.
template <typename T>
QCoro::Task<std::optional<T>> quietRead(QPointer<HubPageModel> self, QPointer<HubSession> session, HubRequestTicket read,
                                        QCoro::Task<T> (HubAPIClient::*request)() const)
{
    if (!session)
        co_return std::nullopt;
    const std::optional<HubAPIClient> client = co_await session->awaitClient(self);
    if (!self || !read.isCurrent() || !client)
        co_return std::nullopt;
    const HubFailureWording silent;
    HubRequestResult<T> result = co_await read.run(*client, request, silent);
    if (!self || !result.answered())
        co_return std::nullopt;
    co_return std::move(result.value);
}

} // namespace

QCoro::Task<> HubPageModel::reloadDevices()
{
    QPointer<HubPageModel> self(this);
    // Device reloads have a series of their own: they don't overtake a full load, and a full load
    // doesn't overtake them. Only a later reloadDevices makes this ticket stale.
    const HubRequestTicket read = m_deviceReads.next();
    const auto devices = co_await quietRead(self, m_session, read, &HubAPIClient::devices);
    if (self && devices)
        setDevices(*devices);
}

QCoro::Task<> HubPageModel::reloadMembers()
{
    QPointer<HubPageModel> self(this);
    const HubRequestTicket read = m_memberReads.next();
    const auto members = co_await quietRead(self, m_session, read, &HubAPIClient::members);
    if (self && members)
        setMembers(*members);
}

QCoro::Task<> HubPageModel::loadPermissionCatalog()
{
    if (!permissionCatalog().isEmpty())
        co_return; // read once per page
    QPointer<HubPageModel> self(this);
    const HubRequestTicket read = m_catalogReads.next();
    const auto catalog = co_await quietRead(self, m_session, read, &HubAPIClient::permissions);
    // There are two layers here: the outer optional is empty when the read failed, the inner one
    // when the hub answered without a catalog, which is stored as an empty list.
    if (self && catalog && m_session)
        m_session->setPermissionCatalog(catalog->value_or(QList<HubPermission>()));
}

// ---- the monitor and the reactions ----------------------------------------------------------

void HubPageModel::restartMonitor()
{
    // hub() is read at this moment, so a restart after an address change is what hands the monitor
    // the new address.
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

namespace {

// A card's failed change shows in the page's banner (HubPageBanner).
bool showsCardFailure(const HubPageModel &page)
{
    // Only direct children are searched, so a switch has to be parented to the page itself to
    // count. One that isn't there means no failure.
    const auto *radios = page.findChild<HubRadioSwitch *>(QString(), Qt::FindDirectChildrenOnly);
    const auto *network = page.findChild<HubZigbeeNetworkSwitch *>(QString(), Qt::FindDirectChildrenOnly);
    return (radios && !radios->failure().isEmpty()) || (network && !network->failure().isEmpty());
}

} // namespace

void HubPageModel::onProbeAnswered()
{
    const std::optional<QDateTime> answered = m_monitor->lastAnswered(hub());
    if (answered == m_lastAnswered)
        return;
    // Remembered before the test below, so one answer sets off at most one load. That test also
    // holds back while a load runs, since a new one would overtake it, and while nothing is wrong,
    // so a page in order isn't read again at every sweep.
    m_lastAnswered = answered;
    // After a failure (the last load's or a card's), the hub's next answer loads the page again.
    if (answered && !isReloading() && (m_loadFailed || !info() || showsCardFailure(*this)))
        load();
}

void HubPageModel::onProbed(const HubInfo &probed)
{
    adoptName(probed);
    if (probed.zigbee && probed.zigbee->permitJoin)
        setPermitJoinDeadline(probed.zigbee->permitJoin->active, probed.zigbee->permitJoin->remainingSeconds);
}

void HubPageModel::adoptName(const HubInfo &answer)
{
    const std::optional<KnownHub> saved = savedHub();
    // Without a store there is nowhere to keep the new name, and the session's copy is left as it
    // is.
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
    // A frame may carry just one of the two parts; the part it lacks keeps its known value.
    // `current` is a copy, so nothing changes until setInfo takes it back.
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
    // Events are told apart by id, so the same list can come again without effect. With "a" seen
    // and "a", "b" and "c" in the stream, "b" and "c" are remembered and the devices are read
    // once, not twice.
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
    // The remaining time becomes a fixed moment on the page's clock: 60 s left at 12:00:00 gives
    // 12:01:00, provided the clamp lets 60 through. A frame with 50 s left at exactly 12:00:10
    // gives the same moment, and no signal follows.
    if (active)
        deadline = m_options.clock().addSecs(zigbeerules::clampRemainingSeconds(remainingSeconds));
    if (deadline == m_permitJoinDeadline)
        return;
    m_permitJoinDeadline = deadline;
    emit permitJoinChanged();
}

void HubPageModel::onSessionEnded()
{
    // A session may also end with its hub still saved; the page then stays.
    if (m_session && m_session->isForgotten())
        emitClosed();
}

void HubPageModel::emitClosed()
{
    // forgetHub can get here after the ending session already has, and `closed` must go out only
    // once.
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
    // Handing in the socket's whole list again, as load and the stream handler do, stops here when
    // it holds nothing new.
    if (!merge.changed())
        return;
    // The merged list is in place before the signals below, so their handlers read it through
    // activity(). Only that field is moved from; the flags and the fresh entries of `merge` remain
    // usable.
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
    return m_session && m_session->identity()->isReplaced();
}

QString HubPageModel::replacementFact() const
{
    const KnownHub h = hub();
    std::optional<HubInfo> replacement = m_monitor ? m_monitor->replacement(h) : std::nullopt;
    // The monitor's finding comes first. `info` stands in only when the monitor has none, and only
    // if its hub id differs from the page's, since otherwise it describes the expected hub.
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
    // With no store or no saved hub there is nothing to delete, but the page still has to go.
    if (!m_store || !saved) {
        emitClosed();
        return;
    }
    // The store drops the entry at once, which ends the session (and closes the page); the
    // token and the journal go after it.
    QPointer<HubPageModel> self(this);
    // Store and hub are parameters, not captures: a coroutine copies its parameters into its
    // frame, while captures stay in the lambda object, which is destroyed when this function
    // returns and the wait may still be on.
    auto forget = [](QPointer<HubStore> store, KnownHub hub) -> QCoro::Task<> {
        if (store)
            co_await store->forget(hub);
    };
    forget(m_store, *saved);
    // The call above runs up to its first wait before it returns, and a handler it reaches may
    // have destroyed the page.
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
    renameSavedHub(m_store, m_hubID, name);
    // hub() is read after the rename, so the sweep starts from the store's current entry.
    if (m_monitor)
        m_monitor->sweep({hub()});
}

void HubPageModel::renameSavedHub(HubStore *store, const QString &hubID, const QString &name)
{
    if (!store || name.isEmpty())
        return;
    if (const std::optional<KnownHub> saved = store->hub(hubID))
        store->rename(*saved, name);
}

// ---- tabs and streams -----------------------------------------------------------------------

void HubPageModel::setTab(HubTab::Tab tab)
{
    if (tab == m_tab)
        return;
    // Set before connectStreams, which picks the streams from m_tab.
    m_tab = tab;
    emit tabChanged();
    connectStreams();
}

void HubPageModel::setTabValue(int tab)
{
    // QML hands in a plain number. Only one that matches a listed tab gets through; others are
    // ignored, so m_tab can't take a value outside the list by this way.
    for (HubTab::Tab t : HubTab::all()) {
        if (int(t) == tab) {
            setTab(t);
            return;
        }
    }
}

void HubPageModel::connectStreams()
{
    if (m_session)
        m_session->identity()->openStream(HubTab::streams(m_tab));
}

QVariant HubPageModel::defaultInviteRoleValue() const
{
    return records::optionalValue(defaultInviteRole());
}

