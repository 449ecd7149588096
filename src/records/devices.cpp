/*
 * Reads and writes the JSON of devices, rooms, zones and activity entries, and sorts activity
 * entries by the prefix of their kind. Each decodeJson builds one record and hands it back by
 * value; encodeJson writes the same keys, so the two must change together. A device pulls in its
 * recognition and offline records as nested objects.
 */
#include "records/devices.h"

using namespace Qt::StringLiterals;

HubDeviceRecognition HubDeviceRecognition::decodeJson(json::Reader &r)
{
    HubDeviceRecognition d;
    r.required("source"_L1, d.source);
    r.required("uncovered"_L1, d.uncovered);
    r.required("unmapped"_L1, d.unmapped);
    r.optional("exposesHash"_L1, d.exposesHash);
    return d;
}

void HubDeviceRecognition::encodeJson(json::Writer &w) const
{
    w.put("source"_L1, source);
    w.put("uncovered"_L1, uncovered);
    w.put("unmapped"_L1, unmapped);
    w.put("exposesHash"_L1, exposesHash);
}

HubOfflineElsewhere HubOfflineElsewhere::decodeJson(json::Reader &r)
{
    // Fills the struct by member position, so a new member placed before `network` would take this
    // value. An absent name still returns a record.
    return {r.optional<QString>("network"_L1)};
}

void HubOfflineElsewhere::encodeJson(json::Writer &w) const
{
    w.put("network"_L1, network);
}

HubDeviceSummary HubDeviceSummary::decodeJson(json::Reader &r)
{
    HubDeviceSummary d;
    r.required("id"_L1, d.id);
    r.optional("externalId"_L1, d.externalId);
    r.required("name"_L1, d.name);
    r.optional("roomId"_L1, d.roomId);
    r.required("online"_L1, d.online);
    r.required("adapter"_L1, d.adapter);
    r.required("needsReview"_L1, d.needsReview);
    // This and the next field stay optional because hasRecognition() and offlineElsewhereKnown()
    // answer from their presence alone, not from what they contain.
    r.optional("recognition"_L1, d.recognition);
    r.optional("offlineElsewhere"_L1, d.offlineElsewhere);
    return d;
}

void HubDeviceSummary::encodeJson(json::Writer &w) const
{
    w.put("id"_L1, id);
    w.put("externalId"_L1, externalId);
    w.put("name"_L1, name);
    w.put("roomId"_L1, roomId);
    w.put("online"_L1, online);
    w.put("adapter"_L1, adapter);
    w.put("needsReview"_L1, needsReview);
    w.put("recognition"_L1, recognition);
    w.put("offlineElsewhere"_L1, offlineElsewhere);
}

HubRoom HubRoom::decodeJson(json::Reader &r)
{
    HubRoom room;
    r.required("id"_L1, room.id);
    r.required("name"_L1, room.name);
    r.optional("zoneId"_L1, room.zoneId);
    return room;
}

void HubRoom::encodeJson(json::Writer &w) const
{
    w.put("id"_L1, id);
    w.put("name"_L1, name);
    w.put("zoneId"_L1, zoneId);
}

HubZone HubZone::decodeJson(json::Reader &r)
{
    HubZone z;
    r.required("id"_L1, z.id);
    r.required("name"_L1, z.name);
    return z;
}

void HubZone::encodeJson(json::Writer &w) const
{
    w.put("id"_L1, id);
    w.put("name"_L1, name);
}

bool HubActivityEntry::changesAccess() const
{
    // The dot is part of each prefix: "member.joined" matches, while a kind such as
    // "membership.changed" does not. The comparison is case-sensitive, in line with the lower-case
    // kinds.
    return kind.startsWith("apikey."_L1) || kind.startsWith("member."_L1) || kind.startsWith("role."_L1);
}

HubActivityEntry HubActivityEntry::decodeJson(json::Reader &r)
{
    HubActivityEntry e;
    r.required("id"_L1, e.id);
    r.required("at"_L1, e.at);
    r.required("kind"_L1, e.kind);
    r.required("message"_L1, e.message);
    return e;
}

void HubActivityEntry::encodeJson(json::Writer &w) const
{
    w.put("id"_L1, id);
    w.put("at"_L1, at);
    w.put("kind"_L1, kind);
    w.put("message"_L1, message);
}
