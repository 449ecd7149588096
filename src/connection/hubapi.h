#pragma once

// The hub's endpoint operations: the request bodies that HubAPIClient sends and the records its
// answers decode into. Include this header to call the operations declared in hubapiclient.h.
//
// Change bodies name only what changes: unset optional fields are left out of the JSON. Two
// fields have a third state, written as std::optional<std::optional<T>>: the outer value absent
// leaves the key out (no change), an empty inner value writes JSON null (clear), and a value
// writes it. They are a device's "roomId" and an API key's "expiresInDays".

#include "connection/hubapiclient.h"
#include "records/airuns.h"
#include "records/aisettings.h"
#include "records/apikeys.h"
#include "records/devices.h"
#include "records/hubinfo.h"
#include "records/json.h"
#include "records/people.h"
#include "records/schemas.h"
#include "records/status.h"
#include "records/updates.h"
#include "records/wifi.h"

#include <QString>
#include <QStringList>

#include <optional>

// Body of a device change.
struct HubAPIClient::DevicePatch
{
    static constexpr auto jsonName = "DevicePatch";
    std::optional<QString> name;
    std::optional<std::optional<QString>> room; // "roomId"

    static DevicePatch decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const DevicePatch &, const DevicePatch &) = default;
};

// Body of creating or changing a role. `permissions` is the role's complete list, written also
// when empty.
struct HubAPIClient::RoleWrite
{
    static constexpr auto jsonName = "RoleWrite";
    std::optional<QString> name;
    std::optional<QStringList> permissions;

    static RoleWrite decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const RoleWrite &, const RoleWrite &) = default;
};

// Body of creating an API key; everything but the expiry is always written.
struct HubAPIClient::ApiKeyCreate
{
    static constexpr auto jsonName = "ApiKeyCreate";
    QString name;
    bool control = false;
    QStringList permissions;
    std::optional<qint64> expiresInDays;

    static ApiKeyCreate decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const ApiKeyCreate &, const ApiKeyCreate &) = default;
};

// Body of changing an API key. A renewal sets only `expiresInDays`.
struct HubAPIClient::ApiKeyChange
{
    static constexpr auto jsonName = "ApiKeyChange";
    std::optional<QString> name;
    std::optional<bool> control;
    std::optional<QStringList> permissions;
    std::optional<std::optional<qint64>> expiresInDays; // empty inner value: never expires

    static ApiKeyChange decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const ApiKeyChange &, const ApiKeyChange &) = default;
};

// The hub's answer to opening Zigbee joining; both fields required.
struct HubAPIClient::PermitJoinAck
{
    static constexpr auto jsonName = "Ack";
    bool permitJoin = false;
    qint64 seconds = 0;

    static PermitJoinAck decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const PermitJoinAck &, const PermitJoinAck &) = default;
};

// The hub's answer to a remap request; "requested" is required.
struct HubAPIClient::RemapAck
{
    static constexpr auto jsonName = "Ack";
    bool requested = false;

    static RemapAck decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const RemapAck &, const RemapAck &) = default;
};

// Body of adding a Wi-Fi network; all three fields always written (an open network sends an
// empty passphrase). Carries a secret: never logged.
struct HubAPIClient::WiFiNetworkBody
{
    static constexpr auto jsonName = "WiFiNetworkBody";
    QString ssid;
    QString passphrase;
    bool hidden = false;

    static WiFiNetworkBody decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const WiFiNetworkBody &, const WiFiNetworkBody &) = default;
};

// Body of a change of the hub's AI settings. Unset fields are left out, never written as null,
// so a patch changes only what it names. The provider keys are secrets: never logged.
struct HubAPIClient::AISettingsPatch
{
    static constexpr auto jsonName = "AISettingsPatch";
    std::optional<QString> anthropicApiKey;
    std::optional<QString> openaiApiKey;
    std::optional<QString> anthropicModel;
    std::optional<QString> openaiModel;
    std::optional<QString> assistantModel;
    std::optional<QString> automationsModel;
    std::optional<QString> assistantEffort;
    std::optional<QString> automationsEffort;
    std::optional<QString> mappingProvider; // "anthropic" or "openai"
    std::optional<bool> enabled;
    std::optional<bool> recordExchanges;
    std::optional<QString> clear; // the provider whose saved key the hub removes

    static AISettingsPatch decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const AISettingsPatch &, const AISettingsPatch &) = default;
};

// The answer of the automatic-update switch; absent or null "automatic" reads as absent.
struct HubAPIClient::Answer
{
    static constexpr auto jsonName = "Answer";
    std::optional<HubAutoUpdate> automatic;

    static Answer decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const Answer &, const Answer &) = default;
};

// The outcome of uploading a device-mapping file: the hub took it (its import answer), or it
// refused it with 422 and said what is wrong (its problems, in the hub's order).
struct HubAPIClient::MappingUploadResult
{
    enum class Kind { Accepted, Rejected };

    static MappingUploadResult accepted(HubMappingImport answer) { return {Kind::Accepted, std::move(answer), {}}; }
    static MappingUploadResult rejected(QStringList problems) { return {Kind::Rejected, std::nullopt, std::move(problems)}; }

    Kind kind = Kind::Rejected;
    std::optional<HubMappingImport> imported; // present exactly when accepted
    QStringList problems;                     // the rejection's problems

    bool isAccepted() const { return kind == Kind::Accepted; }
    friend bool operator==(const MappingUploadResult &, const MappingUploadResult &) = default;
};

namespace hubapi {

// Sends a request whose answer body is not used: any 2xx answer, an empty one included, counts
// as success.
QCoro::Task<> sendDroppingBody(HubAPIClient::Request request);

// "api/v1/" + `collection` + "/" + the id as one percent-encoded segment + `tail`, so that no id
// from the hub can step into another path or add a query.
QString itemPath(const char *collection, const QString &id, const char *tail = "");

} // namespace hubapi
