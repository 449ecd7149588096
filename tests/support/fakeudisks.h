#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// A stand-in for the UDisks2 service on a bus of the test's own (a private
// dbus-daemon, e.g. under dbus-run-session): it owns "org.freedesktop.UDisks2",
// answers GetManagedObjects, sends InterfacesAdded, InterfacesRemoved and
// PropertiesChanged as the test changes its objects, and records every
// Filesystem.Unmount, Drive.Eject and Drive.PowerOff call ("Unmount
// /org/…/block_devices/sdb1 force", "Eject /org/…/drives/reader"). An unmount
// that succeeds empties the filesystem's MountPoints, as the real service does.
//
// It talks on a connection of its own, so the code under test reaches it
// through the bus like the real service.
class FakeUDisks : public QDBusVirtualObject
{
    Q_OBJECT
public:
    using Interfaces = QMap<QString, QVariantMap>;

    explicit FakeUDisks(QObject *parent = nullptr);
    ~FakeUDisks() override;

    // Connects to the session bus (the test's private one) and takes the name.
    bool start(QString *error);
    // Gives the name up, as a service that stops, and takes it again; the objects stay.
    void withdraw();
    bool restore();

    // Object paths below /org/freedesktop/UDisks2 ("drives/reader", "block_devices/sdb1").
    static QString path(const QString &relative);

    // Adds (or extends) an object and announces it.
    void add(const QString &relative, const Interfaces &interfaces);
    // Removes an object whole and announces it.
    void remove(const QString &relative);
    void change(const QString &relative, const QString &interface, const QVariantMap &changed);

    // The next `times` calls of `method` ("Unmount", "Eject", "PowerOff",
    // "GetManagedObjects"), forced or not as given, fail with `message`.
    void failNext(const QString &method, const QString &message, int times = 1, int forced = -1);

    QStringList calls() const { return m_calls; }

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

    // Interfaces of a typical card reader with a card: the drive, the whole
    // disk and one FAT partition mounted at `mountPoint`.
    static Interfaces drive(bool removable, bool ejectable, bool canPowerOff);
    static Interfaces disk(const QString &device, qint64 size, const QString &drive, bool system = false);
    static Interfaces partition(const QString &device, const QString &table, const QString &drive,
                                const QString &mountPoint, const QString &label, const QString &uuid);

private:
    std::optional<QString> takeFailure(const QString &method, bool force);
    struct Failure
    {
        QString method;
        QString message;
        int times;
        int forced;
    };
    QDBusConnection m_connection;
    QMap<QString, Interfaces> m_objects;
    QList<Failure> m_failures;
    QStringList m_calls;
};
