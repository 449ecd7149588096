#pragma once

// Hubs from the computer's own side: the claimed ones it keeps, and the ones announced nearby.

#include "records/json.h"
#include "records/recordsupport.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

// A hub this computer has claimed; one element of "hubs.json". `hubID` is its identity (and the
// keyring account of its token).
struct KnownHub
{
    Q_GADGET
    Q_PROPERTY(QString hubID MEMBER hubID)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString host MEMBER host)
    Q_PROPERTY(int port MEMBER port)
    Q_PROPERTY(QString memberName MEMBER memberName)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
public:
    static constexpr auto jsonName = "KnownHub";

    QString hubID;
    QString name;
    QString host;
    int port = 8420;
    QString memberName;
    QDateTime createdAt; // kept to whole seconds in UTC

    QString id() const { return hubID; }

    static KnownHub decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const KnownHub &, const KnownHub &) = default;
};
CORVEL_JSON_HASH(KnownHub)

// A hub announced on the local network. No JSON form.
struct DiscoveredHub
{
    Q_GADGET
    Q_PROPERTY(QString serviceName MEMBER serviceName)
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QVariant hubID READ hubIDValue)
    Q_PROPERTY(QVariant claimed READ claimedValue)
    Q_PROPERTY(QVariant host READ hostValue)
    Q_PROPERTY(QVariant port READ portValue)
public:
    QString serviceName;
    std::optional<QString> hubID;
    std::optional<bool> claimed;
    std::optional<QString> host;
    std::optional<int> port;

    // The hub id when the announcement carries one, otherwise the service name.
    QString id() const { return hubID.value_or(serviceName); }

    // For QML: undefined when absent.
    QVariant hubIDValue() const { return records::optionalValue(hubID); }
    QVariant claimedValue() const { return records::optionalValue(claimed); }
    QVariant hostValue() const { return records::optionalValue(host); }
    QVariant portValue() const { return records::optionalValue(port); }

    friend bool operator==(const DiscoveredHub &, const DiscoveredHub &) = default;
};
size_t qHash(const DiscoveredHub &hub, size_t seed = 0);

Q_DECLARE_METATYPE(KnownHub)
Q_DECLARE_METATYPE(DiscoveredHub)
