// API keys and the broker credentials.
//
// Keys take "hub.apikeys". A key may hold only what the hub lets keys hold (400 "not_grantable"
// with the permission) and only what its maker's role holds (403 "forbidden" with the
// permission; a key that works the home needs "device.control"); a key that writes rules must
// also work the home (400 "needs_control"); one member keeps at most `apiKeyLimit` keys (409
// "too_many_keys"). Only the maker changes (renames, re-permissions, renews) a key: anybody else,
// an owner too, gets 403 "not_your_key". Revoking somebody else's key takes "member.remove" (an
// owner holds it), and an owner's key only an owner revokes (403 "not_owner"). A key's standing
// follows its maker's role and its expiry.
//
// The broker credentials take "hub.mqtt", and every reading is noted in the activity log.
#include "routes_common.h"

using namespace sim;

namespace {

// A key as the hub answers it, its standing worked out now: "expired" once its expiry has passed
// on the simulator's clock, "suspended" while its maker's role does not allow API keys, else
// "active"; "effective" is the part of its permissions that its maker's role still holds.
QJsonObject apiKeyAnswer(HubSim &hub, QJsonObject key, const QString &selfId)
{
    key.insert(str("isMine"), key.value(str("memberId")).toString() == selfId);
    const QString maker = key.value(str("memberId")).toString();
    if (maker.isEmpty() || indexOf(list(hub, "members"), maker) < 0)
        return key;
    const Viewer owner = viewerOfMember(hub, maker);
    const QDateTime expires = QDateTime::fromString(key.value(str("expiresAt")).toString(), Qt::ISODate);
    if (expires.isValid() && expires <= hub.clock().now())
        key.insert(str("state"), str("expired"));
    else
        key.insert(str("state"), owner.holds(str("hub.apikeys")) ? str("active") : str("suspended"));
    QJsonArray effective;
    for (const QJsonValue &p : key.value(str("permissions")).toArray()) {
        if (owner.holds(p.toString()))
            effective.append(p);
    }
    key.insert(str("effective"), effective);
    return key;
}

// What stops `viewer` from giving a key these permissions and this control.
std::optional<SimResponse> checkGrant(HubSim &hub, const Viewer &viewer, const QJsonArray &permissions, bool control)
{
    const QJsonArray grantable = hub.hubInfo().value(str("apiKeys")).toObject().value(str("grantable")).toArray();
    for (const QJsonValue &p : permissions) {
        if (!grantable.contains(p))
            return SimResponse::json(QJsonObject{{str("error"), str("not_grantable")}, {str("permission"), p}}, 400);
    }
    if (permissions.contains(str("automation.manage")) && !control)
        return SimResponse::error(400, QStringLiteral("needs_control"), QStringLiteral("A key that writes rules must work the home too."));
    if (control && !viewer.holds(str("device.control")))
        return forbidden(str("device.control"));
    for (const QJsonValue &p : permissions) {
        if (!viewer.holds(p.toString()))
            return forbidden(p.toString());
    }
    return std::nullopt;
}

SimResponse apiKeys(HubSim &hub, const SimRequest &request, const Captures &)
{
    const QString self = selfMemberId(hub, request);
    QJsonArray out;
    for (const QJsonValue &k : list(hub, "apiKeys"))
        out.append(apiKeyAnswer(hub, k.toObject(), self));
    return SimResponse::json(out);
}

SimResponse createApiKey(HubSim &hub, const SimRequest &request, const Captures &, const QJsonObject &body)
{
    const QJsonValue name = body.value(str("name"));
    if (auto bad = checkName(name))
        return *bad;
    if (!body.value(str("control")).isBool())
        return badRequest(QStringLiteral("invalid_control"), QStringLiteral("control must be true or false."));
    if (!isStringList(body.value(str("permissions"))))
        return badRequest(QStringLiteral("invalid_permissions"), QStringLiteral("permissions must be a list of strings."));
    const Viewer viewer = viewerOf(hub, request);
    if (auto bad = checkGrant(hub, viewer, body.value(str("permissions")).toArray(), body.value(str("control")).toBool()))
        return *bad;
    const QString self = viewer.memberId;
    QJsonArray keys = list(hub, "apiKeys");
    const int limit = hub.state().value(str("apiKeyLimit")).toInt(10);
    if (std::count_if(keys.begin(), keys.end(), [&](const QJsonValue &k) { return k.toObject().value(str("memberId")).toString() == self; })
        >= limit)
        return conflict(QStringLiteral("too_many_keys"), QStringLiteral("You have as many keys as one person may keep."));
    const QString secret = QStringLiteral("vk_") + randomText(40, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QJsonObject key{{str("id"), newId("k-")},
                    {str("name"), name.toString()},
                    {str("hint"), QStringLiteral("…") + secret.right(4)},
                    {str("memberId"), self},
                    {str("memberName"), memberName(hub, self)},
                    {str("state"), str("active")},
                    {str("control"), body.value(str("control")).toBool()},
                    {str("permissions"), body.value(str("permissions"))},
                    {str("effective"), body.value(str("permissions"))},
                    {str("createdAt"), nowText(hub)},
                    {str("connections"), 0}};
    if (body.contains(str("expiresInDays"))) {
        const QJsonValue days = body.value(str("expiresInDays"));
        if (!isInteger(days) || days.toDouble() < 1)
            return badRequest(QStringLiteral("invalid_expiry"), QStringLiteral("expiresInDays must be a whole number of days."));
        key.insert(str("expiresAt"), daysFromNowText(hub, qint64(days.toDouble())));
    }
    keys.append(key);
    setValue(hub, "apiKeys", keys);
    addActivity(hub, QStringLiteral("apikey.created"), QStringLiteral("The API key ") + name.toString() + QStringLiteral(" was created."));
    return SimResponse::json(QJsonObject{{str("key"), apiKeyAnswer(hub, key, self)}, {str("secret"), secret}}, 201);
}

SimResponse updateApiKey(HubSim &hub, const SimRequest &request, const Captures &captures, const QJsonObject &body)
{
    QJsonArray keys = list(hub, "apiKeys");
    const qsizetype i = indexOf(keys, captures.at(0));
    if (i < 0)
        return notFound(QStringLiteral("No such API key."));
    QJsonObject key = keys.at(i).toObject();
    const Viewer viewer = viewerOf(hub, request);
    // A key works as its maker: nobody else, not even an owner, may change what it can do.
    if (key.value(str("memberId")).toString() != viewer.memberId)
        return SimResponse::error(403, QStringLiteral("not_your_key"), QStringLiteral("Only the person who made a key can change it."));
    if (auto bad = applyName(body, key))
        return *bad;
    if (body.contains(str("control"))) {
        if (!body.value(str("control")).isBool())
            return badRequest(QStringLiteral("invalid_control"), QStringLiteral("control must be true or false."));
        key.insert(str("control"), body.value(str("control")));
    }
    if (body.contains(str("permissions"))) {
        if (!isStringList(body.value(str("permissions"))))
            return badRequest(QStringLiteral("invalid_permissions"), QStringLiteral("permissions must be a list of strings."));
        key.insert(str("permissions"), body.value(str("permissions")));
        key.insert(str("effective"), body.value(str("permissions")));
    }
    if (body.contains(str("control")) || body.contains(str("permissions"))) {
        if (auto bad = checkGrant(hub, viewer, key.value(str("permissions")).toArray(), key.value(str("control")).toBool()))
            return *bad;
    }
    if (body.contains(str("expiresInDays"))) {
        const QJsonValue days = body.value(str("expiresInDays"));
        if (days.isNull()) {
            key.remove(str("expiresAt"));
        } else if (isInteger(days) && days.toDouble() >= 1) {
            key.insert(str("expiresAt"), daysFromNowText(hub, qint64(days.toDouble())));
        } else {
            return badRequest(QStringLiteral("invalid_expiry"), QStringLiteral("expiresInDays must be a whole number of days or null."));
        }
    }
    keys.replace(i, key);
    setValue(hub, "apiKeys", keys);
    return SimResponse::json(apiKeyAnswer(hub, key, viewer.memberId));
}

SimResponse deleteApiKey(HubSim &hub, const SimRequest &request, const Captures &captures)
{
    QJsonArray keys = list(hub, "apiKeys");
    const qsizetype i = indexOf(keys, captures.at(0));
    if (i < 0)
        return notFound(QStringLiteral("No such API key."));
    const QJsonObject key = keys.at(i).toObject();
    const Viewer viewer = viewerOf(hub, request);
    const QString maker = key.value(str("memberId")).toString();
    if (maker != viewer.memberId && !viewer.isOwner) {
        if (!viewer.holds(str("member.remove")))
            return forbidden(str("member.remove"));
        if (viewerOfMember(hub, maker).isOwner && !maker.isEmpty())
            return notOwner(QStringLiteral("Only an owner can revoke another owner's key."));
    }
    const QString name = key.value(str("name")).toString();
    keys.removeAt(i);
    setValue(hub, "apiKeys", keys);
    addActivity(hub, QStringLiteral("apikey.revoked"), QStringLiteral("The API key ") + name + QStringLiteral(" was revoked."));
    return noContent();
}

SimResponse mqttAccess(HubSim &hub, const SimRequest &request, const Captures &)
{
    const QString self = selfMemberId(hub, request);
    addActivity(hub, QStringLiteral("mqtt.credentials.read"),
                (self.isEmpty() ? QStringLiteral("Somebody") : memberName(hub, self)) + QStringLiteral(" read the broker credentials."));
    return SimResponse::json(object(hub, "mqtt"));
}

} // namespace

void registerKeyRoutes(HubSim &hub)
{
    const auto p = [](const char *path) { return QString::fromLatin1(path); };
    hub.route("GET", p("api/v1/api-keys"), needs("hub.apikeys", apiKeys));
    hub.route("POST", p("api/v1/api-keys"), needs("hub.apikeys", withBody<createApiKey>));
    hub.route("PATCH", p("api/v1/api-keys/{}"), needs("hub.apikeys", withBody<updateApiKey>));
    hub.route("DELETE", p("api/v1/api-keys/{}"), needs("hub.apikeys", deleteApiKey));
    hub.route("GET", p("api/v1/settings/mqtt"), needs("hub.mqtt", mqttAccess));
}
