/*
 * Holds what a hub says about itself, with one optional member in HubInfo for each capability.
 * Presence has two levels: the optional in HubInfo tells whether the capability was sent, and the
 * optionals inside it tell which details came along. Code that reads a detail has to check both.
 * The records are plain values without Q_GADGET, so their fields are read from C++ and not as QML
 * properties.
 */
#pragma once

// The hub's description of itself (GET "api/v1/hub") and the capability records by which a
// newer hub tells which features it offers. An absent capability means the feature is not there.

#include "records/json.h"
#include "records/status.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// Three states can be told apart in HubInfo: no pairing record, a record without `signInCodes`,
// and a record with it set to true or false.
struct HubPairingCapability
{
    static constexpr auto jsonName = "HubPairingCapability";
    std::optional<bool> signInCodes;

    static HubPairingCapability decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubPairingCapability &, const HubPairingCapability &) = default;
};

// A present record does not by itself mean that the feature works: `available` may be false, with
// `reason` saying why.
struct HubWiFiCapability
{
    static constexpr auto jsonName = "HubWiFiCapability";
    bool available = false;
    std::optional<QString> reason; // "no-networkmanager", "not-installed", ...

    static HubWiFiCapability decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubWiFiCapability &, const HubWiFiCapability &) = default;
};

struct HubApiKeysCapability
{
    static constexpr auto jsonName = "HubApiKeysCapability";
    std::optional<QStringList> grantable; // absent reads as none

    // Merges an absent list with an empty one. Read `grantable` itself where that difference
    // matters.
    QStringList grantableKeys() const { return grantable.value_or(QStringList()); }

    static HubApiKeysCapability decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubApiKeysCapability &, const HubApiKeysCapability &) = default;
};

// Reached through HubInfo::chat and then HubChatCapability::images, so the limit can be missing at
// three levels: no chat, no images, or no maxCount.
struct HubChatImagesCapability
{
    static constexpr auto jsonName = "HubChatImagesCapability";
    std::optional<qint64> maxCount;

    static HubChatImagesCapability decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubChatImagesCapability &, const HubChatImagesCapability &) = default;
};

struct HubChatCapability
{
    static constexpr auto jsonName = "HubChatCapability";
    std::optional<HubChatImagesCapability> images;

    static HubChatCapability decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubChatCapability &, const HubChatCapability &) = default;
};

// Unlike the chat image limit this one sits directly in its capability, one level below
// HubInfo::roomPictures.
struct HubRoomPicturesCapability
{
    static constexpr auto jsonName = "HubRoomPicturesCapability";
    std::optional<qint64> maxPhotos;

    static HubRoomPicturesCapability decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubRoomPicturesCapability &, const HubRoomPicturesCapability &) = default;
};

// Decodes forgivingly: never fails; a field that is missing or of the wrong type is absent.
struct HubPhotosCapability
{
    static constexpr auto jsonName = "HubPhotosCapability";
    std::optional<QStringList> kinds; // absent counts as "room", "portrait" and "chat"
    std::optional<qint64> minFreeBytes;
    std::optional<qint64> chatRetainDays;

    // With kinds holding just "room", this is true for "room" and false for "chat". An absent list
    // gives true for whatever word is asked, while an empty list gives false.
    bool keeps(const QString &kind) const { return !kinds || kinds->contains(kind); }

    // Takes the raw value, which may be of any type, whereas decodeJson() needs a reader already
    // opened on an object. HubInfo therefore decodes this record through fromAny().
    static HubPhotosCapability fromAny(const QCborValue &value);
    static HubPhotosCapability decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubPhotosCapability &, const HubPhotosCapability &) = default;
};

// Decodes forgivingly: never fails; a field that is missing or of the wrong type is absent.
struct HubAIRunsCapability
{
    static constexpr auto jsonName = "HubAIRunsCapability";
    // Decoding does not copy this into `maxLimit`; a limit the hub did not send stays absent in
    // the record.
    static constexpr qint64 defaultMaxLimit = 100;
    std::optional<bool> before;
    std::optional<qint64> maxLimit;

    static HubAIRunsCapability fromAny(const QCborValue &value);
    static HubAIRunsCapability decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubAIRunsCapability &, const HubAIRunsCapability &) = default;
};

// The hub's whole answer. Its five required fields are plain members, and the rest are optionals
// that start out absent. The starting values 0 and false belong to a record that has not been
// decoded yet.
struct HubInfo
{
    static constexpr auto jsonName = "HubInfo";
    QString hubId;
    QString name;
    QString version;
    std::optional<QString> build;
    qint64 apiVersion = 0;
    bool claimed = false;
    std::optional<HubZigbeeStatus> zigbee;
    std::optional<HubRadio> radio;
    std::optional<HubPairingCapability> pairing;
    std::optional<HubWiFiCapability> wifiNetworks;
    std::optional<HubApiKeysCapability> apiKeys;
    std::optional<HubChatCapability> chat;
    std::optional<HubRoomPicturesCapability> roomPictures;
    // For this and `aiRuns`, a present record may have no field set, because a value of the wrong
    // type also yields one.
    std::optional<HubPhotosCapability> photos;
    std::optional<HubAIRunsCapability> aiRuns;

    static HubInfo decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    // Compares member by member, so an absent capability is not equal to a present one with no
    // fields set. A hub that starts sending an empty object therefore counts as changed.
    friend bool operator==(const HubInfo &, const HubInfo &) = default;
};

CORVEL_JSON_HASH(HubPairingCapability)
CORVEL_JSON_HASH(HubWiFiCapability)
CORVEL_JSON_HASH(HubApiKeysCapability)
CORVEL_JSON_HASH(HubChatImagesCapability)
CORVEL_JSON_HASH(HubChatCapability)
CORVEL_JSON_HASH(HubRoomPicturesCapability)
CORVEL_JSON_HASH(HubPhotosCapability)
CORVEL_JSON_HASH(HubAIRunsCapability)
CORVEL_JSON_HASH(HubInfo)

Q_DECLARE_METATYPE(HubInfo)
