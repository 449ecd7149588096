/*
 * Turns the source's announcement lists into a sorted hub list and then improves each hub's
 * address in the background. Every change of results rebuilds m_hubs with guessed addresses and
 * starts a resolution per service name; a resolved IPv4 address is tried over TCP and written into
 * the list only when the connection succeeds. m_resolving ties these asynchronous steps together:
 * each entry carries a ticket, and a step whose ticket no longer matches does nothing. Stopping
 * empties that table, which cancels whatever is still under way.
 */
#include "connection/bonjourbrowser.h"

#include "platform/avahibrowser.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

BonjourBrowser::BonjourBrowser(std::unique_ptr<DnsSdSource> source, QObject *parent)
    : QObject(parent), m_source(source ? std::move(source) : std::make_unique<AvahiDnsSdSource>())
{
    connect(m_source.get(), &DnsSdSource::resultsChanged, this, &BonjourBrowser::resultsChanged);
}

BonjourBrowser::~BonjourBrowser()
{
    stop();
}

void BonjourBrowser::start()
{
    if (m_browsing)
        return;
    // Set before the source starts, because resultsChanged() drops anything that arrives while
    // this is false, even results reported from inside startBrowsing().
    m_browsing = true;
    m_source->startBrowsing(QString::fromLatin1(kServiceType));
    emit isBrowsingChanged();
}

void BonjourBrowser::stop()
{
    // The table is emptied before any socket is touched, so a resolution that resumes later finds
    // no entry and gives up. This runs even when not browsing.
    const auto resolving = std::exchange(m_resolving, {});
    for (const Resolution &r : resolving) {
        if (r.socket) {
            r.socket->abort();
            r.socket->deleteLater();
        }
    }
    if (!m_browsing)
        return;
    m_source->stopBrowsing();
    m_browsing = false;
    emit isBrowsingChanged();
}

DiscoveredHub BonjourBrowser::discoveredHub(const DnsSdResult &result)
{
    DiscoveredHub hub;
    hub.serviceName = result.isService ? result.name : u"Vantory Hub"_s;
    hub.hubID = result.txtValue("id");
    // Any value other than "0" counts as claimed, an empty one included; without the key the field
    // keeps its default.
    if (const auto claimed = result.txtValue("claimed"))
        hub.claimed = *claimed != u"0"_s;
    hub.host = QString(hub.serviceName).replace(u' ', u'-') + u".local"_s;
    hub.port = kGuessedPort;
    return hub;
}

QString BonjourBrowser::ipv4Text(const QString &address)
{
    const qsizetype scope = address.indexOf(u'%');
    return scope < 0 ? address : address.left(scope);
}

bool BonjourBrowser::serviceNameLess(const QString &a, const QString &b)
{
    // Compared as UCS-4 because UTF-16 order differs: U+1F600 starts with the unit 0xD83D and
    // would sort before U+FF01, although its code point is higher.
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend());
}

void BonjourBrowser::resultsChanged(const QList<DnsSdResult> &results)
{
    if (!m_browsing)
        return;
    QList<DiscoveredHub> hubs;
    hubs.reserve(results.size());
    for (const DnsSdResult &result : results)
        hubs.append(discoveredHub(result));
    std::stable_sort(hubs.begin(), hubs.end(),
                     [](const DiscoveredHub &a, const DiscoveredHub &b) { return serviceNameLess(a.serviceName, b.serviceName); });
    // A learned address differs from the rebuilt guess, so even an unchanged announcement replaces
    // the list and emits.
    if (hubs != m_hubs) {
        m_hubs = std::move(hubs);
        emit hubsChanged();
    }
    resolveAll(results);
}

void BonjourBrowser::resolveAll(const QList<DnsSdResult> &results)
{
    for (const DnsSdResult &result : results) {
        // One resolution per service name at a time.
        if (!result.isService || m_resolving.contains(result.name))
            continue;
        const quint64 ticket = ++m_nextTicket;
        // Entered before resolveOne() runs, since the coroutine checks this entry when it resumes
        // and may finish at once.
        m_resolving.insert(result.name, Resolution{ticket, nullptr});
        resolveOne(result, ticket);
    }
}

QCoro::Task<> BonjourBrowser::resolveOne(DnsSdResult result, quint64 ticket)
{
    // The browser can be destroyed during the await, so self is tested before any member is used.
    // The name is copied out before result is moved away.
    QPointer<BonjourBrowser> self(this);
    const QString name = result.name;
    const std::optional<DnsSdAddress> address = co_await m_source->resolve(std::move(result));
    // After stop() the lookup yields a default entry with ticket 0, which never matches because
    // tickets start at 1.
    if (!self || self->m_resolving.value(name).ticket != ticket)
        co_return;
    if (!address || address->address.protocol() != QAbstractSocket::IPv4Protocol) {
        // Only an IPv4 address is followed; the hub keeps its guess.
        finishResolving(name, ticket);
        co_return;
    }
    checkReachable(name, ticket, *address);
}

void BonjourBrowser::checkReachable(const QString &serviceName, quint64 ticket, const DnsSdAddress &address)
{
    auto *socket = new QTcpSocket(this);
    m_resolving[serviceName].socket = socket;
    connect(socket, &QTcpSocket::connected, this, [this, socket, serviceName, ticket] {
        if (m_resolving.value(serviceName).ticket != ticket)
            return;
        const QHostAddress peer = socket->peerAddress();
        if (peer.protocol() == QAbstractSocket::IPv4Protocol)
            setAddress(ipv4Text(peer.toString()), socket->peerPort(), serviceName);
        finishResolving(serviceName, ticket);
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, serviceName, ticket] { finishResolving(serviceName, ticket); });
    // The socket is the timer's context, so the time-out goes away with it.
    QTimer::singleShot(m_connectTimeout, socket, [this, serviceName, ticket] { finishResolving(serviceName, ticket); });
    socket->connectToHost(address.address, address.port);
}

void BonjourBrowser::setAddress(const QString &host, int port, const QString &serviceName)
{
    for (DiscoveredHub &hub : m_hubs) {
        if (hub.serviceName != serviceName)
            continue;
        if (hub.host == host && hub.port == port)
            return;
        hub.host = host;
        hub.port = port;
        emit hubsChanged();
        return;
    }
}

void BonjourBrowser::finishResolving(const QString &serviceName, quint64 ticket)
{
    const auto it = m_resolving.find(serviceName);
    if (it == m_resolving.end() || it->ticket != ticket)
        return;
    // The entry goes first and the signals are cut before abort(), so closing the socket cannot
    // lead back here. deleteLater() is needed because this may run inside the socket's own signal.
    const QPointer<QTcpSocket> socket = it->socket;
    m_resolving.erase(it);
    if (socket) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

