#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <memory>
#include <optional>

class QDBusServiceWatcher;

// The system's disks as UDisks2 ("org.freedesktop.UDisks2") describes them: one
// object per drive, whole disk and partition, each a map from interface name to
// its properties. The card service keeps a copy and reads only these values:
//   Drive:      Removable, MediaRemovable, Ejectable, CanPowerOff, Vendor, Model
//   Block:      Device, Drive, Size, HintSystem, IdLabel, IdUUID
//   Partition:  Table (the whole disk's object)
//   Filesystem: MountPoints
using DiskInterfaces = QMap<QString, QVariantMap>;
using DiskObjects = QMap<QDBusObjectPath, DiskInterfaces>;

namespace UDisks2 {
inline const QString kService = QStringLiteral("org.freedesktop.UDisks2");
inline const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
inline const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
inline const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
inline const QString kPartition = QStringLiteral("org.freedesktop.UDisks2.Partition");
inline const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
// Registers the D-Bus types above; safe to call more than once.
void registerTypes();
} // namespace UDisks2

// Why the disk service gave no disks: nobody answers for it (not installed, not
// running, or no system bus), or it answered with an error (`detail`: its text,
// possibly empty).
struct DiskServiceProblem
{
    bool missing = true;
    QString detail;
    friend bool operator==(const DiskServiceProblem &, const DiskServiceProblem &) = default;
};

// The seam in front of the disk service. Signals carry changes as the service
// sends them; the calls answer an error text, or none on success.
class DiskSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts following the service and answers every object it has now (empty
    // when the service does not answer; `available()` then says false and
    // `problem()` why). Called again, it asks the service afresh.
    virtual QCoro::Task<DiskObjects> start() = 0;
    virtual void stop() = 0;
    virtual bool available() const = 0;
    // Why the last answer held no disks; none once the service answered.
    virtual std::optional<DiskServiceProblem> problem() const = 0;

    virtual QCoro::Task<std::optional<QString>> unmount(QDBusObjectPath filesystem, bool force) = 0;
    virtual QCoro::Task<std::optional<QString>> eject(QDBusObjectPath drive) = 0;
    virtual QCoro::Task<std::optional<QString>> powerOff(QDBusObjectPath drive) = 0;

signals:
    // While started: the service's name got an owner (the service started, so
    // start() is worth asking again), or lost it (every disk is gone with it).
    void serviceAppeared();
    void serviceVanished();
    void interfacesAdded(const QDBusObjectPath &path, const DiskInterfaces &interfaces);
    void interfacesRemoved(const QDBusObjectPath &path, const QStringList &interfaces);
    void propertiesChanged(const QDBusObjectPath &path, const QString &interface, const QVariantMap &changed,
                           const QStringList &invalidated);
};

// DiskSource over a D-Bus connection (the system bus in the app).
class UDisks2Source : public DiskSource
{
    Q_OBJECT
public:
    explicit UDisks2Source(QDBusConnection connection = QDBusConnection::systemBus(), QObject *parent = nullptr);
    ~UDisks2Source() override;

    QCoro::Task<DiskObjects> start() override;
    void stop() override;
    bool available() const override { return m_available; }
    std::optional<DiskServiceProblem> problem() const override { return m_problem; }

    QCoro::Task<std::optional<QString>> unmount(QDBusObjectPath filesystem, bool force) override;
    QCoro::Task<std::optional<QString>> eject(QDBusObjectPath drive) override;
    QCoro::Task<std::optional<QString>> powerOff(QDBusObjectPath drive) override;

private slots:
    void onInterfacesAdded(const QDBusMessage &message);
    void onInterfacesRemoved(const QDBusMessage &message);
    void onPropertiesChanged(const QDBusMessage &message);

private:
    QCoro::Task<std::optional<QString>> call(QDBusObjectPath path, QString interface, QString method, QVariantMap options);
    QDBusConnection m_connection;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    bool m_connected = false;
    bool m_available = false;
    std::optional<DiskServiceProblem> m_problem;
};

