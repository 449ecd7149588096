/*
 * Reads and writes the hub's state by key, builds the stock answers and works out who is calling.
 * A request's token leads to a member id, the id to a role, and the role to a Viewer whose
 * permissions decide what `needs` lets through. Lists and objects come out of the state as copies,
 * so a change lasts only once setValue puts the whole value back. The functions ending in Answer
 * add derived fields to such copies and leave the state as it was. Roles are looked up afresh at
 * each call, so an edited role counts from the next request.
 */
#include "routes_common.h"

#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace sim {

// A missing key, or a value that is not an array, reads as an empty list, so callers need no check
// of their own.
QJsonArray list(HubSim &hub, const char *key)
{
    return hub.state().value(str(key)).toArray();
}

QJsonObject object(HubSim &hub, const char *key)
{
    return hub.state().value(str(key)).toObject();
}

void setValue(HubSim &hub, const char *key, const QJsonValue &value)
{
    hub.state().insert(str(key), value);
}

// Gives the first match, or -1. An item without the field reads as an empty string, so an empty
// `id` would match it.
qsizetype indexOf(const QJsonArray &array, const QString &id, const char *field)
{
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (array.at(i).toObject().value(str(field)).toString() == id)
            return i;
    }
    return -1;
}

QString nowText(HubSim &hub)
{
    return hub.clock().nowText();
}

QString daysFromNowText(HubSim &hub, qint64 days)
{
    return hub.clock().now().addDays(days).toString(Qt::ISODate);
}

// The alphabet must not be empty, and must be plain ASCII because single bytes are picked from it.
// bounded() leaves out its upper limit, so the index stays below the size.
QString randomText(int length, const char *alphabet)
{
    const QByteArray chars(alphabet);
    QString out;
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(chars.at(QRandomGenerator::system()->bounded(int(chars.size())))));
    return out;
}

QString newId(const char *prefix)
{
    return str(prefix) + randomText(8, "abcdefghijklmnopqrstuvwxyz0123456789");
}

SimResponse badRequest(const QString &code, const QString &message)
{
    return SimResponse::error(400, code, message);
}

SimResponse notFound(const QString &what)
{
    return SimResponse::error(404, QStringLiteral("not_found"), what);
}

SimResponse conflict(const QString &code, const QString &message)
{
    return SimResponse::error(409, code, message);
}

SimResponse noContent()
{
    return SimResponse::raw(204, {});
}

SimResponse refusal(int status, const QString &code, const QString &detail)
{
    return SimResponse::json(QJsonObject{{str("error"), code}, {str("detail"), detail}}, status);
}

// `refused` is written only when the result is empty. The media type is matched by its start, so
// "application/json; charset=utf-8" passes, and it is checked before the body is parsed: a wrong
// type gives 415 even when the body is broken too.
std::optional<QJsonObject> bodyObject(const SimRequest &request, SimResponse &refused)
{
    if (!request.header("content-type").startsWith("application/json")) {
        refused = SimResponse::error(415, QStringLiteral("unsupported_media_type"), QStringLiteral("Send JSON."));
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    // Text that does not parse gives a null document, so this one test catches broken JSON as well
    // as a top-level array.
    if (!doc.isObject()) {
        refused = badRequest(QStringLiteral("invalid_json"), QStringLiteral("The body is not a JSON object."));
        return std::nullopt;
    }
    return doc.object();
}

// The handler keeps the pointer, not the text, so `key` must outlive the route, as a string
// literal does. The state is read at each request, not when the route is made.
HubSim::Handler stateList(const char *key)
{
    return [key](HubSim &hub, const SimRequest &, const Captures &) { return SimResponse::json(list(hub, key)); };
}

HubSim::Handler stateObject(const char *key)
{
    return [key](HubSim &hub, const SimRequest &, const Captures &) { return SimResponse::json(object(hub, key)); };
}

// 3 and 3.0 pass, 3.5 does not. The bound lies just under 2^53 (about 9.007e15), up to which a
// double holds every whole number, so callers can cast to qint64 without loss.
bool isInteger(const QJsonValue &v)
{
    return v.isDouble() && std::trunc(v.toDouble()) == v.toDouble() && std::abs(v.toDouble()) < 9.0e15;
}

// An empty array passes.
bool isStringList(const QJsonValue &v)
{
    if (!v.isArray())
        return false;
    for (const QJsonValue &item : v.toArray()) {
        if (!item.isString())
            return false;
    }
    return true;
}

std::optional<SimResponse> checkName(const QJsonValue &name)
{
    if (!name.isString() || name.toString().trimmed().isEmpty())
        return badRequest(QStringLiteral("invalid_name"), QStringLiteral("name must be a non-empty string."));
    return std::nullopt;
}

// A body without "name" leaves `target` alone, while "name": null is refused. Trimming serves only
// the blank test: " Lamp " is stored with its spaces.
std::optional<SimResponse> applyName(const QJsonObject &body, QJsonObject &target)
{
    if (!body.contains(str("name")))
        return std::nullopt;
    const QJsonValue name = body.value(str("name"));
    if (auto bad = checkName(name))
        return bad;
    target.insert(str("name"), name.toString());
    return std::nullopt;
}

// ---- who is asking -------------------------------------------------------------------------

QString selfMemberId(HubSim &hub, const SimRequest &request)
{
    const QByteArray header = request.header("authorization");
    // A missing Bearer header and a token without an entry in "tokenMembers" both give an empty
    // id, which viewerOfMember reads as the hub's owner.
    if (!header.startsWith("Bearer "))
        return {};
    return object(hub, "tokenMembers").value(QString::fromUtf8(header.mid(7))).toString();
}

Viewer viewerOfMember(HubSim &hub, const QString &memberId)
{
    Viewer v;
    v.memberId = memberId;
    const QJsonArray members = list(hub, "members");
    const qsizetype i = indexOf(members, memberId);
    // Only an empty id counts as the owner here. An id that names no member, such as one removed
    // since, gets no role and no permissions, so holds() is false for it.
    if (i < 0) {
        v.isOwner = memberId.isEmpty();
        return v;
    }
    // A roleId that names no role gives an empty object, which is not the owner role and lists no
    // permissions.
    v.role = roleById(hub, members.at(i).toObject().value(str("roleId")).toString());
    v.isOwner = isOwnerRole(v.role);
    for (const QJsonValue &p : v.role.value(str("permissions")).toArray())
        v.permissions.append(p.toString());
    return v;
}

Viewer viewerOf(HubSim &hub, const SimRequest &request)
{
    return viewerOfMember(hub, selfMemberId(hub, request));
}

SimResponse forbidden(const QString &permission)
{
    return SimResponse::json(QJsonObject{{str("error"), str("forbidden")}, {str("permission"), permission}}, 403);
}

SimResponse notOwner(const QString &message)
{
    return SimResponse::error(403, QStringLiteral("not_owner"), message);
}

HubSim::Handler needs(const char *permission, HubSim::Handler handler)
{
    // The permission is tested before the wrapped handler runs, so around withBody a caller
    // without it gets 403 even when the body is unusable. As in stateList, `permission` is kept as
    // a pointer and must outlive the route.
    return [permission, handler = std::move(handler)](HubSim &hub, const SimRequest &request, const Captures &captures) {
        if (!viewerOf(hub, request).holds(str(permission)))
            return forbidden(str(permission));
        return handler(hub, request, captures);
    };
}

// ---- people ----------------------------------------------------------------------------------

QJsonObject roleById(HubSim &hub, const QString &id)
{
    const QJsonArray roles = list(hub, "roles");
    const qsizetype i = indexOf(roles, id);
    return i < 0 ? QJsonObject() : roles.at(i).toObject();
}

QJsonObject roleByIdOrKey(HubSim &hub, const QString &name)
{
    const QJsonObject byId = roleById(hub, name);
    if (!byId.isEmpty())
        return byId;
    const QJsonArray roles = list(hub, "roles");
    const qsizetype i = indexOf(roles, name, "key");
    return i < 0 ? QJsonObject() : roles.at(i).toObject();
}

QString inviteCode()
{
    // Leaves out I, O, 0 and 1, which are easily misread. The 32 characters left give 32^8, about
    // 1.1 trillion, codes.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    return randomText(4, alphabet) + QLatin1Char('-') + randomText(4, alphabet);
}

bool isOwnerRole(const QJsonObject &role)
{
    return role.value(str("key")).toString() == QLatin1String("owner");
}

// The count is made from the members at each call and goes only into the answer. `role` is a copy,
// so no stale "memberCount" reaches the state.
QJsonObject roleAnswer(HubSim &hub, QJsonObject role)
{
    qint64 count = 0;
    for (const QJsonValue &m : list(hub, "members")) {
        if (m.toObject().value(str("roleId")).toString() == role.value(str("id")).toString())
            ++count;
    }
    role.insert(str("memberCount"), count);
    return role;
}

QJsonArray rolesAnswer(HubSim &hub)
{
    QList<QJsonObject> roles;
    for (const QJsonValue &r : list(hub, "roles"))
        roles.append(r.toObject());
    // Stable, so roles with the same "sortOrder" keep their stored order. A role without one sorts
    // as 0.
    std::stable_sort(roles.begin(), roles.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(str("sortOrder")).toInt() < b.value(str("sortOrder")).toInt();
    });
    QJsonArray out;
    for (const QJsonObject &role : roles)
        out.append(roleAnswer(hub, role));
    return out;
}

QJsonObject memberAnswer(HubSim &hub, QJsonObject member, const QString &selfId)
{
    const QJsonObject role = roleById(hub, member.value(str("roleId")).toString());
    // "role" and "roleKey" carry the same key. A member whose role is gone gets empty strings in
    // all three fields.
    member.insert(str("role"), role.value(str("key")).toString());
    member.insert(str("roleKey"), role.value(str("key")).toString());
    member.insert(str("roleName"), role.value(str("name")).toString());
    if (member.value(str("id")).toString() == selfId)
        member.insert(str("isSelf"), true);
    return member;
}

QString memberName(HubSim &hub, const QString &id)
{
    const QJsonArray members = list(hub, "members");
    const qsizetype i = indexOf(members, id);
    return i < 0 ? QString() : members.at(i).toObject().value(str("name")).toString();
}

int ownerCount(HubSim &hub)
{
    int count = 0;
    for (const QJsonValue &m : list(hub, "members")) {
        if (isOwnerRole(roleById(hub, m.toObject().value(str("roleId")).toString())))
            ++count;
    }
    return count;
}

QJsonObject accessFrame(HubSim &hub, const QString &memberId)
{
    const Viewer viewer = viewerOfMember(hub, memberId);
    QJsonArray permissions;
    if (viewer.isOwner) {
        // An owner holds every permission of the catalogue, whatever its role lists.
        for (const QJsonValue &p : list(hub, "permissions"))
            permissions.append(p.toObject().value(str("key")));
    } else {
        permissions = QJsonArray::fromStringList(viewer.permissions);
    }
    QJsonObject frame{{str("type"), str("access")}, {str("permissions"), permissions}, {str("roles"), rolesAnswer(hub)}};
    if (!viewer.role.isEmpty())
        frame.insert(str("role"), roleAnswer(hub, viewer.role));
    return frame;
}

void addActivity(HubSim &hub, const QString &kind, const QString &message)
{
    QJsonArray entries = list(hub, "activity");
    qint64 next = 1;
    // One above the highest id in the list, whatever its order: 4 and 7 give 8, an empty log gives
    // 1.
    for (const QJsonValue &e : entries)
        next = std::max(next, qint64(e.toObject().value(str("id")).toDouble()) + 1);
    const QJsonObject entry{{str("id"), next}, {str("at"), nowText(hub)}, {str("kind"), kind}, {str("message"), message}};
    // The newest entry goes first. The log is stored before the broadcast, so the state already
    // holds the entry when the frame goes out.
    entries.prepend(entry);
    setValue(hub, "activity", entries);
    hub.broadcast(QJsonObject{{str("type"), str("activity")}, {str("entry"), entry}});
}

} // namespace sim
