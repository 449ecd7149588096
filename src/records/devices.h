#pragma once

// The home's devices as the hub lists them, the rooms and zones they stand in, and the lines of
// the home's activity log.

#include "records/json.h"
#include "records/recordsupport.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// How the hub understood a device. `source` is a word of the hub's: "static", "custom-fields",
// "ai", "imported" and "none" are told apart; any other is carried as it came.
struct HubDeviceRecognition
{
    Q_GADGET
    Q_PROPERTY(QString source MEMBER source)
    Q_PROPERTY(QStringList uncovered MEMBER uncovered)
    Q_PROPERTY(QStringList unmapped MEMBER unmapped)
    Q_PROPERTY(QVariant exposesHash READ exposesHashValue)
public:
    static constexpr auto jsonName = "HubDeviceRecognition";
    QString source;
    QStringList uncovered; // parameters with no representation at all
    QStringList unmapped;  // parameters shown only as generic controls
    std::optional<QString> exposesHash;

    // Every parameter of the device has a place.
    bool coversEverything() const { return uncovered.isEmpty() && unmapped.isEmpty(); }
    QVariant exposesHashValue() const { return records::optionalValue(exposesHash); }

    static HubDeviceRecognition decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubDeviceRecognition &, const HubDeviceRecognition &) = default;
};

// Where an unreachable device was seen: on another Wi-Fi network. An empty record (the hub does
// not know the network's name) is not the same as no record.
struct HubOfflineElsewhere
{
    Q_GADGET
    Q_PROPERTY(QVariant network READ networkValue)
public:
    static constexpr auto jsonName = "HubOfflineElsewhere";
    std::optional<QString> network;

    QVariant networkValue() const { return records::optionalValue(network); }

    static HubOfflineElsewhere decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubOfflineElsewhere &, const HubOfflineElsewhere &) = default;
};

// One device of the home. Identity: `id`.
struct HubDeviceSummary
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QVariant externalId READ externalIdValue)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QVariant roomId READ roomIdValue)
    Q_PROPERTY(bool online MEMBER online)
    Q_PROPERTY(QString adapter MEMBER adapter)
    Q_PROPERTY(bool needsReview MEMBER needsReview)
    Q_PROPERTY(bool hasRecognition READ hasRecognition)
    Q_PROPERTY(bool offlineElsewhereKnown READ offlineElsewhereKnown)
public:
    static constexpr auto jsonName = "HubDeviceSummary";
    QString id;
    std::optional<QString> externalId; // for Zigbee its IEEE address
    QString name;
    std::optional<QString> roomId;     // absent: in no room
    bool online = false;
    QString adapter;
    bool needsReview = false;
    std::optional<HubDeviceRecognition> recognition;
    std::optional<HubOfflineElsewhere> offlineElsewhere;

    QString identity() const { return id; }
    QVariant externalIdValue() const { return records::optionalValue(externalId); }
    QVariant roomIdValue() const { return records::optionalValue(roomId); }
    bool hasRecognition() const { return recognition.has_value(); }
    bool offlineElsewhereKnown() const { return offlineElsewhere.has_value(); }

    static HubDeviceSummary decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubDeviceSummary &, const HubDeviceSummary &) = default;
};

// One room. Identity: `id`.
struct HubRoom
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QVariant zoneId READ zoneIdValue)
public:
    static constexpr auto jsonName = "HubRoom";
    QString id;
    QString name;
    std::optional<QString> zoneId; // absent: in no zone

    QString identity() const { return id; }
    QVariant zoneIdValue() const { return records::optionalValue(zoneId); }

    static HubRoom decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubRoom &, const HubRoom &) = default;
};

// One zone, a named group of rooms. Identity: `id`.
struct HubZone
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
public:
    static constexpr auto jsonName = "HubZone";
    QString id;
    QString name;

    QString identity() const { return id; }

    static HubZone decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubZone &, const HubZone &) = default;
};

// One line of the home's activity log. Identity: the number `id`, by which an entry that arrives
// both in a reading of the log and from the event stream is recognised.
struct HubActivityEntry
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString at MEMBER at)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString message MEMBER message)
public:
    static constexpr auto jsonName = "HubActivityEntry";
    qint64 id = 0;
    QString at;   // hub time, read with parseHubTimestamp()
    QString kind; // dotted lower-case words
    QString message;

    qint64 identity() const { return id; }
    // A change to API keys, members or roles ("apikey.", "member." or "role." kinds).
    bool changesAccess() const;
    // Somebody joined the home ("member.joined") or signed in on another device
    // ("member.signed-in").
    bool isMemberJoined() const { return kind == QLatin1StringView("member.joined"); }
    bool isMemberSignedIn() const { return kind == QLatin1StringView("member.signed-in"); }

    static HubActivityEntry decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubActivityEntry &, const HubActivityEntry &) = default;
};

CORVEL_JSON_HASH(HubDeviceRecognition)
CORVEL_JSON_HASH(HubOfflineElsewhere)
CORVEL_JSON_HASH(HubDeviceSummary)
CORVEL_JSON_HASH(HubRoom)
CORVEL_JSON_HASH(HubZone)
CORVEL_JSON_HASH(HubActivityEntry)

Q_DECLARE_METATYPE(HubDeviceRecognition)
Q_DECLARE_METATYPE(HubOfflineElsewhere)
Q_DECLARE_METATYPE(HubDeviceSummary)
Q_DECLARE_METATYPE(HubRoom)
Q_DECLARE_METATYPE(HubZone)
Q_DECLARE_METATYPE(HubActivityEntry)
