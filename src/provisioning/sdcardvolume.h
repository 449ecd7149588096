#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

// A mounted partition of a removable disk, as the card screens list it and the
// card reader and writer take it. Device names ("sdb1", "mmcblk0p1") name the
// partition and its whole disk.
struct SDBootVolume
{
    Q_GADGET
    Q_PROPERTY(QString bsdName MEMBER bsdName CONSTANT)
    Q_PROPERTY(QString wholeDiskBSDName MEMBER wholeDiskBSDName CONSTANT)
    Q_PROPERTY(QUrl url MEMBER url CONSTANT)
    Q_PROPERTY(QString volumeName MEMBER volumeName CONSTANT)
    Q_PROPERTY(bool isRaspberryPiBoot MEMBER isRaspberryPiBoot CONSTANT)
    Q_PROPERTY(QString imageDescription READ imageDescriptionText CONSTANT)
    Q_PROPERTY(QVariant imagePiGenStage READ imagePiGenStageValue CONSTANT)

public:
    QString bsdName;                          // the partition's device name
    QString wholeDiskBSDName;                 // the device name of the disk it lies on
    QUrl url;                                 // its mount point (a file URL)
    QString volumeName;                       // the filesystem label, or "Untitled"
    bool isRaspberryPiBoot = false;           // "cmdline.txt" and "config.txt" at its top
    std::optional<QString> imageDescription;  // first line of "issue.txt"
    std::optional<qint64> imagePiGenStage;    // the image build stage from "issue.txt"
    std::optional<QString> volumeUUID;        // the filesystem's UUID, when the system reports one

    // The mount point as a local path.
    QString path() const { return url.toLocalFile(); }

    // Reads the mounted folder: the two marker files and "issue.txt".
    static SDBootVolume classify(const QString &bsdName, const QString &wholeDiskBSDName, const QUrl &url,
                                 const QString &volumeName, const std::optional<QString> &volumeUUID = std::nullopt);

    QString imageDescriptionText() const { return imageDescription.value_or(QString()); }
    QVariant imagePiGenStageValue() const { return imagePiGenStage ? QVariant(*imagePiGenStage) : QVariant(); }

    friend bool operator==(const SDBootVolume &, const SDBootVolume &) = default;
};

size_t qHash(const SDBootVolume &volume, size_t seed = 0);

Q_DECLARE_METATYPE(SDBootVolume)
