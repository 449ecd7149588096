/*
 * Keeps a local copy of the disk service's objects and derives from it the removable disks and the
 * mounted Raspberry Pi boot volumes. fetch() fills m_objects and the source's signals patch it;
 * after each change apply() recomputes both lists through listsFrom(), and publish() announces
 * those that differ. A failed fetch or a vanished service arms a retry timer, and m_generation
 * lets an outdated answer be recognised. eject() looks the card up in the same copy, then unmounts
 * and releases it in steps of growing force.
 */
#include "provisioning/sdcardservice.h"

#include "provisioning/logging.h"

#include <QFileInfo>
#include <QMetaProperty>

namespace {

const QString kNoService = QStringLiteral(
    "This computer has no udisks, so Corvel can't eject the card. Eject it from the file manager instead.");
const QString kNoReason = QStringLiteral(
    "The system wouldn't eject the card and didn't say why. Eject it from the file manager, then put it in the Pi.");

// An unknown path or interface gives an empty map, so callers test isEmpty() and can chain lookups
// without checking each level.
QVariantMap interfaceOf(const DiskObjects &objects, const QDBusObjectPath &path, const QString &name)
{
    return objects.value(path).value(name);
}

// "/dev/sdb\0" → "sdb".
QString deviceName(const QVariantMap &block)
{
    QByteArray device = block.value(QStringLiteral("Device")).toByteArray();
    while (device.endsWith('\0'))
        device.chop(1);
    return QFileInfo(QString::fromLocal8Bit(device)).fileName();
}

// Returns the first mount point that is not empty once its trailing zero bytes are removed. An
// empty result is how the callers recognise a filesystem that is not mounted.
QString firstMountPoint(const QVariantMap &filesystem)
{
    const QByteArrayList mounts = filesystem.value(QStringLiteral("MountPoints")).value<QByteArrayList>();
    for (QByteArray mount : mounts) {
        while (mount.endsWith('\0'))
            mount.chop(1);
        if (!mount.isEmpty())
            return QString::fromLocal8Bit(mount);
    }
    return {};
}

// A missing property or one of another type counts as false, so an incomplete drive record does
// not make a disk removable.
bool isTrue(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    return value.typeId() == QMetaType::Bool && value.toBool();
}

std::optional<QString> nonEmptyText(const QVariantMap &map, const char *key)
{
    const QString text = map.value(QLatin1String(key)).toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The drive of a block, when it is a removable, non-system one.
std::optional<QVariantMap> removableDrive(const DiskObjects &objects, const QVariantMap &block)
{
    // The system hint overrules the drive's own flags: a disk marked as a system one is left out
    // even if it is also removable.
    if (isTrue(block, "HintSystem"))
        return std::nullopt;
    const QVariantMap drive =
        interfaceOf(objects, block.value(QStringLiteral("Drive")).value<QDBusObjectPath>(), UDisks2::kDrive);
    if (drive.isEmpty())
        return std::nullopt;
    // One of the three flags is enough. A card reader may be a fixed device whose medium can be
    // removed, so "Removable" alone would be too strict.
    if (!isTrue(drive, "Removable") && !isTrue(drive, "MediaRemovable") && !isTrue(drive, "Ejectable"))
        return std::nullopt;
    return drive;
}

// The whole disk's object for a device name, and the partitions on it.
struct DiskParts
{
    // Stays empty when no whole disk has the requested name; the remaining fields are then empty
    // too.
    std::optional<QDBusObjectPath> disk;
    QVariantMap drive;
    QDBusObjectPath drivePath;
    QList<QDBusObjectPath> filesystems; // partitions (or the disk itself) with a filesystem
    // The filesystem UUIDs found on the disk, by which eject() tells whether the name still
    // belongs to the prepared card.
    QStringList uuids;
    // The subset of filesystems that has a mount point; the plain unmount uses this list, the
    // forced one uses filesystems.
    QList<QDBusObjectPath> mounted;
};

// Works in two passes because partitions refer to their disk by object path, which is known only
// after the disk has been found by name. For "sdb" the first pass finds the object whose device is
// "/dev/sdb", and the second collects "sdb1" and "sdb2" through their Table property. A partition
// name such as "sdb1" finds nothing, as objects with a Partition interface are skipped in the
// first pass.
DiskParts partsOf(const DiskObjects &objects, const QString &name)
{
    DiskParts parts;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const QVariantMap block = it->value(UDisks2::kBlock);
        if (!block.isEmpty() && !it->contains(UDisks2::kPartition) && deviceName(block) == name) {
            parts.disk = it.key();
            parts.drivePath = block.value(QStringLiteral("Drive")).value<QDBusObjectPath>();
            parts.drive = interfaceOf(objects, parts.drivePath, UDisks2::kDrive);
        }
    }
    if (!parts.disk)
        return parts;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        // The disk's own object is included for a card whose filesystem lies directly on the disk,
        // without a partition table.
        const bool onDisk = it.key() == *parts.disk
            || it->value(UDisks2::kPartition).value(QStringLiteral("Table")).value<QDBusObjectPath>() == *parts.disk;
        if (!onDisk || !it->contains(UDisks2::kFilesystem))
            continue;
        parts.filesystems << it.key();
        if (const auto uuid = nonEmptyText(it->value(UDisks2::kBlock), "IdUUID"))
            parts.uuids << *uuid;
        if (!firstMountPoint(it->value(UDisks2::kFilesystem)).isEmpty())
            parts.mounted << it.key();
    }
    return parts;
}

} // namespace

QVariant SDCardListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::UserRole)
        return {};
    return m_rows.at(index.row());
}

QHash<int, QByteArray> SDCardListModel::roleNames() const
{
    return {{Qt::UserRole, "record"}};
}

void SDCardListModel::setRows(const QVariantList &rows)
{
    // The row's key is its "bsdName" property, read through the meta-object, so one model class
    // can hold disks as well as boot volumes. A row type without that property gets an empty key.
    applyRows<QVariant>(m_rows, rows, [](const QVariant &row) {
        const QMetaObject *meta = row.metaType().metaObject();
        const int property = meta ? meta->indexOfProperty("bsdName") : -1;
        return property < 0 ? QString() : meta->property(property).readOnGadget(row.constData()).toString();
    });
}

SDCardService::SDCardService(DiskSource *source, QObject *parent) : QObject(parent), m_source(source)
{
    // The timer fires once per arming: a retry that fails again re-arms it from fetch(), and a
    // success leaves it stopped.
    m_retry.setSingleShot(true);
    m_retry.setInterval(std::chrono::seconds(10));
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (m_started)
            fetch();
    });
    if (!source)
        return;
    connect(source, &DiskSource::serviceAppeared, this, [this] {
        if (m_started)
            fetch();
    });
    connect(source, &DiskSource::serviceVanished, this, [this] {
        if (!m_started)
            return;
        // The copy is emptied and applied first, so listeners see the disks disappear before the
        // problem is announced.
        m_objects.clear();
        apply();
        setProblem(m_source->problem());
        m_retry.start();
    });
    connect(source, &DiskSource::interfacesAdded, this, [this](const QDBusObjectPath &path, const DiskInterfaces &added) {
        if (!m_started)
            return;
        // Creates the object if it is new; otherwise the interfaces are merged in, since a known
        // object can gain one later, for example a filesystem. This also runs while the first
        // answer is still awaited.
        DiskInterfaces &interfaces = m_objects[path];
        for (auto it = added.cbegin(); it != added.cend(); ++it)
            interfaces.insert(it.key(), it.value());
        apply();
    });
    connect(source, &DiskSource::interfacesRemoved, this, [this](const QDBusObjectPath &path, const QStringList &names) {
        if (!m_started || !m_objects.contains(path))
            return;
        DiskInterfaces &interfaces = m_objects[path];
        for (const QString &name : names)
            interfaces.remove(name);
        // An object exists only as long as it has interfaces, so its entry goes with the last one.
        if (interfaces.isEmpty())
            m_objects.remove(path);
        apply();
    });
    connect(source, &DiskSource::propertiesChanged, this,
            [this](const QDBusObjectPath &path, const QString &interface, const QVariantMap &changed,
                   const QStringList &invalidated) {
                // Changes for an object or interface that is not in the copy are dropped;
                // otherwise operator[] below would create a partial entry.
                if (!m_started || !m_objects.value(path).contains(interface))
                    return;
                QVariantMap &properties = m_objects[path][interface];
                for (auto it = changed.cbegin(); it != changed.cend(); ++it)
                    properties.insert(it.key(), it.value());
                // An invalidated property comes without a new value, so it is removed and then
                // reads as missing.
                for (const QString &name : invalidated)
                    properties.remove(name);
                apply();
            });
}

QCoro::Task<> SDCardService::start()
{
    if (m_started || !m_source)
        co_return;
    m_started = true;
    co_await fetch();
}

// Asks the source for its objects and merges the answer. Several calls can overlap, from start(),
// the timer and a reappearing service; each takes a new generation, and only the latest may
// continue after the await. If call 4 is still waiting when call 5 begins, the answer to 4 is
// discarded.
QCoro::Task<> SDCardService::fetch()
{
    m_retry.stop();
    const quint64 generation = ++m_generation;
    QPointer<SDCardService> self(this);
    const DiskObjects objects = co_await m_source->start();
    if (!self || !m_started || generation != m_generation || !m_source)
        co_return;
    // Changes that arrived while the answer travelled are newer: keep them.
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        if (!m_objects.contains(it.key()))
            m_objects.insert(it.key(), it.value());
    }
    apply();
    setProblem(m_source->problem());
    if (m_problem)
        m_retry.start();
}

void SDCardService::stop()
{
    // Invalidates an answer still on its way. m_started alone would not do: after a quick stop()
    // and start() it is true again, but a fetch begun as generation 3 now meets generation 5.
    ++m_generation;
    m_started = false;
    m_retry.stop();
    if (m_source)
        m_source->stop();
    m_objects.clear();
    publish({}, {});
    setProblem(std::nullopt);
}

void SDCardService::setProblem(const std::optional<DiskServiceProblem> &problem)
{
    // Repeated retries that fail in the same way therefore stay silent.
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit serviceProblemChanged();
}

SDBootVolume SDCardService::bootVolume(const QString &bsdName, const QString &wholeDiskBSDName, const QUrl &url,
                                       const QString &volumeName, const std::optional<QString> &volumeUUID)
{
    return SDBootVolume::classify(bsdName, wholeDiskBSDName, url, volumeName, volumeUUID);
}

// Classifies a listed volume again. This is needed because listsFrom() reuses a known volume as
// long as its identifying values are the same, so apply() would not notice a different result. The
// disk name and UUID come from the listed entry, and a volume that is not listed is ignored.
void SDCardService::refresh(const SDBootVolume &volume)
{
    // The change is made on a copy, because publish() compares the new list with m_volumes to
    // decide whether to signal.
    QList<SDBootVolume> volumes = m_volumes;
    for (SDBootVolume &entry : volumes) {
        if (entry.bsdName == volume.bsdName) {
            entry = bootVolume(volume.bsdName, entry.wholeDiskBSDName, volume.url, volume.volumeName, entry.volumeUUID);
            publish(m_disks, volumes);
            return;
        }
    }
}

std::pair<QList<RemovableDisk>, QList<SDBootVolume>> SDCardService::listsFrom(const DiskObjects &objects,
                                                                            const QList<SDBootVolume> &known)
{
    // Keying by device name gives both lists a stable order, so the comparison in publish() does
    // not depend on the order of the object paths.
    QMap<QString, RemovableDisk> disks;
    QMap<QString, SDBootVolume> volumes;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const QVariantMap block = it->value(UDisks2::kBlock);
        if (block.isEmpty())
            continue;
        const std::optional<QVariantMap> drive = removableDrive(objects, block);
        const QString name = deviceName(block);
        if (!drive || name.isEmpty())
            continue;
        if (!it->contains(UDisks2::kPartition)) {
            // A whole disk (also one whose filesystem lies directly on it).
            const qint64 size = qint64(block.value(QStringLiteral("Size")).toULongLong());
            // A reader without a card can be present as a disk of size zero; it is not offered. A
            // size too large for the signed type turns negative and is dropped as well.
            if (size <= 0)
                continue;
            // simplified() removes the joining space when one part is missing: an empty vendor and
            // "SD Reader" give "SD Reader", and two empty parts give an empty text, which is
            // replaced below.
            const QString model = (drive->value(QStringLiteral("Vendor")).toString() + QLatin1Char(' ')
                                   + drive->value(QStringLiteral("Model")).toString())
                                      .simplified();
            disks.insert(name, RemovableDisk{name, model.isEmpty() ? QStringLiteral("External disk") : model, size});
            continue;
        }
        const QString mount = firstMountPoint(it->value(UDisks2::kFilesystem));
        if (mount.isEmpty())
            continue;
        const QDBusObjectPath table =
            it->value(UDisks2::kPartition).value(QStringLiteral("Table")).value<QDBusObjectPath>();
        const QString whole = deviceName(interfaceOf(objects, table, UDisks2::kBlock));
        if (whole.isEmpty())
            continue;
        const QUrl url = QUrl::fromLocalFile(mount);
        const QString label = nonEmptyText(block, "IdLabel").value_or(QStringLiteral("Untitled"));
        const std::optional<QString> uuid = nonEmptyText(block, "IdUUID");
        // An unchanged volume is taken over as it was, which saves classifying it on each property
        // change anywhere on the system. The URL, label and UUID are compared too, because another
        // card can turn up under the same device name.
        const auto same = std::find_if(known.cbegin(), known.cend(), [&](const SDBootVolume &v) {
            return v.bsdName == name && v.wholeDiskBSDName == whole && v.url == url && v.volumeName == label
                && v.volumeUUID == uuid;
        });
        if (same != known.cend()) {
            volumes.insert(name, *same);
            continue;
        }
        const SDBootVolume volume = bootVolume(name, whole, url, label, uuid);
        // Other volumes are not remembered, so they are classified again on the next apply().
        if (volume.isRaspberryPiBoot)
            volumes.insert(name, volume);
    }
    return {disks.values(), volumes.values()};
}

void SDCardService::apply()
{
    const auto [disks, volumes] = listsFrom(m_objects, m_volumes);
    publish(disks, volumes);
}

// The two lists are compared separately, so a new volume does not announce the disks again. Member
// and model are both updated before the signal, so a handler reads the new state from either.
void SDCardService::publish(const QList<RemovableDisk> &disks, const QList<SDBootVolume> &volumes)
{
    if (disks != m_disks) {
        m_disks = disks;
        QVariantList rows;
        for (const RemovableDisk &disk : disks)
            rows << QVariant::fromValue(disk);
        m_disksModel.setRows(rows);
        emit disksChanged();
    }
    if (volumes != m_volumes) {
        m_volumes = volumes;
        QVariantList rows;
        for (const SDBootVolume &volume : volumes)
            rows << QVariant::fromValue(volume);
        m_volumesModel.setRows(rows);
        emit bootVolumesChanged();
    }
}

// Tries a plain unmount and release first, then a forced unmount and a second release. The parts
// are copied out of m_objects at the start, because that map can change during any of the awaits.
// The pointers to the service and the source are checked again after waiting, and a default
// outcome is returned if either has gone.
QCoro::Task<SDCardService::EjectOutcome> SDCardService::eject(QString wholeDiskBSDName, std::optional<QString> volumeUUID)
{
    QPointer<SDCardService> self(this);
    QPointer<DiskSource> source = m_source;
    if (!source || !source->available())
        co_return EjectOutcome{EjectResult::failed, kNoService};
    const DiskParts parts = partsOf(m_objects, wholeDiskBSDName);
    if (!parts.disk)
        co_return EjectOutcome{EjectResult::failed,
                               QStringLiteral("Corvel can't find the card (%1) any more. If it is still in this computer, "
                                              "eject it from the file manager.")
                                   .arg(wholeDiskBSDName)};
    // Device names are reused, so "sdb" may by now be a different disk. The check is skipped when
    // the caller passes no UUID.
    if (volumeUUID && !parts.uuids.contains(*volumeUUID)) {
        qCInfo(lcProvisioning) << wholeDiskBSDName << "no longer carries the prepared card; not ejected";
        co_return EjectOutcome{EjectResult::failed,
                               QStringLiteral("The card Corvel prepared isn't %1 any more — that name now belongs to "
                                              "another disk, so Corvel left it alone. Eject the card from the file "
                                              "manager.")
                                   .arg(wholeDiskBSDName)};
    }
    const bool canEject = parts.drive.value(QStringLiteral("Ejectable")).toBool();
    const bool canPowerOff = parts.drive.value(QStringLiteral("CanPowerOff")).toBool();

    // Tries the eject, then the power-off, and answers true at the first success. The source's
    // calls return an error text, so an empty optional is the good case and the negation reads as
    // "it worked". A drive that supports neither gives false without a call being made.
    auto release = [source, drive = parts.drivePath, canEject, canPowerOff]() -> QCoro::Task<bool> {
        if (!source)
            co_return false;
        if (canEject && !(co_await source->eject(drive)))
            co_return true;
        if (canPowerOff && source && !(co_await source->powerOff(drive)))
            co_return true;
        co_return false;
    };

    // 1. A plain unmount of everything mounted, then the eject.
    bool unmounted = true;
    for (const QDBusObjectPath &filesystem : parts.mounted) {
        // A returned text means failure. The first one ends the loop, and the release is then
        // skipped in favour of the forced round.
        if (!source || (co_await source->unmount(filesystem, false))) {
            unmounted = false;
            break;
        }
    }
    if (!self)
        co_return EjectOutcome{};
    if (unmounted && (co_await release()))
        co_return EjectOutcome{EjectResult::ejected, {}};
    if (!self || !source)
        co_return EjectOutcome{};

    // 2. A forced unmount of every filesystem of the disk.
    for (const QDBusObjectPath &filesystem : parts.filesystems) {
        const std::optional<QString> problem = co_await source->unmount(filesystem, true);
        if (!self || !source)
            co_return EjectOutcome{};
        if (problem) {
            // The service may give an error without a text, or with nothing but spaces; the
            // general sentence then takes its place.
            const QString text = problem->trimmed();
            co_return EjectOutcome{EjectResult::failed, text.isEmpty() ? kNoReason : text};
        }
    }

    // 3. The eject once more.
    const bool released = co_await release();
    // At this point the unmounts have succeeded, so a failed release is reported as unmountedOnly
    // and not as a failure. With neither Ejectable nor CanPowerOff set, both releases answer false
    // and the outcome is this one.
    co_return EjectOutcome{released ? EjectResult::ejected : EjectResult::unmountedOnly, {}};
}
