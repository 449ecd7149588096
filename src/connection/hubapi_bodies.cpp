/*
 * Converts the request bodies and small acknowledgements to and from JSON, and holds the helpers
 * for item paths and for requests whose answer is ignored. Each type's decodeJson and encodeJson
 * use the same keys, so a key changed in one must change in the other. Decoding separates required
 * fields from optional ones, while encoding leaves unset optionals out. Fields that can also be
 * cleared take a separate route, readPatch on the way in and putPatch on the way out, because a
 * plain optional cannot tell "no change" from "clear".
 */
#include "connection/hubapi.h"

using namespace Qt::StringLiterals;

namespace {

// Reads a field with three states: key absent (outer empty), JSON null (inner empty), a value.
template <typename T>
std::optional<std::optional<T>> readPatch(json::Reader &r, QLatin1StringView key)
{
    // Presence is tested first, since absence and null mean different things: {} gives an empty
    // outer value, {"roomId":null} a set outer value with an empty inner one, and {"roomId":"r1"}
    // sets both.
    if (!r.contains(key))
        return std::nullopt;
    if (r.raw(key).isNull())
        return std::optional<T>();
    return std::optional<T>(r.required<T>(key));
}

} // namespace

HubAPIClient::DevicePatch HubAPIClient::DevicePatch::decodeJson(json::Reader &r)
{
    DevicePatch out;
    r.optional("name"_L1, out.name);
    out.room = readPatch<QString>(r, "roomId"_L1);
    return out;
}

void HubAPIClient::DevicePatch::encodeJson(json::Writer &w) const
{
    w.put("name"_L1, name);
    // putPatch writes null for an empty inner value, which takes the device out of its room; an
    // unset outer value writes no key.
    w.putPatch("roomId"_L1, room);
}

HubAPIClient::RoleWrite HubAPIClient::RoleWrite::decodeJson(json::Reader &r)
{
    RoleWrite out;
    r.optional("name"_L1, out.name);
    r.optional("permissions"_L1, out.permissions);
    return out;
}

void HubAPIClient::RoleWrite::encodeJson(json::Writer &w) const
{
    w.put("name"_L1, name);
    // A set but empty list is still written, as [], and so differs from an unset one, which leaves
    // the key out.
    w.put("permissions"_L1, permissions);
}

HubAPIClient::ApiKeyCreate HubAPIClient::ApiKeyCreate::decodeJson(json::Reader &r)
{
    ApiKeyCreate out;
    r.required("name"_L1, out.name);
    r.required("control"_L1, out.control);
    r.required("permissions"_L1, out.permissions);
    // A plain optional is enough here: a new key has no earlier expiry to clear, so the third
    // state of ApiKeyChange is not needed.
    r.optional("expiresInDays"_L1, out.expiresInDays);
    return out;
}

void HubAPIClient::ApiKeyCreate::encodeJson(json::Writer &w) const
{
    w.put("name"_L1, name);
    w.put("control"_L1, control);
    w.put("permissions"_L1, permissions);
    w.put("expiresInDays"_L1, expiresInDays);
}

HubAPIClient::ApiKeyChange HubAPIClient::ApiKeyChange::decodeJson(json::Reader &r)
{
    ApiKeyChange out;
    r.optional("name"_L1, out.name);
    r.optional("control"_L1, out.control);
    r.optional("permissions"_L1, out.permissions);
    out.expiresInDays = readPatch<qint64>(r, "expiresInDays"_L1);
    return out;
}

void HubAPIClient::ApiKeyChange::encodeJson(json::Writer &w) const
{
    w.put("name"_L1, name);
    w.put("control"_L1, control);
    w.put("permissions"_L1, permissions);
    // With 90 the key is written as 90, with an empty inner value as null for no expiry, and with
    // an unset outer value not at all.
    w.putPatch("expiresInDays"_L1, expiresInDays);
}

HubAPIClient::PermitJoinAck HubAPIClient::PermitJoinAck::decodeJson(json::Reader &r)
{
    PermitJoinAck out;
    // Both fields are required, so an answer lacking either fails to decode instead of reading as
    // joining closed for 0 seconds.
    r.required("permitJoin"_L1, out.permitJoin);
    r.required("seconds"_L1, out.seconds);
    return out;
}

void HubAPIClient::PermitJoinAck::encodeJson(json::Writer &w) const
{
    w.put("permitJoin"_L1, permitJoin);
    w.put("seconds"_L1, seconds);
}

HubAPIClient::RemapAck HubAPIClient::RemapAck::decodeJson(json::Reader &r)
{
    RemapAck out;
    r.required("requested"_L1, out.requested);
    return out;
}

void HubAPIClient::RemapAck::encodeJson(json::Writer &w) const
{
    w.put("requested"_L1, requested);
}

HubAPIClient::WiFiNetworkBody HubAPIClient::WiFiNetworkBody::decodeJson(json::Reader &r)
{
    WiFiNetworkBody out;
    r.required("ssid"_L1, out.ssid);
    r.required("passphrase"_L1, out.passphrase);
    r.required("hidden"_L1, out.hidden);
    return out;
}

void HubAPIClient::WiFiNetworkBody::encodeJson(json::Writer &w) const
{
    w.put("ssid"_L1, ssid);
    // Written even when empty, because decodeJson requires the key and an open network is sent
    // with "".
    w.put("passphrase"_L1, passphrase);
    w.put("hidden"_L1, hidden);
}

HubAPIClient::AISettingsPatch HubAPIClient::AISettingsPatch::decodeJson(json::Reader &r)
{
    AISettingsPatch out;
    r.optional("anthropicApiKey"_L1, out.anthropicApiKey);
    r.optional("openaiApiKey"_L1, out.openaiApiKey);
    r.optional("anthropicModel"_L1, out.anthropicModel);
    r.optional("openaiModel"_L1, out.openaiModel);
    r.optional("assistantModel"_L1, out.assistantModel);
    r.optional("automationsModel"_L1, out.automationsModel);
    r.optional("assistantEffort"_L1, out.assistantEffort);
    r.optional("automationsEffort"_L1, out.automationsEffort);
    r.optional("mappingProvider"_L1, out.mappingProvider);
    r.optional("enabled"_L1, out.enabled);
    r.optional("recordExchanges"_L1, out.recordExchanges);
    r.optional("clear"_L1, out.clear);
    return out;
}

// A patch with only enabled set to false encodes as {"enabled":false}: the optional keeps "switch
// off" apart from "not mentioned". A new setting needs a line here and in decodeJson.
void HubAPIClient::AISettingsPatch::encodeJson(json::Writer &w) const
{
    w.put("anthropicApiKey"_L1, anthropicApiKey);
    w.put("openaiApiKey"_L1, openaiApiKey);
    w.put("anthropicModel"_L1, anthropicModel);
    w.put("openaiModel"_L1, openaiModel);
    w.put("assistantModel"_L1, assistantModel);
    w.put("automationsModel"_L1, automationsModel);
    w.put("assistantEffort"_L1, assistantEffort);
    w.put("automationsEffort"_L1, automationsEffort);
    w.put("mappingProvider"_L1, mappingProvider);
    w.put("enabled"_L1, enabled);
    w.put("recordExchanges"_L1, recordExchanges);
    w.put("clear"_L1, clear);
}

// Takes the request by value so the coroutine owns it while suspended. The returned bytes are
// discarded without decoding, but an exception from send() still reaches the caller.
QCoro::Task<> hubapi::sendDroppingBody(HubAPIClient::Request request)
{
    co_await HubAPIClient::send(std::move(request));
}

// Only the id is escaped; collection and tail go in as they are and may contain slashes, so pass
// constants there. For example, "devices", "a/b" and "/remap" give "api/v1/devices/a%2Fb/remap".
QString hubapi::itemPath(const char *collection, const QString &id, const char *tail)
{
    return "api/v1/"_L1 + QLatin1StringView(collection) + u'/' + HubAPIClient::pathSegment(id) + QLatin1StringView(tail);
}
