#include "hubpage/hubsession.h"

#include "connection/hubstore.h"
#include "connection/mqttjournal.h"
#include "hubpage/hubidentityguard.h"

#include <QCoroSignal>

namespace {

// Wakes a coroutine waiting in awaitSavedClient().
class ClientWaiter : public QObject
{
    Q_OBJECT
signals:
    void woken();
};

bool sameClient(const std::optional<HubAPIClient> &a, const std::optional<HubAPIClient> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->baseURL == b->baseURL && a->token == b->token && a->timeout == b->timeout);
}

} // namespace

HubSession::HubSession(KnownHub hub, Options options, QObject *parent)
    : QObject(parent), m_hubID(hub.hubID), m_hub(std::move(hub))
{
    m_identity = new HubIdentityGuard(this);
    m_socket = new HubSocket(m_hubID, options.journal, this);
    m_socket->setTiming(options.socketTiming);
    connect(m_socket, &HubSocket::accessChanged, this, [this, socket = m_socket] {
        const std::optional<HubAccess> now = socket->access();
        if (now == m_lastAccess)
            return;
        m_lastAccess = now;
        emit gateInputsChanged();
    });
}

HubSession::HubSession(HubStore *store, KnownHub hub, Options options, QObject *parent)
    : HubSession(std::move(hub), options, parent)
{
    m_store = store;
    if (!store)
        return;
    // The store's record, not the copy handed in, which may be older.
    if (const std::optional<KnownHub> saved = store->hub(m_hubID))
        m_hub = *saved;
    connect(store, &HubStore::hubsChanged, this, &HubSession::onHubsChanged);
    m_readingClient = true;
    readClient(++m_clientGeneration);
}

HubSession::HubSession(KnownHub hub, std::optional<HubAPIClient> client, Options options, QObject *parent)
    : HubSession(std::move(hub), options, parent)
{
    if (client) {
        m_client = client->boundTo(this);
        m_identity->vouchFor(client->baseURL);
    }
}

HubSession::~HubSession()
{
    // A coroutine in awaitSavedClient() wakes on `destroyed` and finds the session gone; the socket,
    // a child, stops as it is deleted.
    ++m_clientGeneration;
}

void HubSession::onHubsChanged()
{
    if (m_ended || !m_store)
        return;
    const std::optional<KnownHub> saved = m_store->hub(m_hubID);
    if (!saved) {
        m_forgotten = true;
        end();
        return;
    }
    if (*saved == m_hub)
        return;
    // Marked before anyone hears of the change, so that a load started from hubChanged or
    // addressChanged waits for the new client instead of finding none.
    m_readingClient = true;
    const quint64 generation = ++m_clientGeneration;
    applyHub(*saved);
    readClient(generation);
}

bool HubSession::applyHub(const KnownHub &hub)
{
    const bool moved = hub.host != m_hub.host || hub.port != m_hub.port;
    m_hub = hub;
    if (moved) {
        // Nothing of this session goes to the old address any more.
        m_socket->stop();
        m_streamToken.reset();
        setClient(std::nullopt);
    }
    emit hubChanged();
    if (moved)
        emit addressChanged();
    return moved;
}

QCoro::Task<> HubSession::readClient(quint64 generation)
{
    QPointer<HubSession> self(this);
    QPointer<HubStore> store = m_store;
    std::optional<HubAPIClient> client;
    if (store) {
        try {
            client = co_await store->client(m_hub);
        } catch (...) {
            // The keyring read reports its failures as "no token"; anything else leaves no client.
            client.reset();
        }
    }
    if (!self || m_ended || generation != m_clientGeneration)
        co_return; // gone, or a newer change is being read
    m_readingClient = false;
    setClient(client ? std::optional(client->boundTo(this)) : std::nullopt);
    applyStream();
    emit clientSettled();
}

void HubSession::setClient(std::optional<HubAPIClient> client)
{
    if (sameClient(client, m_client))
        return;
    m_client = std::move(client);
    emit clientChanged();
}

std::optional<HubAPIClient> HubSession::client() const
{
    if (m_readingClient || !m_client || !m_identity->vouchesFor(*m_client))
        return std::nullopt;
    return m_client;
}

QCoro::Task<std::optional<HubAPIClient>> HubSession::awaitClient(QObject *context)
{
    return m_identity->client(context);
}

QCoro::Task<std::optional<HubAPIClient>> HubSession::awaitSavedClient(QPointer<QObject> context)
{
    QPointer<HubSession> self(this);
    const bool bound = !context.isNull();
    while (self && !m_ended && m_readingClient && (!bound || context)) {
        // Queued: a session or context being destroyed wakes the waiter only once it is gone.
        ClientWaiter waiter;
        connect(this, &HubSession::clientSettled, &waiter, &ClientWaiter::woken, Qt::QueuedConnection);
        connect(this, &QObject::destroyed, &waiter, &ClientWaiter::woken, Qt::QueuedConnection);
        if (bound)
            connect(context.data(), &QObject::destroyed, &waiter, &ClientWaiter::woken, Qt::QueuedConnection);
        co_await qCoro(&waiter, &ClientWaiter::woken);
    }
    if (!self || m_ended || (bound && !context))
        co_return std::nullopt;
    // A copy: QCoro's return_value() moves from a non-const lvalue, which would empty m_client.
    co_return std::optional<HubAPIClient>(m_client);
}

void HubSession::openStream(const QSet<HubSocket::Stream> &streams)
{
    if (m_ended)
        return;
    m_wantedStreams = streams;
    applyStream();
}

void HubSession::closeStream()
{
    m_wantedStreams.reset();
    stopStream();
}

void HubSession::applyStream()
{
    if (m_ended || !m_wantedStreams)
        return;
    if (!m_client || !m_client->token) {
        stopStream();
        return;
    }
    // The socket keeps a connection for the same address and streams; one opened with another
    // token (the hub was claimed again) must not be kept.
    if (m_streamToken && m_streamToken != m_client->token)
        m_socket->stop();
    m_streamToken = m_client->token;
    m_socket->start(m_client->baseURL, *m_client->token, *m_wantedStreams);
}

void HubSession::stopStream()
{
    m_streamToken.reset();
    if (m_socket)
        m_socket->stop();
}

void HubSession::setInfo(std::optional<HubInfo> info)
{
    if (info == m_info)
        return;
    m_info = std::move(info);
    emit infoChanged();
}

std::optional<HubAccess> HubSession::access() const
{
    return m_socket ? m_socket->access() : std::nullopt;
}

HubGateInputs HubSession::gateInputs() const
{
    HubGateInputs inputs = m_inputs;
    inputs.access = access();
    return inputs;
}

void HubSession::setMembers(QList<HubMember> members)
{
    if (members == m_inputs.members)
        return;
    m_inputs.members = std::move(members);
    emit gateInputsChanged();
}

void HubSession::setAISettings(std::optional<HubAISettings> settings)
{
    if (settings == m_inputs.aiSettings)
        return;
    m_inputs.aiSettings = std::move(settings);
    emit gateInputsChanged();
}

void HubSession::setPermissionCatalog(QList<HubPermission> catalog)
{
    if (catalog == m_inputs.permissionCatalog)
        return;
    m_inputs.permissionCatalog = std::move(catalog);
    emit gateInputsChanged();
}

void HubSession::end()
{
    if (m_ended)
        return;
    m_ended = true;
    ++m_clientGeneration;
    m_readingClient = false;
    m_wantedStreams.reset();
    m_streamToken.reset();
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    // Deleted now, not later: a forgotten hub's journal is deleted after this, and no frame of
    // the socket may be written to it afterwards.
    HubSocket *socket = std::exchange(m_socket, nullptr);
    socket->stop();
    delete socket;
    m_lastAccess.reset();
    setClient(std::nullopt);
    emit clientSettled();
    emit ended();
}

void HubSession::update(const KnownHub &hub, std::optional<HubAPIClient> client)
{
    if (m_ended || m_store || hub.hubID != m_hubID)
        return;
    ++m_clientGeneration;
    if (hub != m_hub)
        applyHub(hub);
    setClient(client ? std::optional(client->boundTo(this)) : std::nullopt);
    if (client)
        m_identity->vouchFor(client->baseURL); // its maker's word, as at the start
    applyStream();
    emit clientSettled();
}

#include "hubsession.moc"
