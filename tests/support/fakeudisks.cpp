/*
 * Plays the UDisks2 service on the session bus from an in-memory map of object paths to interfaces
 * and their properties. Test code edits that map through add(), remove() and change(), and each
 * edit also sends the matching D-Bus signal. Calls from clients arrive in handleMessage(), which
 * answers from the same map, logs the device actions and first asks takeFailure() whether a queued
 * failure applies. A successful Unmount goes back through change(), so a client learns of it by
 * signal. start() must have succeeded before clients can find the service by name.
 */
#include "fakeudisks.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>

namespace {
const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kConnectionName = QStringLiteral("corvel-fake-udisks");
using ManagedObjects = QMap<QDBusObjectPath, QMap<QString, QVariantMap>>;
} // namespace

// The connection is opened under a name of its own instead of using the process-wide sessionBus(),
// so messages from the code under test really cross the bus. Qt hands back the existing connection
// when a name is reused, so two instances alive in one process would share it.
FakeUDisks::FakeUDisks(QObject *parent)
    : QDBusVirtualObject(parent), m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName))
{
    // QtDBus can only marshal container types that are registered; without these three, the
    // replies and signals that carry them could not be sent.
    qDBusRegisterMetaType<QByteArrayList>();
    qDBusRegisterMetaType<QMap<QString, QVariantMap>>();
    qDBusRegisterMetaType<ManagedObjects>();
}

FakeUDisks::~FakeUDisks()
{
    m_connection.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
    m_connection.unregisterService(QStringLiteral("org.freedesktop.UDisks2"));
    QDBusConnection::disconnectFromBus(kConnectionName);
}

bool FakeUDisks::start(QString *error)
{
    if (!m_connection.isConnected()) {
        *error = QStringLiteral("no session bus: run the test under dbus-run-session");
        return false;
    }
    // The object tree goes up before the name is claimed, so a client that reacts to the name
    // appearing already gets answers. SubPath routes calls for each path below the root to this
    // one object.
    if (!m_connection.registerVirtualObject(kRoot, this, QDBusConnection::SubPath)
        || !m_connection.registerService(QStringLiteral("org.freedesktop.UDisks2"))) {
        *error = m_connection.lastError().message();
        return false;
    }
    return true;
}

void FakeUDisks::withdraw()
{
    // Only the name goes; the object tree stays registered and m_objects is untouched, which is
    // why restore() needs no more than the name.
    m_connection.unregisterService(QStringLiteral("org.freedesktop.UDisks2"));
}

bool FakeUDisks::restore()
{
    return m_connection.registerService(QStringLiteral("org.freedesktop.UDisks2"));
}

QString FakeUDisks::path(const QString &relative)
{
    return kRoot + QLatin1Char('/') + relative;
}

void FakeUDisks::add(const QString &relative, const Interfaces &interfaces)
{
    Interfaces &object = m_objects[path(relative)];
    // Merges by interface: an interface given again replaces its whole property map, while
    // interfaces not mentioned stay. The signal carries only what was passed in, not the merged
    // object.
    for (auto it = interfaces.cbegin(); it != interfaces.cend(); ++it)
        object.insert(it.key(), it.value());
    QDBusMessage signal = QDBusMessage::createSignal(kRoot, QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                     QStringLiteral("InterfacesAdded"));
    signal << QVariant::fromValue(QDBusObjectPath(path(relative))) << QVariant::fromValue(interfaces);
    m_connection.send(signal);
}

void FakeUDisks::remove(const QString &relative)
{
    // take() yields an empty map for an unknown path, so the signal is then still sent, with an
    // empty interface list.
    const Interfaces object = m_objects.take(path(relative));
    QDBusMessage signal = QDBusMessage::createSignal(kRoot, QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                     QStringLiteral("InterfacesRemoved"));
    signal << QVariant::fromValue(QDBusObjectPath(path(relative))) << QStringList(object.keys());
    m_connection.send(signal);
}

void FakeUDisks::change(const QString &relative, const QString &interface, const QVariantMap &changed)
{
    // The subscripts create the object and the interface when they are missing, so a change to an
    // unknown path adds it to the map without an InterfacesAdded signal.
    QVariantMap &properties = m_objects[path(relative)][interface];
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        properties.insert(it.key(), it.value());
    // Unlike the two ObjectManager signals, which come from the root, this one is sent from the
    // changed object's own path, where clients listen for its properties.
    QDBusMessage signal = QDBusMessage::createSignal(path(relative), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << interface << changed << QStringList();
    m_connection.send(signal);
}

void FakeUDisks::failNext(const QString &method, const QString &message, int times, int forced)
{
    m_failures.append({method, message, times, forced});
}

QString FakeUDisks::introspect(const QString &) const
{
    return {};
}

std::optional<QString> FakeUDisks::takeFailure(const QString &method, bool force)
{
    for (qsizetype i = 0; i < m_failures.size(); ++i) {
        Failure &failure = m_failures[i];
        // A negative forced matches both kinds of call, 0 only unforced ones and 1 only forced
        // ones. Entries that don't match are passed over and keep their count, so the oldest
        // matching one wins.
        if (failure.method != method || (failure.forced >= 0 && bool(failure.forced) != force))
            continue;
        // Copied before removeAt(), which would leave the reference dangling. With times 2, the
        // first call lowers it to 1 and the second to 0, which drops the entry.
        const QString text = failure.message;
        if (--failure.times <= 0)
            m_failures.removeAt(i);
        return text;
    }
    return std::nullopt;
}

bool FakeUDisks::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.member() == QLatin1String("GetManagedObjects")) {
        // This call has no force option and counts as unforced, so a failure queued with forced 1
        // never applies to it.
        if (const auto failure = takeFailure(message.member(), false)) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.Failed"), *failure));
            return true;
        }
        ManagedObjects objects;
        for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it)
            objects.insert(QDBusObjectPath(it.key()), it.value());
        connection.send(message.createReply(QVariant::fromValue(objects)));
        return true;
    }
    const QString method = message.member();
    // Only the member name is compared, not the interface. Returning false makes QtDBus answer the
    // caller with an error.
    if (method != QLatin1String("Unmount") && method != QLatin1String("Eject") && method != QLatin1String("PowerOff"))
        return false;
    // The options map arrives as a still-marshalled QDBusArgument, so it has to be demarshalled
    // with qdbus_cast before force can be read.
    const QVariantMap options = message.arguments().isEmpty() ? QVariantMap()
                                                              : qdbus_cast<QVariantMap>(message.arguments().first());
    const bool force = options.value(QStringLiteral("force")).toBool();
    // Logged before the failure check, so calls() also lists attempts that were made to fail.
    m_calls << method + QLatin1Char(' ') + message.path() + (force ? QStringLiteral(" force") : QString());
    if (const auto failure = takeFailure(method, force)) {
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.Failed"), *failure));
        return true;
    }
    // The reply leaves before the property signal on the same connection, so the caller sees its
    // call succeed first and the mount points empty afterwards.
    connection.send(message.createReply());
    // Cuts the root and its slash off, as change() takes a relative path:
    // "/org/freedesktop/UDisks2/block_devices/sdb1" becomes "block_devices/sdb1". Eject and
    // PowerOff leave the objects as they are; a test removes them itself.
    if (method == QLatin1String("Unmount"))
        change(message.path().mid(kRoot.size() + 1), QStringLiteral("org.freedesktop.UDisks2.Filesystem"),
               {{QStringLiteral("MountPoints"), QVariant::fromValue(QByteArrayList())}});
    return true;
}

FakeUDisks::Interfaces FakeUDisks::drive(bool removable, bool ejectable, bool canPowerOff)
{
    return {{QStringLiteral("org.freedesktop.UDisks2.Drive"),
             {{QStringLiteral("Vendor"), QStringLiteral("Generic")},
              {QStringLiteral("Model"), QStringLiteral("SD Reader")},
              {QStringLiteral("Removable"), removable},
              {QStringLiteral("MediaRemovable"), removable},
              {QStringLiteral("Ejectable"), ejectable},
              {QStringLiteral("CanPowerOff"), canPowerOff}}}};
}

FakeUDisks::Interfaces FakeUDisks::disk(const QString &device, qint64 size, const QString &drive, bool system)
{
    // Device is a byte string that ends in a NUL, so "sdb" becomes the nine bytes of "/dev/sdb"
    // and its terminator. The casts matter too: the QVariant's C++ type decides the D-Bus type,
    // here an unsigned 64-bit size and an object path.
    return {{QStringLiteral("org.freedesktop.UDisks2.Block"),
             {{QStringLiteral("Device"), QByteArray("/dev/" + device.toUtf8() + '\0')},
              {QStringLiteral("Drive"), QVariant::fromValue(QDBusObjectPath(path(drive)))},
              {QStringLiteral("Size"), QVariant::fromValue(qulonglong(size))},
              {QStringLiteral("HintSystem"), system},
              {QStringLiteral("IdLabel"), QString()},
              {QStringLiteral("IdUUID"), QString()}}},
            {QStringLiteral("org.freedesktop.UDisks2.PartitionTable"), {{QStringLiteral("Type"), QStringLiteral("dos")}}}};
}

FakeUDisks::Interfaces FakeUDisks::partition(const QString &device, const QString &table, const QString &drive,
                                             const QString &mountPoint, const QString &label, const QString &uuid)
{
    // An empty mountPoint gives an empty list, meaning a filesystem that is not mounted; otherwise
    // the list holds one NUL-terminated path.
    QByteArrayList mounts;
    if (!mountPoint.isEmpty())
        mounts << mountPoint.toUtf8() + '\0';
    return {{QStringLiteral("org.freedesktop.UDisks2.Block"),
             {{QStringLiteral("Device"), QByteArray("/dev/" + device.toUtf8() + '\0')},
              {QStringLiteral("Drive"), QVariant::fromValue(QDBusObjectPath(path(drive)))},
              {QStringLiteral("Size"), QVariant::fromValue(qulonglong(512 * 1024 * 1024))},
              {QStringLiteral("HintSystem"), false},
              {QStringLiteral("IdLabel"), label},
              {QStringLiteral("IdUUID"), uuid}}},
            {QStringLiteral("org.freedesktop.UDisks2.Partition"),
             {{QStringLiteral("Table"), QVariant::fromValue(QDBusObjectPath(path(table)))},
              {QStringLiteral("Number"), 1u}}},
            {QStringLiteral("org.freedesktop.UDisks2.Filesystem"),
             {{QStringLiteral("MountPoints"), QVariant::fromValue(mounts)}}}};
}
