/*
 * Browses for services by exchanging D-Bus messages with the Avahi daemon, and reports the
 * complete list whenever it changes. openBrowser() leads to onItemNew(), which starts
 * openResolver() for each new item; a resolver's answer settles the item, and publish() sends out
 * the settled ones. The coroutines and slots share the item map and the resolver path map. Each
 * stop, start or daemon change raises m_generation, so a coroutine that wakes from a wait can tell
 * that its work is no longer wanted. resolve() stands apart and touches none of this state.
 */
#include "platform/avahibrowser.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>

#include <QCoroDBusPendingCall>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcAvahi, "corvel.platform")

const QString kService = u"org.freedesktop.Avahi"_s;
const QString kServer = u"org.freedesktop.Avahi.Server"_s;
// The older interface serves the one-shot ResolveService call; this one has the Prepare calls,
// which make an object without starting it.
const QString kServer2 = u"org.freedesktop.Avahi.Server2"_s;
const QString kBrowserInterface = u"org.freedesktop.Avahi.ServiceBrowser"_s;
const QString kResolverInterface = u"org.freedesktop.Avahi.ServiceResolver"_s;

constexpr int kIfUnspec = -1;
constexpr int kProtoUnspec = -1;
constexpr int kProtoInet = 0;
// The resolvers are kept for TXT records only, so the daemon need not look up addresses for them.
constexpr uint kLookupNoAddress = 8;

// QtDBus connects by signature string, so a renamed slot is noticed only at run time, not by the
// compiler.
const QList<QPair<QString, const char *>> kBrowserSignals = {
    {u"ItemNew"_s, SLOT(onItemNew(QDBusMessage))},
    {u"ItemRemove"_s, SLOT(onItemRemove(QDBusMessage))},
    {u"Failure"_s, SLOT(onBrowserFailure(QDBusMessage))},
};
const QList<QPair<QString, const char *>> kResolverSignals = {
    {u"Found"_s, SLOT(onResolverFound(QDBusMessage))},
    {u"Failure"_s, SLOT(onResolverFailure(QDBusMessage))},
};

QString itemKey(const QString &name, const QString &type, const QString &domain)
{
    // The separator keeps fields from running together, so "ab" with "c" differs from "a" with
    // "bc". Type and domain are folded because DNS ignores case: "_HTTP._tcp" and "_http._tcp"
    // give one key. The instance name keeps its case.
    return name + QChar(0x1f) + type.toLower() + QChar(0x1f) + domain.toLower();
}

QDBusMessage serverCall(const QString &interface, const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, u"/"_s, interface, method);
    call.setArguments(arguments);
    return call;
}

// The calls are built outside the coroutines: GCC 12 cannot compile braced lists inside them.
QDBusMessage nameOwnerCall()
{
    // The reply is the owner's unique name, of the form ":1.42", which is also what incoming
    // signals carry as their sender.
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                       u"org.freedesktop.DBus"_s, u"GetNameOwner"_s);
    call.setArguments({kService});
    return call;
}

QDBusMessage browserPrepareCall(const QString &type)
{
    // The C++ types decide the D-Bus signature: int is sent as a signed and uint as an unsigned
    // number. The flags must therefore stay unsigned for the call to match the method.
    return serverCall(kServer2, u"ServiceBrowserPrepare"_s, {kIfUnspec, kProtoUnspec, type, QString(), 0u});
}

QDBusMessage resolverPrepareCall(int interface, int protocol, const QString &name, const QString &type, const QString &domain)
{
    return serverCall(kServer2, u"ServiceResolverPrepare"_s,
                      {interface, protocol, name, type, domain, kProtoInet, kLookupNoAddress});
}

QDBusMessage resolveServiceCall(const QString &name, const QString &type, const QString &domain)
{
    return serverCall(kServer, u"ResolveService"_s, {kIfUnspec, kProtoUnspec, name, type, domain, kProtoInet, 0u});
}

DnsSdAddress makeAddress(const QHostAddress &address, quint16 port)
{
    DnsSdAddress out;
    out.address = address;
    out.port = port;
    return out;
}

QList<QByteArray> txtStrings(const QVariant &value)
{
    // An array of byte arrays may arrive already converted or still as a raw QDBusArgument; both
    // are read. Any other type gives an empty list.
    if (value.canConvert<QByteArrayList>() && value.metaType() == QMetaType::fromType<QByteArrayList>())
        return value.value<QByteArrayList>();
    QList<QByteArray> out;
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        argument >> out;
    }
    return out;
}

} // namespace

AvahiDnsSdSource::AvahiDnsSdSource(QObject *parent) : AvahiDnsSdSource(QDBusConnection::systemBus(), parent)
{
}

AvahiDnsSdSource::AvahiDnsSdSource(const QDBusConnection &bus, QObject *parent)
    : DnsSdSource(parent), m_bus(bus), m_watcher(new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, this))
{
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { daemonChanged(newOwner); });
}

AvahiDnsSdSource::~AvahiDnsSdSource()
{
    stopBrowsing();
}

void AvahiDnsSdSource::startBrowsing(const QString &type)
{
    // A second start replaces the first. No empty list is signalled for the items dropped here.
    stopBrowsing();
    m_browsing = true;
    m_type = type;
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // anyone awaiting it.
    openBrowser(type, ++m_generation);
}

void AvahiDnsSdSource::stopBrowsing()
{
    // Disowns every coroutine still waiting. The first start browses as generation 2; a stop makes
    // it 3, and a late reply for 2 is then discarded.
    ++m_generation;
    m_browsing = false;
    // Must come before the map is cleared, since the paths to free are held in the items. A
    // resolver still being prepared has no path yet; openResolver() frees it when the reply comes.
    for (Item &item : m_items)
        closeResolver(item);
    m_items.clear();
    m_resolverItems.clear();
    if (!m_browserPath.isEmpty()) {
        freeObject(m_browserPath, kBrowserInterface);
        m_browserPath.clear();
    }
}

// The arguments are taken by value because the coroutine outlives the call that started it.
QCoro::Task<> AvahiDnsSdSource::openBrowser(QString type, quint64 generation)
{
    QPointer<AvahiDnsSdSource> self(this);
    // Signals are taken only from the daemon that owns the Avahi name now: any client of the bus
    // could send a signal with the same path.
    const QDBusMessage owner = co_await m_bus.asyncCall(nameOwnerCall());
    // The object may be destroyed during any wait, so self is tested before members are used
    // again.
    if (!self || self->m_generation != generation)
        co_return;
    // m_browsing stays true, so daemonChanged() tries again when a daemon appears.
    if (owner.type() != QDBusMessage::ReplyMessage || owner.arguments().isEmpty()) {
        qCDebug(lcAvahi) << "no Avahi daemon on the bus:" << owner.errorMessage();
        co_return;
    }
    m_daemon = owner.arguments().constFirst().toString();
    // Hooked on every path before any object exists: a hook added for an object just made can
    // miss that object's first signals.
    if (!m_hooked) {
        // Done once per object: the hooks name neither path nor sender, so they also serve later
        // browsers and a restarted daemon.
        connectSignals(QString(), kBrowserInterface, kBrowserSignals);
        connectSignals(QString(), kResolverInterface, kResolverSignals);
        m_hooked = true;
    }
    const QDBusMessage reply = co_await m_bus.asyncCall(browserPrepareCall(type));
    // This branch uses only locals, so it may come before the test of self.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(lcAvahi) << "cannot browse for" << type << ":" << reply.errorMessage();
        co_return;
    }
    const QString path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (!self || self->m_generation != generation) {
        // Stopped meanwhile: the browser was made for nobody.
        if (self)
            self->freeObject(path, kBrowserInterface);
        co_return;
    }
    // Stored before Start is sent, because onItemNew() drops signals whose path differs from it.
    m_browserPath = path;
    const QDBusMessage started = co_await m_bus.asyncCall(QDBusMessage::createMethodCall(kService, path, kBrowserInterface, u"Start"_s));
    if (started.type() != QDBusMessage::ReplyMessage)
        qCDebug(lcAvahi) << "cannot start browsing for" << type << ":" << started.errorMessage();
}

QCoro::Task<> AvahiDnsSdSource::openResolver(QString key, quint64 generation)
{
    QPointer<AvahiDnsSdSource> self(this);
    // A copy, since the item can change or vanish during the wait.
    const Item snapshot = m_items.value(key);
    // Asked on the interface and protocol where the item was first seen.
    const QPair<int, int> instance = snapshot.instances.isEmpty() ? qMakePair(kIfUnspec, kProtoUnspec) : *snapshot.instances.cbegin();
    const QDBusMessage reply = co_await m_bus.asyncCall(
        resolverPrepareCall(instance.first, instance.second, snapshot.name, snapshot.type, snapshot.domain));
    if (!self)
        co_return;
    const bool ok = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
    const QString path = ok ? reply.arguments().constFirst().value<QDBusObjectPath>().path() : QString();
    // Looked up afresh, as an iterator from before the wait could be dangling.
    auto item = m_items.find(key);
    // The new resolver is surplus if browsing was restarted, the item went away, or the item went
    // and came back and another call already gave it a resolver. The first to return wins; the
    // others free theirs.
    if (m_generation != generation || item == m_items.end() || !item->resolverPath.isEmpty()) {
        if (ok)
            freeObject(path, kResolverInterface);
        co_return;
    }
    if (!ok) {
        // No TXT can be learned; the service is still announced.
        qCDebug(lcAvahi) << "cannot resolve" << snapshot.name << ":" << reply.errorMessage();
        item->settled = true;
        publish();
        co_return;
    }
    item->resolverPath = path;
    // Registered before Start, so the first Found signal already finds its item.
    m_resolverItems.insert(path, key);
    m_bus.asyncCall(QDBusMessage::createMethodCall(kService, path, kResolverInterface, u"Start"_s));
}

void AvahiDnsSdSource::onItemNew(const QDBusMessage &message)
{
    const QVariantList a = message.arguments();
    // Signals of every browser on the bus arrive here, so the path picks out ours. While stopped
    // m_browserPath is empty and matches none. The arguments used are interface, protocol, name,
    // type and domain.
    if (!fromDaemon(message) || message.path() != m_browserPath || a.size() < 5)
        return;
    const QString key = itemKey(a[2].toString(), a[3].toString(), a[4].toString());
    auto item = m_items.find(key);
    if (item == m_items.end()) {
        item = m_items.insert(key, Item{a[2].toString(), a[3].toString(), a[4].toString(), {}, {}, false, std::nullopt});
        // Entered before openResolver(), which reads the instance at once. A service seen on two
        // interfaces over IPv4 and IPv6 arrives four times but stays one item with four instances
        // and one resolver.
        item->instances.insert({a[0].toInt(), a[1].toInt()});
        openResolver(key, m_generation);
        return;
    }
    item->instances.insert({a[0].toInt(), a[1].toInt()});
}

void AvahiDnsSdSource::onItemRemove(const QDBusMessage &message)
{
    const QVariantList a = message.arguments();
    if (!fromDaemon(message) || message.path() != m_browserPath || a.size() < 5)
        return;
    const QString key = itemKey(a[2].toString(), a[3].toString(), a[4].toString());
    auto item = m_items.find(key);
    if (item == m_items.end())
        return;
    item->instances.remove({a[0].toInt(), a[1].toInt()});
    if (!item->instances.isEmpty())
        return;
    // Read before the item is erased. An unsettled item was never in the published list, so losing
    // it changes nothing for listeners.
    const bool wasReported = item->settled;
    closeResolver(*item);
    m_items.erase(item);
    if (wasReported)
        publish();
}

void AvahiDnsSdSource::onBrowserFailure(const QDBusMessage &message)
{
    if (!fromDaemon(message) || message.path() != m_browserPath)
        return;
    // Only logged; items found so far stay listed.
    qCDebug(lcAvahi) << "browsing failed:" << message.arguments().value(0).toString();
}

void AvahiDnsSdSource::onResolverFound(const QDBusMessage &message)
{
    const auto key = m_resolverItems.constFind(message.path());
    const QVariantList a = message.arguments();
    if (!fromDaemon(message) || key == m_resolverItems.cend() || a.size() < 10)
        return;
    auto item = m_items.find(*key);
    if (item == m_items.end())
        return;
    const QList<QByteArray> txt = txtStrings(a[9]);
    // Skips repeated answers with the same TXT. After a failure txt holds no value, which equals
    // no list, so even an empty TXT that turns up later is published.
    if (item->settled && item->txt == txt)
        return;
    item->txt = txt;
    item->settled = true;
    publish();
}

void AvahiDnsSdSource::onResolverFailure(const QDBusMessage &message)
{
    const auto key = m_resolverItems.constFind(message.path());
    if (!fromDaemon(message) || key == m_resolverItems.cend())
        return;
    auto item = m_items.find(*key);
    // A failure after TXT was learned is ignored, and the known record stays.
    if (item == m_items.end() || item->settled)
        return;
    // Avahi gave up for now; the resolver stays open and reports the TXT if it turns up later.
    item->settled = true;
    publish();
}

QCoro::Task<std::optional<DnsSdAddress>> AvahiDnsSdSource::resolve(DnsSdResult result)
{
    // Only values are used after the wait; the source may be gone by then.
    const QDBusConnection bus = m_bus;
    const QDBusMessage reply = co_await bus.asyncCall(resolveServiceCall(result.name, result.type, result.domain));
    const QVariantList a = reply.arguments();
    if (reply.type() != QDBusMessage::ReplyMessage || a.size() < 9)
        co_return std::nullopt;
    const QHostAddress address(a[7].toString());
    const uint port = a[8].toUInt();
    // The port is checked before it is narrowed to 16 bits, where 65616 would turn into 80. Text
    // that is no IPv4 address is refused as well.
    if (address.protocol() != QAbstractSocket::IPv4Protocol || port == 0 || port > 65535)
        co_return std::nullopt;
    co_return makeAddress(address, quint16(port));
}

void AvahiDnsSdSource::daemonChanged(const QString &newOwner)
{
    // The second test skips a notice about an owner that openBrowser() has already found by
    // asking.
    if (!m_browsing || newOwner == m_daemon)
        return;
    // The browser and resolvers lived in the old daemon; what they found is gone with it.
    const QString type = m_type;
    const bool hadResults = std::any_of(m_items.cbegin(), m_items.cend(), [](const Item &item) { return item.settled; });
    ++m_generation;
    // Nothing is freed by call here, as the objects ended with the old daemon.
    m_items.clear();
    m_resolverItems.clear();
    m_browserPath.clear();
    m_daemon.clear();
    if (hadResults)
        emit resultsChanged({});
    if (!newOwner.isEmpty())
        openBrowser(type, m_generation);
}

bool AvahiDnsSdSource::fromDaemon(const QDBusMessage &message) const
{
    // With no daemon known, every signal is refused.
    return !m_daemon.isEmpty() && message.service() == m_daemon;
}

void AvahiDnsSdSource::connectSignals(const QString &path, const QString &interface,
                                      const QList<QPair<QString, const char *>> &signalSlots)
{
    // Empty service and path act as wildcards, so sorting out the signals is left to the slots.
    for (const auto &[name, slot] : signalSlots)
        m_bus.connect(QString(), path, interface, name, this, slot);
}

void AvahiDnsSdSource::freeObject(const QString &path, const QString &interface)
{
    // The reply is not awaited, so this can be called from the destructor.
    m_bus.asyncCall(QDBusMessage::createMethodCall(kService, path, interface, u"Free"_s));
}

void AvahiDnsSdSource::closeResolver(Item &item)
{
    // Leaves the item itself in the map; callers erase it afterwards, which is why this must come
    // first.
    if (item.resolverPath.isEmpty())
        return;
    freeObject(item.resolverPath, kResolverInterface);
    m_resolverItems.remove(item.resolverPath);
    item.resolverPath.clear();
}

void AvahiDnsSdSource::publish()
{
    if (!m_browsing)
        return;
    QList<DnsSdResult> results;
    // Always the full list, not a difference, in the order of the map's keys. Unsettled items are
    // held back.
    for (const Item &item : std::as_const(m_items)) {
        if (item.settled)
            results.append(DnsSdResult{item.name, item.type, item.domain, true, item.txt});
    }
    emit resultsChanged(results);
}
