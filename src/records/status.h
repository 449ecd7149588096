#pragma once

// The hub's live radio state: the Zigbee network and the board's radio arrangement. Sent inside
// HubInfo, as the "hubStatus" and "permitJoin" frames of the event stream, and as the answer of
// a radio mode change.

#include "records/json.h"

#include <QString>
#include <QStringList>

#include <optional>

struct HubZigbeeProblem
{
    static constexpr auto jsonName = "HubZigbeeProblem";
    QString kind;    // "firmware-too-old" or another code of the hub's
    QString summary;
    std::optional<QString> detail;

    static HubZigbeeProblem decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubZigbeeProblem &, const HubZigbeeProblem &) = default;
};

struct HubPermitJoin
{
    static constexpr auto jsonName = "HubPermitJoin";
    bool active = false;
    qint64 remainingSeconds = 0;

    static HubPermitJoin decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubPermitJoin &, const HubPermitJoin &) = default;
};

struct HubZigbeeStatus
{
    static constexpr auto jsonName = "HubZigbeeStatus";
    bool enabled = false;
    bool connected = false;
    std::optional<HubZigbeeProblem> problem;
    std::optional<HubPermitJoin> permitJoin;

    static HubZigbeeStatus decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubZigbeeStatus &, const HubZigbeeStatus &) = default;
};

// The hub handed a radio back by itself. Every field is optional.
struct HubRadioStandDown
{
    static constexpr auto jsonName = "HubRadioStandDown";
    std::optional<double> at;
    std::optional<QString> reason;
    std::optional<QString> detail;
    std::optional<qint64> count;
    std::optional<bool> acknowledged;
    std::optional<bool> suspended;
    std::optional<bool> willRetry;

    static HubRadioStandDown decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubRadioStandDown &, const HubRadioStandDown &) = default;
};

// Memory pressure with both radios on. Every field is optional.
struct HubRadioPressure
{
    static constexpr auto jsonName = "HubRadioPressure";
    std::optional<double> since;
    std::optional<QString> detail;
    std::optional<bool> willStandDown;

    static HubRadioPressure decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubRadioPressure &, const HubRadioPressure &) = default;
};

struct HubRadio
{
    static constexpr auto jsonName = "HubRadio";
    QString budget;
    QString mode; // "auto", "zigbee", "matter", "both" or another word of the hub's
    bool matter = false;
    bool canRunBoth = false;
    std::optional<QStringList> modes;
    std::optional<HubRadioStandDown> standDown;
    std::optional<HubRadioPressure> pressure;

    // A stand-down that holds a radio off and is not yet acknowledged, or pressure that is about
    // to make the hub stand down.
    bool needsAttention() const;

    static HubRadio decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubRadio &, const HubRadio &) = default;
};

// The payload of a "hubStatus" frame; its "type" key is ignored.
struct HubStatusFrame
{
    static constexpr auto jsonName = "HubStatusFrame";
    std::optional<HubZigbeeStatus> zigbee;
    std::optional<HubRadio> radio;

    static HubStatusFrame decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubStatusFrame &, const HubStatusFrame &) = default;
};

CORVEL_JSON_HASH(HubZigbeeProblem)
CORVEL_JSON_HASH(HubPermitJoin)
CORVEL_JSON_HASH(HubZigbeeStatus)
CORVEL_JSON_HASH(HubRadioStandDown)
CORVEL_JSON_HASH(HubRadioPressure)
CORVEL_JSON_HASH(HubRadio)
CORVEL_JSON_HASH(HubStatusFrame)
