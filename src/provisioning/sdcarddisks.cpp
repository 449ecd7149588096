/*
 * Turns the UDisks2 object tree, its change signals and its error replies into the plain values
 * and optional error texts that DiskSource promises. start() subscribes first and then asks for
 * the current objects, while the private slots decode later changes; property maps pass through
 * plain() on both routes. m_available and m_problem record the last answer to start() or the loss
 * of the service's owner. The disk commands share call(), where an empty optional means success.
 * stop() drops the subscriptions, after which start() can set them up again.
 */
#include "provisioning/sdcarddisks.h"

#include "provisioning/logging.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>

#include <QCoroDBus>

namespace {

constexpr int kCallTimeoutMs = 120000; // unmounting flushes the card's writes first
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Values that arrive as raw D-Bus arguments become plain values: "aay" (the
// mount points) a list of byte arrays.
QVariantMap plain(QVariantMap properties)
{
    // A value of another compound type stays a raw QDBusArgument; only "aay" is decoded. Simple
    // values such as strings, booleans and numbers already arrive as ordinary variants and are
    // skipped.
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if (it->userType() != qMetaTypeId<QDBusArgument>())
            continue;
        const QDBusArgument argument = it->value<QDBusArgument>();
        if (argument.currentSignature() == QLatin1String("aay")) {
            QByteArrayList list;
            argument >> list;
            *it = QVariant::fromValue(list);
        }
    }
    return properties;
}

DiskInterfaces plain(const DiskInterfaces &interfaces)
{
    DiskInterfaces out;
    for (auto it = interfaces.cbegin(); it != interfaces.cend(); ++it)
        out.insert(it.key(), plain(it.value()));
    return out;
}

// Nobody answers for the name: the service is not installed or not running, or there is no
// bus at all. Any other error came from a service that is there.
bool isMissing(const QDBusMessage &reply)
{
    // These names mean that no service took the request. start() uses the distinction to fill
    // DiskServiceProblem::missing, so an error name added here changes what the user of problem()
    // is told.
    static const QStringList names{QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                                   QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
                                   QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                   QStringLiteral("org.freedesktop.DBus.Error.NoServer")};
    return names.contains(reply.errorName());
}

} // namespace

namespace UDisks2 {
void registerTypes()
{
    // The static initialiser runs its lambda once per process, however many sources are
    // constructed. The registration has to come before any of these types is read out of a
    // QDBusArgument, which is why the constructor calls this function.
    static const bool done = [] {
        qDBusRegisterMetaType<QByteArrayList>();
        qDBusRegisterMetaType<DiskInterfaces>();
        qDBusRegisterMetaType<DiskObjects>();
        return true;
    }();
    Q_UNUSED(done);
}
} // namespace UDisks2

UDisks2Source::UDisks2Source(QDBusConnection connection, QObject *parent)
    : DiskSource(parent), m_connection(std::move(connection))
{
    UDisks2::registerTypes();
}

UDisks2Source::~UDisks2Source()
{
    stop();
}

// Can be called repeatedly: the subscriptions are made on the first call, and later calls just
// request the objects again. Failure is not thrown but shows as an empty map, with m_available and
// m_problem set before the coroutine returns.
QCoro::Task<DiskObjects> UDisks2Source::start()
{
    QPointer<UDisks2Source> self(this);
    if (!m_connected) {
        // Subscribing before the request leaves no gap in which a change could be missed. Its
        // price is that signals can reach the listener before the first answer does, so the
        // listener has to merge the two.
        m_connection.connect(UDisks2::kService, UDisks2::kRoot, kObjectManager, QStringLiteral("InterfacesAdded"), this,
                             SLOT(onInterfacesAdded(QDBusMessage)));
        m_connection.connect(UDisks2::kService, UDisks2::kRoot, kObjectManager, QStringLiteral("InterfacesRemoved"),
                             this, SLOT(onInterfacesRemoved(QDBusMessage)));
        // Every object's property changes: the path is left open.
        m_connection.connect(UDisks2::kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
                             SLOT(onPropertiesChanged(QDBusMessage)));
        // The service may start (or stop) while followed: a card is picked up once it is there.
        m_watcher = std::make_unique<QDBusServiceWatcher>(UDisks2::kService, m_connection,
                                                          QDBusServiceWatcher::WatchForOwnerChange);
        connect(m_watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &oldOwner, const QString &newOwner) {
                    // A new owner counts as an appearance even when it directly replaces an old
                    // one. On a loss, the state is updated before the signal goes out, because a
                    // connected handler may read problem() at once.
                    if (!newOwner.isEmpty()) {
                        emit serviceAppeared();
                    } else if (!oldOwner.isEmpty()) {
                        m_available = false;
                        m_problem = DiskServiceProblem{true, {}};
                        emit serviceVanished();
                    }
                });
        m_connected = true;
    }
    QDBusMessage request =
        QDBusMessage::createMethodCall(UDisks2::kService, UDisks2::kRoot, kObjectManager, QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = co_await m_connection.asyncCall(request, kCallTimeoutMs);
    // The source may have been destroyed while the reply was awaited, so no member may be touched
    // before this check.
    if (!self)
        co_return {};
    DiskObjects objects;
    // A reply without arguments is treated like an error, since the code below reads the first
    // argument unconditionally.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCInfo(lcProvisioning) << "no disk service:" << reply.errorName() << reply.errorMessage();
        m_available = false;
        // The connection is checked as well as the error name, so a lost bus counts as a missing
        // service whatever error the reply carries.
        m_problem = DiskServiceProblem{isMissing(reply) || !m_connection.isConnected(), reply.errorMessage()};
        co_return objects;
    }
    m_available = true;
    m_problem.reset();
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    DiskObjects raw;
    argument >> raw;
    for (auto it = raw.cbegin(); it != raw.cend(); ++it)
        objects.insert(it.key(), plain(it.value()));
    co_return objects;
}

// Each disconnect repeats the service, path, interface, name and slot of its connect in start(),
// since the match is made on those values. Does nothing when start() has not subscribed, so the
// destructor can call it unconditionally.
void UDisks2Source::stop()
{
    if (!m_connected)
        return;
    m_connection.disconnect(UDisks2::kService, UDisks2::kRoot, kObjectManager, QStringLiteral("InterfacesAdded"), this,
                            SLOT(onInterfacesAdded(QDBusMessage)));
    m_connection.disconnect(UDisks2::kService, UDisks2::kRoot, kObjectManager, QStringLiteral("InterfacesRemoved"), this,
                            SLOT(onInterfacesRemoved(QDBusMessage)));
    m_connection.disconnect(UDisks2::kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
                            SLOT(onPropertiesChanged(QDBusMessage)));
    m_watcher.reset();
    m_connected = false;
}

void UDisks2Source::onInterfacesAdded(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2)
        return;
    DiskInterfaces interfaces;
    // The nested map arrives undecoded and must be streamed out as DiskInterfaces. The message
    // carries the object path first and its added interfaces second.
    args.at(1).value<QDBusArgument>() >> interfaces;
    emit interfacesAdded(args.at(0).value<QDBusObjectPath>(), plain(interfaces));
}

void UDisks2Source::onInterfacesRemoved(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2)
        return;
    emit interfacesRemoved(args.at(0).value<QDBusObjectPath>(), args.at(1).toStringList());
}

void UDisks2Source::onPropertiesChanged(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    // The subscription leaves the path open, so objects are filtered here. The added slash demands
    // a path below the root: "/org/freedesktop/UDisks2/drives/x" passes, the root object itself
    // does not.
    if (args.size() < 3 || !message.path().startsWith(UDisks2::kRoot + QLatin1Char('/')))
        return;
    QVariantMap changed;
    args.at(1).value<QDBusArgument>() >> changed;
    emit propertiesChanged(QDBusObjectPath(message.path()), args.at(0).toString(), plain(changed), args.at(2).toStringList());
}

// The arguments are taken by value because they must live in the coroutine's frame across the
// await. After the await only the local reply is used, so no check that the source still exists is
// needed, unlike in start().
QCoro::Task<std::optional<QString>> UDisks2Source::call(QDBusObjectPath path, QString interface, QString method,
                                                        QVariantMap options)
{
    QDBusMessage request = QDBusMessage::createMethodCall(UDisks2::kService, path.path(), interface, method);
    request << options;
    const QDBusMessage reply = co_await m_connection.asyncCall(request, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    // A filesystem that is no longer mounted is what an unmount wants.
    if (reply.errorName() == QLatin1String("org.freedesktop.UDisks2.Error.NotMounted"))
        co_return std::nullopt;
    co_return reply.errorMessage(); // may be empty: the caller has a sentence for that
}

QCoro::Task<std::optional<QString>> UDisks2Source::unmount(QDBusObjectPath filesystem, bool force)
{
    QVariantMap options;
    // The option is left out of the map for a plain unmount instead of being sent as false.
    if (force)
        options.insert(QStringLiteral("force"), true);
    return call(filesystem, UDisks2::kFilesystem, QStringLiteral("Unmount"), options);
}

QCoro::Task<std::optional<QString>> UDisks2Source::eject(QDBusObjectPath drive)
{
    return call(drive, UDisks2::kDrive, QStringLiteral("Eject"), {});
}

QCoro::Task<std::optional<QString>> UDisks2Source::powerOff(QDBusObjectPath drive)
{
    return call(drive, UDisks2::kDrive, QStringLiteral("PowerOff"), {});
}
