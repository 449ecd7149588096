#pragma once

// The hub's Wi-Fi networks: what it can do, the networks it knows and the change it applies in
// the background.

#include "records/json.h"
#include "records/recordsupport.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// One network the hub knows. Identity: `id`, by which a removal names it (never by its name).
struct HubWiFiNetwork
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString ssid MEMBER ssid)
    Q_PROPERTY(bool connected MEMBER connected)
public:
    static constexpr auto jsonName = "HubWiFiNetwork";
    QString id;
    QString ssid;
    bool connected = false;

    QString identity() const { return id; }

    static HubWiFiNetwork decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubWiFiNetwork &, const HubWiFiNetwork &) = default;
};

// One change of the network list. `state` is "pending" while the hub applies it, another word
// of the hub's after.
struct HubWiFiChange
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString state MEMBER state)
    Q_PROPERTY(bool isPending READ isPending)
    Q_PROPERTY(QVariant ssid READ ssidValue)
    Q_PROPERTY(QVariant detail READ detailValue)
public:
    static constexpr auto jsonName = "HubWiFiChange";
    QString id;
    std::optional<QString> action;
    QString state;
    std::optional<QString> error;
    std::optional<QString> detail;
    std::optional<QString> ssid;

    bool isPending() const { return state == QLatin1StringView("pending"); }
    QVariant ssidValue() const { return records::optionalValue(ssid); }
    QVariant detailValue() const { return records::optionalValue(detail); }

    static HubWiFiChange decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubWiFiChange &, const HubWiFiChange &) = default;
};

// The hub's Wi-Fi settings; also the answer of adding or removing a network.
struct HubWiFiSettings
{
    Q_GADGET
    Q_PROPERTY(bool available MEMBER available)
    Q_PROPERTY(QVariant reason READ reasonValue)
    Q_PROPERTY(QList<HubWiFiNetwork> networks MEMBER networks)
    Q_PROPERTY(bool joinsOnly24GHz READ joinsOnly24GHz)
    Q_PROPERTY(bool isFull READ isFull)
    Q_PROPERTY(bool isPending READ isPending)
public:
    static constexpr auto jsonName = "HubWiFiSettings";
    bool available = false;
    std::optional<QString> reason;
    QList<HubWiFiNetwork> networks; // in the hub's order
    std::optional<QString> updatedAt;
    std::optional<QStringList> bands; // "2.4", "5", "6"
    std::optional<qint64> maxNetworks;
    std::optional<bool> pending;
    std::optional<HubWiFiChange> lastChange;
    std::optional<HubWiFiChange> change;

    // The bands hold "2.4" and neither "5" nor "6".
    bool joinsOnly24GHz() const;
    // The list has reached the hub's limit, so one must go before another is added.
    bool isFull() const { return maxNetworks && networks.size() >= *maxNetworks; }
    bool isPending() const { return pending.value_or(false); }
    QVariant reasonValue() const { return records::optionalValue(reason); }

    static HubWiFiSettings decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubWiFiSettings &, const HubWiFiSettings &) = default;
};

CORVEL_JSON_HASH(HubWiFiNetwork)
CORVEL_JSON_HASH(HubWiFiChange)
CORVEL_JSON_HASH(HubWiFiSettings)

Q_DECLARE_METATYPE(HubWiFiNetwork)
Q_DECLARE_METATYPE(HubWiFiChange)
Q_DECLARE_METATYPE(HubWiFiSettings)
