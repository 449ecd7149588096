/*
 * Announces the simulator on the local network as a DNS-SD service, by asking the Avahi daemon
 * over D-Bus, and keeps its TXT record in step with the hub. start() hooks the signals and looks
 * for the daemon; from there control passes through coroutines that make an entry group, add the
 * service and commit it, and Avahi's StateChanged signals report the outcome. These coroutines
 * share the group path, name and record with the signal handlers. Whatever outdates them raises
 * m_generation, and each compares its own number after a wait before going on.
 */
#include "simannouncer.h"

#include "hubsim.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QNetworkInterface>

#include <QCoroDBusPendingCall>

using namespace Qt::StringLiterals;

namespace {

const QString kService = u"org.freedesktop.Avahi"_s;
const QString kServerInterface = u"org.freedesktop.Avahi.Server"_s;
const QString kGroupInterface = u"org.freedesktop.Avahi.EntryGroup"_s;
const QString kCollisionError = u"org.freedesktop.Avahi.CollisionError"_s;

// Avahi's server and entry group states.
constexpr int kServerRunning = 2;
constexpr int kGroupEstablished = 2;
constexpr int kGroupCollision = 3;
constexpr int kGroupFailure = 4;

constexpr int kUnspecified = -1;
// Avahi's own protocol numbers, which differ from the system's AF_INET and AF_INET6.
constexpr int kProtoInet = 0;
constexpr int kProtoInet6 = 1;
// A name taken meanwhile by a service of this computer: tries before giving up.
constexpr int kNameTries = 12;

// The calls are built outside the coroutines: GCC 12 cannot compile braced lists inside them.
QDBusMessage serverCall(const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, u"/"_s, kServerInterface, method);
    call.setArguments(arguments);
    return call;
}

QDBusMessage groupCall(const QString &path, const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kGroupInterface, method);
    call.setArguments(arguments);
    return call;
}

QDBusMessage nameOwnerCall()
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                       u"org.freedesktop.DBus"_s, u"GetNameOwner"_s);
    call.setArguments({kService});
    return call;
}

// The argument types must match AddService's D-Bus signature: flags as unsigned, the port as a
// 16-bit value, which fromValue keeps, and the TXT record as a list of byte arrays. The empty
// domain and host leave both to Avahi's defaults.
QDBusMessage addServiceCall(const QString &group, SimAnnouncer::Scope scope, const QString &name, quint16 port,
                            const QList<QByteArray> &txt)
{
    return groupCall(group, u"AddService"_s,
                     {scope.interfaceIndex, scope.protocol, 0u, name, QString::fromLatin1(SimAnnouncer::kServiceType),
                      QString(), QString(), QVariant::fromValue(port), QVariant::fromValue(txt)});
}

// Avahi finds the service by interface, protocol, name, type and domain, so these must equal the
// ones given to AddService. Host and port are not part of this call.
QDBusMessage updateTxtCall(const QString &group, SimAnnouncer::Scope scope, const QString &name,
                           const QList<QByteArray> &txt)
{
    return groupCall(group, u"UpdateServiceTxt"_s,
                     {scope.interfaceIndex, scope.protocol, 0u, name, QString::fromLatin1(SimAnnouncer::kServiceType),
                      QString(), QVariant::fromValue(txt)});
}

QDBusMessage getStateCall()
{
    return serverCall(u"GetState"_s);
}

QDBusMessage entryGroupNewCall()
{
    return serverCall(u"EntryGroupNew"_s);
}

QDBusMessage commitCall(const QString &group)
{
    return groupCall(group, u"Commit"_s);
}

QDBusMessage resetCall(const QString &group)
{
    return groupCall(group, u"Reset"_s);
}

QDBusMessage freeCall(const QString &group)
{
    return groupCall(group, u"Free"_s);
}

QDBusMessage alternativeNameCall(const QString &name)
{
    return serverCall(u"GetAlternativeServiceName"_s, {name});
}

// A failed call comes back as an error message rather than a reply, so this must be checked before
// the arguments are read.
bool isReply(const QDBusMessage &message)
{
    return message.type() == QDBusMessage::ReplyMessage;
}

// The sentences are made outside the coroutines too: GCC 12 cannot compile string literals of
// QStringLiteral's kind inside them.
QString noDaemonSentence()
{
    return u"Not announced on the network yet: no Avahi daemon is running on this computer; hubsim announces "
           "itself as soon as one starts."_s;
}

QString refusedSentence(const QDBusMessage &reply)
{
    return u"Not announced on the network: Avahi refused the announcement ("_s + reply.errorMessage() + u")."_s;
}

QString namesTakenSentence()
{
    return u"Not announced on the network: every name Avahi offered for the simulator is taken."_s;
}

QString nameHeldSentence()
{
    return u"Not announced on the network: another service holds the simulator's name."_s;
}

QString notFollowedSentence(const QDBusMessage &reply)
{
    return u"The announcement could not follow the hub ("_s + reply.errorMessage() + u")."_s;
}


} // namespace

// Avahi is reached on the system bus; the other constructor takes any connection.
SimAnnouncer::SimAnnouncer(HubSim &hub, QObject *parent) : SimAnnouncer(hub, QDBusConnection::systemBus(), parent)
{
}

SimAnnouncer::SimAnnouncer(HubSim &hub, const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_hub(hub), m_bus(bus)
{
    // TXT records travel as "aay".
    qDBusRegisterMetaType<QList<QByteArray>>();
}

// Coroutines still waiting for a reply find their QPointer empty afterwards and end without
// touching the object.
SimAnnouncer::~SimAnnouncer()
{
    dropGroup(true);
}

// Gives for example "id=h1" and "claimed=0"; a missing "claimed" counts as 0. The order is fixed
// because callers compare whole lists to see whether the record changed.
QList<QByteArray> SimAnnouncer::txtFor(const HubSim &hub)
{
    const QJsonObject info = hub.hubInfo();
    return {"id=" + info.value(u"hubId"_s).toString().toUtf8(),
            info.value(u"claimed"_s).toBool() ? QByteArray("claimed=1") : QByteArray("claimed=0")};
}

// The limit counts UTF-8 bytes, not characters: 40 times "é" is 80 bytes and is cut to 31 of them,
// 62 bytes. A surrogate pair is removed as a whole, since half of one is not valid text.
QString SimAnnouncer::serviceNameFor(const HubSim &hub)
{
    QString name = hub.hubInfo().value(u"name"_s).toString().trimmed();
    if (name.isEmpty())
        return u"Vantory hub simulator"_s;
    // A DNS label holds 63 bytes; cut before the character that would pass them.
    while (name.toUtf8().size() > 63)
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    return name;
}

// A hub listening on every address gets the default scope. One bound to a single address is
// announced only for that protocol and on the interface that carries it; if none does, the index
// keeps its default.
SimAnnouncer::Scope SimAnnouncer::scopeFor(const QHostAddress &listening)
{
    if (listening == QHostAddress::Any || listening == QHostAddress::AnyIPv4 || listening == QHostAddress::AnyIPv6)
        return {};
    Scope scope;
    scope.protocol = listening.protocol() == QAbstractSocket::IPv6Protocol ? kProtoInet6 : kProtoInet;
    // Drops the zone of a link-local address: "fe80::1%eth0" is looked up as "fe80::1".
    const QHostAddress plain(listening.toString().section(u'%', 0, 0));
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().isEqual(plain))
                scope.interfaceIndex = interface.index();
        }
    }
    return scope;
}

// The hub must be listening already, since its address is read here and its port when the service
// is added. The name is taken from the hub once; later hub changes only update the TXT record.
void SimAnnouncer::start()
{
    m_scope = scopeFor(m_hub.address());
    m_name = serviceNameFor(m_hub);
    if (!m_bus.isConnected()) {
        emit problem(u"Not announced on the network: this computer has no system D-Bus, so the Avahi daemon "
                     "cannot be reached."_s);
        return;
    }
    // Set up before the daemon is looked for, so that one starting in between is not missed.
    m_watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { daemonChanged(newOwner); });
    // Hooked on every sender and path before any group exists: a hook added for a group just made
    // can miss its first signals. The slots keep only the daemon's own.
    m_bus.connect(QString(), u"/"_s, kServerInterface, u"StateChanged"_s, this, SLOT(onServerStateChanged(QDBusMessage)));
    m_bus.connect(QString(), QString(), kGroupInterface, u"StateChanged"_s, this, SLOT(onGroupStateChanged(QDBusMessage)));
    // Until the commit is confirmed there is nothing to update, and publishService compares the
    // record itself afterwards. Changes to hub info outside the record send nothing.
    connect(&m_hub, &HubSim::hubInfoChanged, this, [this] {
        if (m_committed && txtFor(m_hub) != m_txt)
            updateTxt(m_generation);
    });
    findDaemon(++m_generation);
}

QCoro::Task<> SimAnnouncer::findDaemon(quint64 generation)
{
    // The object can be destroyed during any co_await. `self` has to be tested first, because
    // reading m_generation would already touch the destroyed object.
    QPointer<SimAnnouncer> self(this);
    const QDBusMessage owner = co_await m_bus.asyncCall(nameOwnerCall());
    if (!self || m_generation != generation)
        co_return;
    if (!isReply(owner) || owner.arguments().isEmpty()) {
        emit problem(noDaemonSentence());
        co_return;
    }
    // This is the daemon's unique bus name, such as ":1.42", not the well-known one. Signals carry
    // the unique name as their sender, and the slots compare against it.
    m_daemon = owner.arguments().constFirst().toString();
    co_await announce(generation);
}

QCoro::Task<> SimAnnouncer::announce(quint64 generation)
{
    QPointer<SimAnnouncer> self(this);
    // A daemon that is not running yet (still registering its host name) says so by StateChanged.
    const QDBusMessage state = co_await m_bus.asyncCall(getStateCall());
    if (!self || m_generation != generation || !m_groupPath.isEmpty())
        co_return;
    if (!isReply(state) || state.arguments().value(0).toInt() != kServerRunning)
        co_return;
    const QDBusMessage made = co_await m_bus.asyncCall(entryGroupNewCall());
    if (!self)
        co_return;
    const QString path = isReply(made) ? made.arguments().value(0).value<QDBusObjectPath>().path() : QString();
    // The announcement was outdated while the daemon made the group. Nothing else knows this path,
    // so the group is freed here or it would stay in the daemon.
    if (m_generation != generation || !m_groupPath.isEmpty()) {
        if (!path.isEmpty())
            m_bus.asyncCall(freeCall(path));
        co_return;
    }
    if (path.isEmpty()) {
        emit problem(refusedSentence(made));
        co_return;
    }
    m_groupPath = path;
    co_await publishService(generation);
}

// Expects m_groupPath to name a group without entries, either new or just reset. A name collision
// leads to another try under the name Avahi proposes, such as "Hub #2" after "Hub"; any other
// error ends the attempt.
QCoro::Task<> SimAnnouncer::publishService(quint64 generation)
{
    QPointer<SimAnnouncer> self(this);
    const QString group = m_groupPath;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const QList<QByteArray> txt = txtFor(m_hub);
        const QDBusMessage added = co_await m_bus.asyncCall(addServiceCall(group, m_scope, m_name, m_hub.port(), txt));
        if (!self || m_generation != generation)
            co_return;
        if (isReply(added)) {
            // Stored before the commit, because the signal that the group is established can
            // arrive before the commit's reply and is reported with m_txt.
            m_txt = txt;
            const QDBusMessage committed = co_await m_bus.asyncCall(commitCall(group));
            if (!self || m_generation != generation)
                co_return;
            if (!isReply(committed)) {
                emit problem(refusedSentence(committed));
                co_return;
            }
            m_committed = true;
            // The hub may have changed while the record was on its way.
            if (txtFor(m_hub) != m_txt)
                co_await updateTxt(generation);
            co_return;
        }
        if (added.errorName() != kCollisionError) {
            emit problem(refusedSentence(added));
            co_return;
        }
        // Another service of this computer holds the name.
        const QDBusMessage other = co_await m_bus.asyncCall(alternativeNameCall(m_name));
        if (!self || m_generation != generation)
            co_return;
        if (!isReply(other))
            break;
        m_name = other.arguments().value(0).toString();
    }
    // Reached after kNameTries collisions, or as soon as Avahi offers no further name.
    emit problem(namesTakenSentence());
}

QCoro::Task<> SimAnnouncer::takeAlternativeName(quint64 generation)
{
    QPointer<SimAnnouncer> self(this);
    // Another computer answers to the name: reset the group and publish under Avahi's next one.
    const QDBusMessage other = co_await m_bus.asyncCall(alternativeNameCall(m_name));
    if (!self || m_generation != generation)
        co_return;
    // Reset empties the group but keeps the object, so the same path serves for publishing again.
    const QDBusMessage reset = co_await m_bus.asyncCall(resetCall(m_groupPath));
    if (!self || m_generation != generation)
        co_return;
    if (!isReply(other) || !isReply(reset)) {
        emit problem(nameHeldSentence());
        co_return;
    }
    m_name = other.arguments().value(0).toString();
    // Keeps a hub change from sending a TXT update for a service that is no longer in the group.
    m_committed = false;
    co_await publishService(generation);
}

// Called only for a committed group. Success is reported from here, with the record that was sent.
QCoro::Task<> SimAnnouncer::updateTxt(quint64 generation)
{
    QPointer<SimAnnouncer> self(this);
    const QList<QByteArray> txt = txtFor(m_hub);
    m_txt = txt; // a second change meanwhile sends its own update
    const QDBusMessage updated = co_await m_bus.asyncCall(updateTxtCall(m_groupPath, m_scope, m_name, txt));
    if (!self || m_generation != generation)
        co_return;
    if (!isReply(updated)) {
        emit problem(notFollowedSentence(updated));
        co_return;
    }
    emit announced(m_name, txt);
}

void SimAnnouncer::onServerStateChanged(const QDBusMessage &message)
{
    if (m_daemon.isEmpty() || message.service() != m_daemon)
        return;
    if (message.arguments().value(0).toInt() == kServerRunning) {
        // The new generation ends an announcement that is still waiting, so that two of them do
        // not both go on to publish. With a group in place there is nothing to do.
        if (m_groupPath.isEmpty())
            announce(++m_generation);
        return;
    }
    // The daemon lost its host name (a clash, or a new network) and withdraws what it published;
    // the service is published anew once it runs again.
    dropGroup(true);
}

// The hook hears every entry group on the bus, so both sender and path must match. Once dropGroup
// has cleared the path, late signals of the old group are ignored.
void SimAnnouncer::onGroupStateChanged(const QDBusMessage &message)
{
    if (m_daemon.isEmpty() || message.service() != m_daemon || message.path() != m_groupPath)
        return;
    switch (message.arguments().value(0).toInt()) {
    case kGroupEstablished:
        emit announced(m_name, m_txt);
        break;
    case kGroupCollision:
        // This collision comes after the commit, from the network; publishService handles the ones
        // AddService reports at once.
        takeAlternativeName(m_generation);
        break;
    case kGroupFailure:
        emit problem(u"The announcement failed: "_s + message.arguments().value(1).toString() + u"."_s);
        break;
    // The remaining states, uncommitted and registering, are only steps on the way.
    default:
        break;
    }
}

void SimAnnouncer::daemonChanged(const QString &newOwner)
{
    if (newOwner == m_daemon)
        return;
    const bool wasThere = !m_daemon.isEmpty();
    // The group lived in the old daemon and went with it.
    dropGroup(false);
    m_daemon = newOwner;
    if (newOwner.isEmpty()) {
        if (wasThere)
            emit problem(u"The Avahi daemon stopped, and the announcement with it; hubsim announces itself again as "
                         "soon as one starts."_s);
        return;
    }
    // dropGroup has just raised the generation, so the current number is already a fresh one. A
    // daemon still starting up is picked up later by onServerStateChanged.
    announce(m_generation);
}

// Raising the generation makes waiting coroutines stop at their next check. Pass false when the
// daemon is gone, as its groups went with it. The free call is sent before the path is cleared,
// and its reply is not awaited.
void SimAnnouncer::dropGroup(bool freeInDaemon)
{
    ++m_generation;
    if (freeInDaemon && !m_groupPath.isEmpty() && m_bus.isConnected())
        m_bus.asyncCall(freeCall(m_groupPath));
    m_groupPath.clear();
    m_committed = false;
    m_txt.clear();
}
