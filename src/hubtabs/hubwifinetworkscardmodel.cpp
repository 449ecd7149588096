/*
 * Shows the Wi-Fi networks a hub knows and sends it additions and removals. Inputs come either
 * from a page, through followPage(), or from the direct setters, and a changed hub id starts
 * load(). Reads take tickets from m_reads, so a late answer cannot replace a newer list, while
 * add() and remove() share m_busy, which beginChange() sets before its first wait. Answers reach
 * the view through setSettings(), which fills the rows and the settings together. The methods that
 * wait are coroutines and check a guarded pointer after a wait before touching the card again.
 */
#include "hubtabs/hubwifinetworkscardmodel.h"

#include "hubtabs/wifirules.h"

#include "connection/hubapi.h"
#include "connection/hubstore.h"
#include "hubpage/hubpagemodel.h"
#include "hubpage/hubsession.h"
#include "platform/sleepfor.h"

#include <QVariantMap>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Overwrites the characters where this string is their only holder, then empties it. A copy
// shared with someone else (the view's field, a request being encoded) is theirs to drop.
void wipe(QString &secret)
{
    // The check must come before data(), which detaches a shared string: the fill would then
    // overwrite a fresh copy and leave the original characters where they were.
    if (secret.isDetached())
        std::fill(secret.data(), secret.data() + secret.size(), QChar());
    secret.clear();
}

bool isConflict(const std::exception_ptr &failure)
{
    // An exception_ptr can only be examined by rethrowing it. It must not be null here, so add()
    // asks answer.failed() first.
    try {
        std::rethrow_exception(failure);
    } catch (const HubAPIClient::ClientError &e) {
        return e.isBadStatus() && e.status() == 409;
    } catch (...) {
        return false;
    }
}

bool isPendingChange(const HubWiFiSettings &answer)
{
    return answer.change && answer.change->isPending();
}

} // namespace

// ---- rows

QVariant HubWiFiNetworkRows::data(const QModelIndex &index, int role) const
{
    // A stale or out-of-range index gets an empty value here, since at() below requires a valid
    // row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const HubWiFiNetwork &row = m_rows.at(index.row());
    switch (role) {
    case IdentityRole:
        return row.id;
    case Qt::DisplayRole:
    case SsidRole:
        return row.ssid;
    case ConnectedRole:
        return row.connected;
    case RemoveNameRole:
        return u"Remove "_s + row.ssid;
    default:
        return {};
    }
}

QHash<int, QByteArray> HubWiFiNetworkRows::roleNames() const
{
    return {{IdentityRole, "identity"}, {SsidRole, "ssid"}, {ConnectedRole, "connected"}, {RemoveNameRole, "removeName"}};
}

void HubWiFiNetworkRows::setRows(const QList<HubWiFiNetwork> &rows)
{
    // Rows are matched by id, so two networks with the same name stay separate rows.
    applyRows<HubWiFiNetwork>(m_rows, rows, [](const HubWiFiNetwork &n) { return n.id; });
}

// ---- the card

HubWiFiNetworksCardModel::HubWiFiNetworksCardModel(QObject *parent)
    : HubWiFiNetworksCardModel(Services{}, parent)
{
}

// With default Services the client function is unset, and clientFor() falls back to the page's
// session or the store. Passing Services replaces that choice, the wait and its length.
HubWiFiNetworksCardModel::HubWiFiNetworksCardModel(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_rows(this)
{
}

HubWiFiNetworksCardModel::~HubWiFiNetworksCardModel()
{
    // Destroying the string would free its memory without overwriting it. An add still under way
    // has its own QString in its coroutine frame and wipes that itself.
    wipe(m_draftPassphrase);
}

HubPageModel *HubWiFiNetworksCardModel::page() const
{
    return m_page;
}

HubStore *HubWiFiNetworksCardModel::hubStore() const
{
    return m_store;
}

void HubWiFiNetworksCardModel::setPage(HubPageModel *page)
{
    if (m_page == page)
        return;
    // Without this, the former page's signals would keep calling followPage() on this card.
    if (m_page)
        disconnect(m_page, nullptr, this, nullptr);
    m_page = page;
    if (page) {
        connect(page, &HubPageModel::infoChanged, this, &HubWiFiNetworksCardModel::followPage);
        connect(page, &HubPageModel::sessionChanged, this, &HubWiFiNetworksCardModel::followPage);
        connect(page, &HubPageModel::headerChanged, this, &HubWiFiNetworksCardModel::followPage);
    }
    // With a null page this returns at once, so the last hub, store and capability stay, and the
    // direct setters take effect again because they test m_page.
    followPage();
    emit inputsChanged();
}

// The page's hub, its store and the capability its info carries.
void HubWiFiNetworksCardModel::followPage()
{
    if (!m_page)
        return;
    if (m_page->hubStore() != m_store) {
        m_store = m_page->hubStore();
        emit inputsChanged();
    }
    // While the page has no info, or its info says nothing about Wi-Fi, the capability known so
    // far stays.
    if (const std::optional<HubInfo> info = m_page->info(); info && info->wifiNetworks)
        setCapability(*info->wifiNetworks);
    // With neither a session nor a saved hub, the card keeps the hub it has, so the id does not
    // change and no read starts.
    if (m_page->session() || m_page->savedHub())
        setHub(m_page->hub());
}

QObject *HubWiFiNetworksCardModel::hubStoreObject() const
{
    return m_store;
}

// The three direct inputs give way to a page that has been handed in.
void HubWiFiNetworksCardModel::setHubStoreObject(QObject *store)
{
    if (m_page)
        return;
    // An object of another type casts to null and so clears the store.
    setHubStore(qobject_cast<HubStore *>(store));
}

void HubWiFiNetworksCardModel::setHubStore(HubStore *store)
{
    if (m_store == store)
        return;
    m_store = store;
    emit inputsChanged();
}

QVariant HubWiFiNetworksCardModel::hubValue() const
{
    return m_hub ? QVariant::fromValue(*m_hub) : QVariant();
}

void HubWiFiNetworksCardModel::setHubValue(const QVariant &hub)
{
    if (m_page)
        return;
    // The type must be exactly KnownHub, not merely convertible to it. Anything else, including an
    // undefined value from QML, clears the hub.
    if (hub.canConvert<KnownHub>() && hub.metaType() == QMetaType::fromType<KnownHub>())
        setHub(hub.value<KnownHub>());
    else
        setHub(std::nullopt);
}

void HubWiFiNetworksCardModel::setHub(std::optional<KnownHub> hub)
{
    if (m_hub == hub)
        return;
    // The old id is taken before the move below overwrites it. Comparing whole hubs above but only
    // ids afterwards means a hub whose other fields changed notifies the view without a new read.
    const QString before = m_hub ? m_hub->hubID : QString();
    m_hub = std::move(hub);
    emit inputsChanged();
    hubIdentityMaybeChanged(before);
}

// A new hub id drops the answers still coming for the old one and reads the new one's settings.
void HubWiFiNetworksCardModel::hubIdentityMaybeChanged(const QString &before)
{
    const QString now = m_hub ? m_hub->hubID : QString();
    if (now == before)
        return;
    // Dropping comes before load(), which takes a new ticket: the other way round, the new hub's
    // own read would be dropped too. Before appear() nothing is read, as appear() does the first
    // read.
    m_reads.dropAll();
    if (m_appeared && m_hub)
        load();
}

QVariant HubWiFiNetworksCardModel::capabilityValue() const
{
    QVariantMap map{{u"available"_s, m_capability.available}};
    if (m_capability.reason)
        map.insert(u"reason"_s, *m_capability.reason);
    return map;
}

// {available, reason} from QML; an empty reason counts as none.
void HubWiFiNetworksCardModel::setCapabilityValue(const QVariant &capability)
{
    if (m_page)
        return;
    const QVariantMap map = capability.toMap();
    HubWiFiCapability c;
    c.available = map.value(u"available"_s).toBool();
    const QString reason = map.value(u"reason"_s).toString();
    if (!reason.isEmpty())
        c.reason = reason;
    setCapability(std::move(c));
}

void HubWiFiNetworksCardModel::setCapability(HubWiFiCapability capability)
{
    if (m_capability == capability)
        return;
    m_capability = std::move(capability);
    emit inputsChanged();
}

void HubWiFiNetworksCardModel::setCanManage(bool canManage)
{
    if (m_canManage == canManage)
        return;
    m_canManage = canManage;
    emit inputsChanged();
    // showsConnectedNote depends on canManage but is announced by settingsChanged, so without this
    // second signal the note would not follow the right to manage.
    emit settingsChanged();
}

void HubWiFiNetworksCardModel::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    emit inputsChanged();
}

QString HubWiFiNetworksCardModel::unavailableMessage() const
{
    return HubWiFiNetworksCard::unavailableMessage(m_capability.reason);
}

QString HubWiFiNetworksCardModel::listMessage() const
{
    // The order decides the sentence: rows on screen need none, then a failed read, then a list
    // that was read but is empty, and last a read with no result yet.
    if (m_settings && !m_settings->networks.isEmpty())
        return {};
    if (m_loadFailed)
        return u"Corvel couldn't read this hub's networks just now."_s;
    if (m_settings)
        return u"The hub hasn't listed its networks yet. It does the next time it reconnects."_s;
    return u"Asking the hub…"_s;
}

bool HubWiFiNetworksCardModel::showsConnectedNote() const
{
    return m_canManage && m_settings
        && std::any_of(m_settings->networks.begin(), m_settings->networks.end(), [](const HubWiFiNetwork &n) { return n.connected; });
}

QString HubWiFiNetworksCardModel::limitMessage() const
{
    // atLimit() is true only when settings have been read, which makes dereferencing m_settings
    // valid here.
    return atLimit() ? HubWiFiNetworksCard::limitMessage(*m_settings->maxNetworks) : QString();
}

QString HubWiFiNetworksCardModel::nameFootnote() const
{
    return HubWiFiNetworksCard::nameFootnote(joinsOnly24GHz());
}

void HubWiFiNetworksCardModel::setDraftSSID(const QString &ssid)
{
    if (m_draftSSID == ssid)
        return;
    m_draftSSID = ssid;
    // Editing the name removes an error about the last attempt but keeps a notice. The notice is
    // passed back in because setStatus() replaces both texts.
    if (!m_error.isEmpty())
        setStatus({}, m_notice);
    emit formChanged();
}

void HubWiFiNetworksCardModel::setDraftHidden(bool hidden)
{
    if (m_draftHidden == hidden)
        return;
    m_draftHidden = hidden;
    emit formChanged();
}

void HubWiFiNetworksCardModel::setDraftPassphrase(const QString &passphrase)
{
    // When the view's field reports its own emptying after passphraseCleared(), both strings are
    // empty and the call ends here, so the error stays and no further signal goes out.
    if (m_draftPassphrase == passphrase)
        return;
    wipe(m_draftPassphrase);
    m_draftPassphrase = passphrase;
    // Only typing clears the error: the card's own emptying after a failed add keeps it on screen.
    if (!passphrase.isEmpty() && !m_error.isEmpty())
        setStatus({}, m_notice);
    emit formChanged();
}

std::optional<QString> HubWiFiNetworksCardModel::draftProblem() const
{
    return HubWiFiNetworksCard::draftProblem(m_draftSSID, m_draftPassphrase);
}

QString HubWiFiNetworksCardModel::formProblem() const
{
    // An untouched form shows no complaint, and an error takes the place of the problem sentence.
    // This hides only the text: canSubmit() still asks draftProblem().
    if (!m_error.isEmpty() || (m_draftSSID.isEmpty() && m_draftPassphrase.isEmpty()))
        return {};
    return draftProblemText();
}

QString HubWiFiNetworksCardModel::addButtonTitle() const
{
    return m_busy ? u"Adding…"_s : u"Add Network"_s;
}

QString HubWiFiNetworksCardModel::removalTitle() const
{
    return m_pendingRemoval ? HubWiFiNetworksCard::removalTitle(m_pendingRemoval->ssid) : QString();
}

void HubWiFiNetworksCardModel::appear()
{
    m_appeared = true;
    load();
}

void HubWiFiNetworksCardModel::startAdding()
{
    setStatus({}, {});
    if (!m_adding) {
        m_adding = true;
        emit formChanged();
    }
    // Sent even when the form is already open, so asking again brings the focus back to the name.
    // It follows formChanged so that the view hears of the open form first.
    emit focusName();
}

void HubWiFiNetworksCardModel::cancelAdding()
{
    if (!m_error.isEmpty())
        setStatus({}, m_notice);
    // No signal is sent here because clearForm() ends in clearPassphrase(), which emits
    // formChanged for this flag as well.
    m_adding = false;
    clearForm();
}

void HubWiFiNetworksCardModel::submitForm()
{
    if (!canSubmit())
        return;
    add();
}

void HubWiFiNetworksCardModel::returnInName()
{
    if (hasPassphrase())
        submitForm();
    else
        emit focusPassword();
}

void HubWiFiNetworksCardModel::askToRemove(const QString &networkID)
{
    if (!m_settings)
        return;
    for (const HubWiFiNetwork &n : m_settings->networks) {
        // The connected network is refused here too, whatever the view offers. The match is
        // copied, so the dialog keeps its name if a read replaces the list meanwhile; an unknown
        // id asks nothing.
        if (n.id == networkID && !n.connected) {
            m_pendingRemoval = n;
            emit removalChanged();
            return;
        }
    }
}

void HubWiFiNetworksCardModel::dismissRemoval()
{
    if (!m_pendingRemoval)
        return;
    m_pendingRemoval.reset();
    emit removalChanged();
}

void HubWiFiNetworksCardModel::confirmRemoval()
{
    if (m_pendingRemoval)
        remove(*m_pendingRemoval);
}

QCoro::Task<std::optional<HubAPIClient>> HubWiFiNetworksCardModel::clientFor(KnownHub hub)
{
    // The sources are tried in order: the injected function, the page's session, the store. A page
    // without a session gives no client and does not fall through to the store. The hub comes by
    // value so that it lives in the coroutine frame across the waits.
    if (m_services.client)
        co_return co_await m_services.client(std::move(hub));
    // On the hub page: the session's client, which goes only to the saved hub.
    if (m_page) {
        QPointer<HubSession> session = m_page->session();
        if (!session)
            co_return std::nullopt;
        co_return co_await session->awaitClient(this);
    }
    if (m_store)
        co_return co_await m_store->client(std::move(hub));
    co_return std::nullopt;
}

// Busy from before the first wait; without a client nothing more happens and nothing shows.
QCoro::Task<std::optional<HubAPIClient>> HubWiFiNetworksCardModel::beginChange()
{
    QPointer<HubWiFiNetworksCardModel> self(this);
    setBusy(true);
    // The caller must have checked m_hub, which is dereferenced here. When a client is returned
    // the card is still busy, and the caller has to call setBusy(false) on each way out while the
    // card lives.
    std::optional<HubAPIClient> client = co_await clientFor(*m_hub);
    if (self && !client)
        setBusy(false);
    co_return client;
}

QCoro::Task<> HubWiFiNetworksCardModel::load()
{
    if (!m_hub)
        co_return;
    QPointer<HubWiFiNetworksCardModel> self(this);
    // A newer read (or a change's answer) overtakes this one.
    const HubRequestTicket read = m_reads.next();
    const std::optional<HubAPIClient> client = co_await clientFor(*m_hub);
    if (!self || !read.isCurrent())
        co_return;
    if (!client) {
        // Failure is reported only when nothing has been read yet; with a list already held, the
        // flag becomes false and the list stays.
        setLoadFailed(!m_settings);
        co_return;
    }
    const auto answer = co_await read.run(*client, &HubAPIClient::wifiSettings);
    // A dropped answer must end here, before any member is touched.
    if (answer.dropped())
        co_return;
    // An answer can arrive and still hold no settings, hence the second test; it is then treated
    // like a failed read.
    if (answer.answered() && *answer.value) {
        setSettings(**answer.value);
        setLoadFailed(false);
    } else {
        setLoadFailed(!m_settings);
    }
}

QCoro::Task<> HubWiFiNetworksCardModel::add()
{
    // Checked again although submitForm() did so, because add() is public and beginChange() relies
    // on m_hub being set.
    if (m_busy || draftProblem() || !m_hub)
        co_return;
    QPointer<HubWiFiNetworksCardModel> self(this);
    const std::optional<HubAPIClient> client = co_await beginChange();
    if (!self || !client)
        co_return;
    // The trimmed name is what is sent and also what the notice and the failure sentence quote.
    // The password below is not trimmed.
    const QString ssid = HubWiFiNetworksCard::trimmedName(m_draftSSID);
    QString passphrase = m_draftPassphrase;
    const bool hidden = m_draftHidden;
    setStatus({}, {});

    // The password stays in this frame alone, so it can be wiped after the request.
    const QString *secret = &passphrase;
    const auto send = [ssid, secret, hidden](const HubAPIClient &c) { return c.addWiFiNetwork(ssid, *secret, hidden); };
    const HubFailureWording wording{{}, [ssid](const std::exception_ptr &e) { return HubWiFiNetworksCard::failureMessage(e, ssid); }};
    // Belongs to nobody: the change reaches the hub whole when the card or the page goes.
    const auto answer = co_await sendHubChange(nullptr, *client, send, wording);
    // Done before the check on self, so the password is dropped even when the card has gone. It
    // also releases this frame's share of the draft's characters, so that clearing the draft
    // afterwards can overwrite them if nobody else holds them.
    wipe(passphrase);
    if (!self)
        co_return;
    if (answer.answered()) {
        const bool pending = isPendingChange(*answer.value);
        setChangedSettings(*answer.value);
        setStatus({}, HubWiFiNetworksCard::addedNotice(ssid, pending));
        m_adding = false;
        clearForm();
        if (pending)
            rereadAfterPendingChange();
        setBusy(false);
        co_return;
    }
    // Only the password goes; the name, the hidden switch and the open form stay for another try.
    clearPassphrase();
    setStatus(answer.sentence, {});
    // A 409 means the request clashed with what the hub holds, so the list is read again. The card
    // stays busy until that read ends.
    if (answer.failed() && isConflict(answer.error)) {
        co_await load();
        if (!self)
            co_return;
    }
    setBusy(false);
}

QCoro::Task<> HubWiFiNetworksCardModel::remove(HubWiFiNetwork network)
{
    // Comes before the busy check, so the dialog closes even when the removal cannot start.
    dismissRemoval();
    if (m_busy || !m_hub)
        co_return;
    QPointer<HubWiFiNetworksCardModel> self(this);
    const std::optional<HubAPIClient> client = co_await beginChange();
    if (!self || !client)
        co_return;
    setStatus({}, {});

    const QString id = network.id;
    const QString ssid = network.ssid;
    const auto send = [id](const HubAPIClient &c) { return c.removeWiFiNetwork(id); };
    const HubFailureWording wording{{}, [ssid](const std::exception_ptr &e) { return HubWiFiNetworksCard::failureMessage(e, ssid); }};
    // Belongs to nobody: the change reaches the hub whole when the card or the page goes.
    const auto answer = co_await sendHubChange(nullptr, *client, send, wording);
    if (!self)
        co_return;
    if (answer.answered()) {
        const bool pending = isPendingChange(*answer.value);
        setChangedSettings(*answer.value);
        setStatus({}, HubWiFiNetworksCard::forgottenNotice(network.ssid, pending));
        if (pending)
            rereadAfterPendingChange();
        setBusy(false);
        co_return;
    }
    setStatus(answer.sentence, {});
    // Unlike add(), this reads again after any failure, so the list shows whether the network is
    // still there.
    co_await load();
    if (!self)
        co_return;
    setBusy(false);
}

// One read, the pending re-read's delay later. The wait is the card's: it ends when the card goes,
// and nothing is read for a card that has gone.
QCoro::Task<> HubWiFiNetworksCardModel::rereadAfterPendingChange()
{
    QPointer<HubWiFiNetworksCardModel> self(this);
    // Both are copied into the frame because the card, and m_services with it, may be destroyed
    // during the wait while the function is still in use. With no sleep function, the read follows
    // at once.
    const auto sleep = m_services.sleep;
    const auto delay = m_services.pendingReread;
    if (sleep)
        co_await sleep(delay, this);
    if (!self)
        co_return;
    co_await load();
}

void HubWiFiNetworksCardModel::setChangedSettings(HubWiFiSettings settings)
{
    // The change's answer is newer than any read still on its way.
    m_reads.dropAll();
    setSettings(std::move(settings));
}

void HubWiFiNetworksCardModel::setSettings(HubWiFiSettings settings)
{
    // The rows are filled before the move empties the argument, and settingsChanged comes last, so
    // a listener finds rows and settings in agreement.
    m_rows.setRows(settings.networks);
    m_settings = std::move(settings);
    emit settingsChanged();
}

void HubWiFiNetworksCardModel::setLoadFailed(bool failed)
{
    if (m_loadFailed == failed)
        return;
    m_loadFailed = failed;
    emit settingsChanged();
}

void HubWiFiNetworksCardModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit formChanged();
}

void HubWiFiNetworksCardModel::setStatus(QString error, QString notice)
{
    // Both arguments come by value, so callers can pass m_notice itself without it being moved
    // onto itself.
    if (m_error == error && m_notice == notice)
        return;
    m_error = std::move(error);
    m_notice = std::move(notice);
    emit statusChanged();
    emit formChanged(); // the form's problem sentence gives way to an error
}

void HubWiFiNetworksCardModel::clearPassphrase()
{
    wipe(m_draftPassphrase);
    // formChanged is sent even if the draft was already empty, because clearForm() and
    // cancelAdding() count on it to announce their own changes.
    emit passphraseCleared();
    emit formChanged();
}

void HubWiFiNetworksCardModel::clearForm()
{
    m_draftSSID.clear();
    m_draftHidden = false;
    clearPassphrase();
}
