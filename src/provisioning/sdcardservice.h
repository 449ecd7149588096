#pragma once

#include "connection/keyedrowsmodel.h"
#include "provisioning/sdcarddisks.h"
#include "provisioning/sdcardvolume.h"

#include <QPointer>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <optional>

struct RemovableDisk
{
    Q_GADGET
    Q_PROPERTY(QString bsdName MEMBER bsdName CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(qint64 sizeBytes MEMBER sizeBytes CONSTANT)
public:
    QString bsdName; // the whole disk's device name (sdb, mmcblk0)
    QString name;    // vendor and model, or "External disk"
    qint64 sizeBytes = 0;
    friend bool operator==(const RemovableDisk &, const RemovableDisk &) = default;
};

// A list of records for QML, kept in order by device name with row updates.
class SDCardListModel : public KeyedRowsModel
{
    Q_OBJECT
public:
    using KeyedRowsModel::KeyedRowsModel;
    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Rows keyed by the record's "bsdName", in the order given (by device name).
    void setRows(const QVariantList &rows);

private:
    QVariantList m_rows;
};

// The removable disks and the Raspberry Pi boot volumes on them, followed
// through the disk service while started. Internal disks (HintSystem) are never
// listed; a disk counts when its drive is removable, has removable media or can
// be ejected. A partition's whole disk is the disk of its partition table.
//
// While the disk service does not answer (not installed, not running, or answering with an
// error), serviceProblem() says so and the lists stay empty; the service asks again when the
// service's name gets an owner, and every retryInterval until it answers.
class SDCardService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(SDCardListModel *disks READ disksModel CONSTANT)
    Q_PROPERTY(SDCardListModel *bootVolumes READ bootVolumesModel CONSTANT)

public:
    enum class EjectResult { ejected, unmountedOnly, failed };
    Q_ENUM(EjectResult)
    struct EjectOutcome
    {
        EjectResult result = EjectResult::failed;
        QString problem; // for failed: the sentence to show
        friend bool operator==(const EjectOutcome &, const EjectOutcome &) = default;
    };

    // The service does not own `source`.
    explicit SDCardService(DiskSource *source, QObject *parent = nullptr);

    QList<RemovableDisk> disks() const { return m_disks; }
    QList<SDBootVolume> bootVolumes() const { return m_volumes; }
    SDCardListModel *disksModel() { return &m_disksModel; }
    SDCardListModel *bootVolumesModel() { return &m_volumesModel; }

    // Starts following the disks (a second start does nothing); stop empties both lists.
    QCoro::Task<> start();
    void stop();
    bool isStarted() const { return m_started; }

    // Why the lists are empty for want of the disk service; none while it answers (and before
    // its first answer).
    const std::optional<DiskServiceProblem> &serviceProblem() const { return m_problem; }
    void setRetryInterval(std::chrono::milliseconds interval) { m_retry.setInterval(interval); }

    // Reads the mounted folder anew.
    static SDBootVolume bootVolume(const QString &bsdName, const QString &wholeDiskBSDName, const QUrl &url,
                                   const QString &volumeName, const std::optional<QString> &volumeUUID = std::nullopt);
    // Re-reads a listed volume (after the card was written); unknown volumes are ignored.
    void refresh(const SDBootVolume &volume);

    // Unmounts every filesystem of the whole disk and ejects it (or powers it
    // down), forcing the unmount when the first try fails. With `volumeUUID`,
    // the disk must still carry a filesystem of that UUID: a device name that
    // now belongs to another disk is left alone.
    QCoro::Task<EjectOutcome> eject(QString wholeDiskBSDName, std::optional<QString> volumeUUID = std::nullopt);

    // The two lists as the objects describe them (for volumes already listed
    // with the same mount point, label and UUID, `known` is kept, not re-read).
    static std::pair<QList<RemovableDisk>, QList<SDBootVolume>> listsFrom(const DiskObjects &objects,
                                                                          const QList<SDBootVolume> &known = {});

signals:
    void disksChanged();
    void bootVolumesChanged();
    void serviceProblemChanged();

private:
    // Asks the disk service for every object; a later ask or a stop makes this one stale.
    QCoro::Task<> fetch();
    void setProblem(const std::optional<DiskServiceProblem> &problem);
    void apply();
    void publish(const QList<RemovableDisk> &disks, const QList<SDBootVolume> &volumes);

    QPointer<DiskSource> m_source;
    DiskObjects m_objects;
    QList<RemovableDisk> m_disks;
    QList<SDBootVolume> m_volumes;
    SDCardListModel m_disksModel;
    SDCardListModel m_volumesModel;
    bool m_started = false;
    quint64 m_generation = 0; // a stop or a new fetch makes earlier fetches stale
    std::optional<DiskServiceProblem> m_problem;
    QTimer m_retry;
};

Q_DECLARE_METATYPE(RemovableDisk)
