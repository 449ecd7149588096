#pragma once

#include "records/json.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// A card this computer prepared (or found prepared) and the Pi that will boot
// from it: it carries the card from the moment it is written to the moment its
// hub answers, across a restart of the app.
//
// Saved as "pending-first-boot.json" in the data folder, one compact JSON object
// whose keys are the field names; absent optionals are left out, and a reader
// takes a missing key and null alike. "preparedAt" is seconds since
// 2001-01-01 00:00:00 UTC. Only one pending card exists: saving replaces it.
// Nothing here reports an error: a record that cannot be written is lost, one
// that cannot be read counts as absent and stays where it is.
//
// The Wi-Fi passphrase and key never enter this record.
struct SDPreparedCard
{
    Q_GADGET
    Q_PROPERTY(QString wholeDiskBSDName MEMBER wholeDiskBSDName CONSTANT)
    Q_PROPERTY(QString volumeBSDName MEMBER volumeBSDName CONSTANT)
    Q_PROPERTY(QString volumeName MEMBER volumeName CONSTANT)
    Q_PROPERTY(QUrl volumeURL READ volumeURLValue CONSTANT)
    Q_PROPERTY(QStringList narration MEMBER narration CONSTANT)
    Q_PROPERTY(QString userName READ userNameText CONSTANT)
    Q_PROPERTY(QString hostName READ hostNameText CONSTANT)
    Q_PROPERTY(QString mdnsHost READ mdnsHostText CONSTANT)
    Q_PROPERTY(QDateTime preparedAt MEMBER preparedAt CONSTANT)
    Q_PROPERTY(QString installID READ installIDText CONSTANT)

public:
    static constexpr auto jsonName = "SDPreparedCard";

    QString wholeDiskBSDName;              // device name of the card's whole disk (sdb, mmcblk0); used to eject
    QString volumeBSDName;                 // device name of the boot partition (sdb1, mmcblk0p1)
    QString volumeName;                    // the boot partition's label
    std::optional<QUrl> volumeURL;         // the partition's mount point when it was prepared (a file URL)
    QStringList narration;                 // the provisioner's lines, in order; may hold empty lines
    std::optional<QString> userName;       // the card configuration's user
    std::optional<QString> hostName;       // the card configuration's host name
    QDateTime preparedAt;                  // when the record was made (UTC, to the millisecond)
    std::optional<QString> installID;      // the card id written to (or read back from) the card
    std::optional<QString> volumeUUID;     // the boot filesystem's UUID: ejecting checks that the disk
                                           // still carries this card before it unmounts anything

    // hostName + ".local" when there is a non-empty host name.
    std::optional<QString> mdnsHost() const;

    // True while preparedAt lies less than seven days before `now`.
    bool isPendingAt(const QDateTime &now) const;

    // The path of "pending-first-boot.json"; empty when there is no data folder.
    static QString pendingPath();
    // Writes this record whole and atomically; errors are dropped.
    void savePending() const;
    // Deletes the file; errors (no file) are dropped.
    static void clearPending();
    // The saved record when it decodes and is still pending at `now`; the file
    // is never touched.
    static std::optional<SDPreparedCard> loadPending(const QDateTime &now = QDateTime::currentDateTimeUtc());

    static SDPreparedCard decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;

    QUrl volumeURLValue() const { return volumeURL.value_or(QUrl()); }
    QString userNameText() const { return userName.value_or(QString()); }
    QString hostNameText() const { return hostName.value_or(QString()); }
    QString mdnsHostText() const { return mdnsHost().value_or(QString()); }
    QString installIDText() const { return installID.value_or(QString()); }

    friend bool operator==(const SDPreparedCard &, const SDPreparedCard &) = default;
};

CORVEL_JSON_HASH(SDPreparedCard)

Q_DECLARE_METATYPE(SDPreparedCard)
