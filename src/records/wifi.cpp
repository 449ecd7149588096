/*
 * Converts the hub's Wi-Fi records to and from JSON and derives one fact from the band list. Each
 * decoder fills a default-constructed record through the reader, and its encoder puts the same
 * keys in the same order, so a new member needs a line in both.
 */
#include "records/wifi.h"

using namespace Qt::StringLiterals;

HubWiFiNetwork HubWiFiNetwork::decodeJson(json::Reader &r)
{
    HubWiFiNetwork n;
    r.required("id"_L1, n.id);
    r.required("ssid"_L1, n.ssid);
    r.required("connected"_L1, n.connected);
    return n;
}

void HubWiFiNetwork::encodeJson(json::Writer &w) const
{
    w.put("id"_L1, id);
    w.put("ssid"_L1, ssid);
    w.put("connected"_L1, connected);
}

HubWiFiChange HubWiFiChange::decodeJson(json::Reader &r)
{
    HubWiFiChange c;
    r.required("id"_L1, c.id);
    r.optional("action"_L1, c.action);
    r.required("state"_L1, c.state);
    r.optional("error"_L1, c.error);
    r.optional("detail"_L1, c.detail);
    r.optional("ssid"_L1, c.ssid);
    return c;
}

void HubWiFiChange::encodeJson(json::Writer &w) const
{
    w.put("id"_L1, id);
    w.put("action"_L1, action);
    w.put("state"_L1, state);
    w.put("error"_L1, error);
    w.put("detail"_L1, detail);
    w.put("ssid"_L1, ssid);
}

bool HubWiFiSettings::joinsOnly24GHz() const
{
    // Without a band list nothing is known about the bands, so no restriction is claimed.
    if (!bands)
        return false;
    // Whole entries are compared: ["2.4"] gives true, ["2.4", "5"] gives false, and an empty list
    // gives false because it lacks "2.4".
    return bands->contains("2.4"_L1) && !bands->contains("5"_L1) && !bands->contains("6"_L1);
}

HubWiFiSettings HubWiFiSettings::decodeJson(json::Reader &r)
{
    HubWiFiSettings s;
    r.required("available"_L1, s.available);
    r.optional("reason"_L1, s.reason);
    r.required("networks"_L1, s.networks);
    r.optional("updatedAt"_L1, s.updatedAt);
    r.optional("bands"_L1, s.bands);
    r.optional("maxNetworks"_L1, s.maxNetworks);
    r.optional("pending"_L1, s.pending);
    r.optional("lastChange"_L1, s.lastChange);
    r.optional("change"_L1, s.change);
    return s;
}

void HubWiFiSettings::encodeJson(json::Writer &w) const
{
    w.put("available"_L1, available);
    w.put("reason"_L1, reason);
    w.put("networks"_L1, networks);
    w.put("updatedAt"_L1, updatedAt);
    w.put("bands"_L1, bands);
    w.put("maxNetworks"_L1, maxNetworks);
    w.put("pending"_L1, pending);
    w.put("lastChange"_L1, lastChange);
    w.put("change"_L1, change);
}
