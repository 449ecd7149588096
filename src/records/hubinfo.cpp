/*
 * Decodes and encodes the hub's self-description and the capability records inside it.
 * HubInfo::decodeJson drives the work: it reads the plain fields, then the nested capabilities
 * through the reader. Photos and AI runs take another path, as raw values through fromAny and
 * decodeForgiving, so that a malformed one does not spoil the whole description. Each encodeJson
 * writes the keys its decodeJson reads.
 */
#include "records/hubinfo.h"

using namespace Qt::StringLiterals;

HubPairingCapability HubPairingCapability::decodeJson(json::Reader &r)
{
    HubPairingCapability c;
    r.optional("signInCodes"_L1, c.signInCodes);
    return c;
}

void HubPairingCapability::encodeJson(json::Writer &w) const
{
    w.put("signInCodes"_L1, signInCodes);
}

HubWiFiCapability HubWiFiCapability::decodeJson(json::Reader &r)
{
    HubWiFiCapability c;
    // `available` is required once the object is there, unlike the fields of the other capability
    // records. A hub without the feature can leave the whole object out.
    r.required("available"_L1, c.available);
    r.optional("reason"_L1, c.reason);
    return c;
}

void HubWiFiCapability::encodeJson(json::Writer &w) const
{
    w.put("available"_L1, available);
    w.put("reason"_L1, reason);
}

HubApiKeysCapability HubApiKeysCapability::decodeJson(json::Reader &r)
{
    HubApiKeysCapability c;
    r.optional("grantable"_L1, c.grantable);
    return c;
}

void HubApiKeysCapability::encodeJson(json::Writer &w) const
{
    w.put("grantable"_L1, grantable);
}

// The chat-images and room-pictures records share one shape: one optional integer.
static std::optional<qint64> readCount(json::Reader &r, QLatin1StringView key)
{
    return r.optional<qint64>(key);
}

HubChatImagesCapability HubChatImagesCapability::decodeJson(json::Reader &r)
{
    // The count is placed by member position, which works while the struct has a single data
    // member. An absent count stays absent rather than turning into 0.
    return {readCount(r, "maxCount"_L1)};
}

void HubChatImagesCapability::encodeJson(json::Writer &w) const
{
    w.put("maxCount"_L1, maxCount);
}

HubChatCapability HubChatCapability::decodeJson(json::Reader &r)
{
    HubChatCapability c;
    r.optional("images"_L1, c.images);
    return c;
}

void HubChatCapability::encodeJson(json::Writer &w) const
{
    w.put("images"_L1, images);
}

HubRoomPicturesCapability HubRoomPicturesCapability::decodeJson(json::Reader &r)
{
    return {readCount(r, "maxPhotos"_L1)};
}

void HubRoomPicturesCapability::encodeJson(json::Writer &w) const
{
    w.put("maxPhotos"_L1, maxPhotos);
}

// The two forgiving capabilities: any value that is not an object gives every field absent.
template <typename T>
static T decodeForgiving(const QCborValue &value)
{
    // A number, a string, an array or null ends here with an empty record, since a Reader is built
    // from a map.
    if (!value.isMap())
        return {};
    // The reader is given the record's own jsonName, so T must supply both jsonName and a static
    // decodeJson().
    json::Reader r(value.toMap(), QString::fromLatin1(T::jsonName));
    return T::decodeJson(r);
}

HubPhotosCapability HubPhotosCapability::fromAny(const QCborValue &value)
{
    return decodeForgiving<HubPhotosCapability>(value);
}

HubPhotosCapability HubPhotosCapability::decodeJson(json::Reader &r)
{
    HubPhotosCapability c;
    // Each field is judged by itself: with "kinds" as a number and "minFreeBytes" as 1000, kinds
    // is absent and minFreeBytes is still 1000. keeps() then answers true, as it does for a hub
    // that sends no kinds.
    c.kinds = r.lenient<QStringList>("kinds"_L1);
    c.minFreeBytes = r.lenient<qint64>("minFreeBytes"_L1);
    c.chatRetainDays = r.lenient<qint64>("chatRetainDays"_L1);
    return c;
}

void HubPhotosCapability::encodeJson(json::Writer &w) const
{
    w.put("kinds"_L1, kinds);
    w.put("minFreeBytes"_L1, minFreeBytes);
    w.put("chatRetainDays"_L1, chatRetainDays);
}

HubAIRunsCapability HubAIRunsCapability::fromAny(const QCborValue &value)
{
    return decodeForgiving<HubAIRunsCapability>(value);
}

HubAIRunsCapability HubAIRunsCapability::decodeJson(json::Reader &r)
{
    HubAIRunsCapability c;
    // Reading with lenient keeps the promise of fromAny(): a plain optional read here would bring
    // back the stricter handling that this path avoids.
    c.before = r.lenient<bool>("before"_L1);
    c.maxLimit = r.lenient<qint64>("maxLimit"_L1);
    return c;
}

void HubAIRunsCapability::encodeJson(json::Writer &w) const
{
    w.put("before"_L1, before);
    w.put("maxLimit"_L1, maxLimit);
}

HubInfo HubInfo::decodeJson(json::Reader &r)
{
    HubInfo h;
    r.required("hubId"_L1, h.hubId);
    r.required("name"_L1, h.name);
    r.required("version"_L1, h.version);
    r.optional("build"_L1, h.build);
    r.required("apiVersion"_L1, h.apiVersion);
    r.required("claimed"_L1, h.claimed);
    r.optional("zigbee"_L1, h.zigbee);
    r.optional("radio"_L1, h.radio);
    r.optional("pairing"_L1, h.pairing);
    r.optional("wifiNetworks"_L1, h.wifiNetworks);
    r.optional("apiKeys"_L1, h.apiKeys);
    r.optional("chat"_L1, h.chat);
    r.optional("roomPictures"_L1, h.roomPictures);
    // These two never fail: any value but null gives a record, possibly with every field absent.
    if (r.has("photos"_L1))
        h.photos = HubPhotosCapability::fromAny(r.raw("photos"_L1));
    // Without the has() test a hub that sends no "aiRuns" would still get a record, because
    // fromAny() returns one for whatever it is given. The absent capability could then no longer
    // be told from an empty one.
    if (r.has("aiRuns"_L1))
        h.aiRuns = HubAIRunsCapability::fromAny(r.raw("aiRuns"_L1));
    return h;
}

void HubInfo::encodeJson(json::Writer &w) const
{
    w.put("hubId"_L1, hubId);
    w.put("name"_L1, name);
    w.put("version"_L1, version);
    w.put("build"_L1, build);
    w.put("apiVersion"_L1, apiVersion);
    w.put("claimed"_L1, claimed);
    w.put("zigbee"_L1, zigbee);
    w.put("radio"_L1, radio);
    w.put("pairing"_L1, pairing);
    w.put("wifiNetworks"_L1, wifiNetworks);
    w.put("apiKeys"_L1, apiKeys);
    w.put("chat"_L1, chat);
    w.put("roomPictures"_L1, roomPictures);
    w.put("photos"_L1, photos);
    w.put("aiRuns"_L1, aiRuns);
}
