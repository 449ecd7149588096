#pragma once

// The hub's library of device schemas: one schema per kind of device, known by the hash of what
// the device exposes; and the hub's answers to uploading and repairing one.

#include "records/json.h"
#include "records/recordsupport.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// One schema of the library. Identity: `exposesHash`.
struct HubMappingEntry
{
    Q_GADGET
    Q_PROPERTY(QString adapter MEMBER adapter)
    Q_PROPERTY(QString exposesHash MEMBER exposesHash)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString source MEMBER source)
    Q_PROPERTY(QStringList problems READ problemList)
    Q_PROPERTY(qint64 endpoints MEMBER endpoints)
    Q_PROPERTY(QStringList deviceIds MEMBER deviceIds)
    Q_PROPERTY(QString createdAt MEMBER createdAt)
    Q_PROPERTY(QVariant updatedAt READ updatedAtValue)
    Q_PROPERTY(QString displayName READ displayName)
    Q_PROPERTY(QString exportFileName READ exportFileName)
    Q_PROPERTY(bool isRejected READ isRejected)
public:
    static constexpr auto jsonName = "HubMappingEntry";
    QString adapter;
    QString exposesHash;
    std::optional<QString> vendor;
    std::optional<QString> model;
    QString status; // "rejected" or another word of the hub's
    QString source;
    std::optional<QStringList> problems; // absent is not the same as an empty list
    qint64 endpoints = 0;
    QStringList deviceIds;
    QString createdAt;
    std::optional<QString> updatedAt;

    QString identity() const { return exposesHash; }
    bool isRejected() const { return status == QLatin1StringView("rejected"); }
    QStringList problemList() const { return problems.value_or(QStringList()); }
    QVariant updatedAtValue() const { return records::optionalValue(updatedAt); }

    // "vendor model", or whichever of the two is set, or the first 12 characters of the hash.
    // The hub's text is shown as it came.
    QString displayName() const;
    // "vantory-mapping-<vendor>-<model>.json" (or the hash prefix in their place). The hub's text
    // becomes one plain file name: path separators, colons, spaces and control characters turn
    // into "-".
    QString exportFileName() const;

    static HubMappingEntry decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubMappingEntry &, const HubMappingEntry &) = default;
};

// The hub took an uploaded schema.
struct HubMappingImport
{
    static constexpr auto jsonName = "HubMappingImport";
    bool ok = false;
    QString exposesHash;
    bool hashMismatch = false; // written for a slightly different version of the device
    QStringList appliedTo;

    static HubMappingImport decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubMappingImport &, const HubMappingImport &) = default;
};

// The body of a 422 answer to an upload: the hub kept the file but cannot use it.
struct HubMappingRejection
{
    static constexpr auto jsonName = "HubMappingRejection";
    QString error;
    QStringList problems;

    // The first three problems joined with "; ".
    QString problemsText() const;

    static HubMappingRejection decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubMappingRejection &, const HubMappingRejection &) = default;
};

// The hub's agent repaired a schema.
struct HubMappingRepair
{
    static constexpr auto jsonName = "HubMappingRepair";
    bool ok = false;
    QString exposesHash;
    QStringList appliedTo;

    static HubMappingRepair decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubMappingRepair &, const HubMappingRepair &) = default;
};

CORVEL_JSON_HASH(HubMappingEntry)
CORVEL_JSON_HASH(HubMappingImport)
CORVEL_JSON_HASH(HubMappingRejection)
CORVEL_JSON_HASH(HubMappingRepair)

Q_DECLARE_METATYPE(HubMappingEntry)
