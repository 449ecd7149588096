/*
 * Answers the simulated hub's HTTP requests: registerApiRoutes ties each method and path to a
 * handler, and the handlers share the hub's JSON state and its hub info as their store. A request
 * whose body matters passes through withBody, which refuses anything but a JSON object before the
 * handler runs. A handler copies a list or object out of the state, checks and edits the copy, and
 * puts it back with setValue, so a refusal before that point changes nothing. The caller is found
 * through the bearer token, and answers for members, roles and keys get computed fields that are
 * not stored.
 */
#include "hubsim.h"

// The hub's endpoint routes: pairing, devices, the home, members, activity, invitations, roles,
// API keys, Zigbee joining, remapping, rooms, zones, the permission catalogue, Wi-Fi, radio, AI
// settings and runs, device mappings, broker access and automatic updates.
//
// Every route answers from `state()` and changes it the way a hub would, so a test can read the
// outcome back through another route. Bodies are checked as strictly as a hub would check them
// (a JSON object with "Content-Type: application/json", every field of the right type), so a
// client that sends a wrong body gets a 4xx here instead of a silent pass. Secrets sent to the
// hub (provider keys, Wi-Fi passphrases) are kept out of every answer.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

#include <cmath>
#include <optional>

namespace {

using Captures = QStringList;

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Returns a copy, empty when the key is missing or holds something else. A change to it reaches
// the state when the caller hands it to setValue.
QJsonArray list(HubSim &sim, const char *key)
{
    return sim.state().value(str(key)).toArray();
}

QJsonObject object(HubSim &sim, const char *key)
{
    return sim.state().value(str(key)).toObject();
}

// Replaces the whole value under the key, so a caller must pass the full list or object and not
// just the changed entry.
void setValue(HubSim &sim, const char *key, const QJsonValue &value)
{
    sim.state().insert(str(key), value);
}

// Finds the first entry whose field equals the text, or -1. `field` lets the same search find
// roles by "key" and mappings by "exposesHash".
qsizetype indexOf(const QJsonArray &array, const QString &id, const char *field = "id")
{
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (array.at(i).toObject().value(str(field)).toString() == id)
            return i;
    }
    return -1;
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

QString daysFromNowText(qint64 days)
{
    return QDateTime::currentDateTimeUtc().addDays(days).toString(Qt::ISODate);
}

// bounded(n) gives 0 to n - 1, which fits the index, so the alphabet must hold at least one
// character.
QString randomText(int length, const char *alphabet)
{
    const QByteArray chars(alphabet);
    QString out;
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(chars.at(QRandomGenerator::system()->bounded(int(chars.size())))));
    return out;
}

// Eight characters out of 36 give about 2.8 million million ids, so a clash is left to chance and
// no list is searched.
QString newId(const char *prefix)
{
    return str(prefix) + randomText(8, "abcdefghijklmnopqrstuvwxyz0123456789");
}

SimResponse badRequest(const QString &code, const QString &message = {})
{
    return SimResponse::error(400, code, message);
}

SimResponse notFound(const QString &what)
{
    return SimResponse::error(404, QStringLiteral("not_found"), what);
}

SimResponse noContent()
{
    return SimResponse::raw(204, {});
}

// The request's JSON object body, or the refusal a hub gives for anything else.
std::optional<QJsonObject> bodyObject(const SimRequest &request, SimResponse &refusal)
{
    // startsWith lets "application/json; charset=utf-8" through. The type is tested before the
    // body is parsed, so valid JSON under the wrong header still gets 415.
    if (!request.header("content-type").startsWith("application/json")) {
        refusal = SimResponse::error(415, QStringLiteral("unsupported_media_type"), QStringLiteral("Send JSON."));
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    // A body that fails to parse gives a null document, so this one test catches broken JSON as
    // well as an array at the top.
    if (!doc.isObject()) {
        refusal = badRequest(QStringLiteral("invalid_json"), QStringLiteral("The body is not a JSON object."));
        return std::nullopt;
    }
    return doc.object();
}

using BodyHandler = SimResponse (*)(HubSim &, const SimRequest &, const Captures &, const QJsonObject &);

// A route that takes a JSON object body: the handler sees the body only once it is one.
template <BodyHandler handler>
SimResponse withBody(HubSim &sim, const SimRequest &request, const Captures &captures)
{
    // The handler is a template argument, so each use becomes a plain function with the three
    // parameters that a route without a body has too. `refusal` is filled in exactly when
    // bodyObject returns nothing.
    SimResponse refusal;
    const auto body = bodyObject(request, refusal);
    if (!body)
        return refusal;
    return handler(sim, request, captures, *body);
}

// A route that answers one list or one object of the state as it stands.
HubSim::Handler stateList(const char *key)
{
    // The list is read at each request, not at registration, so later changes show. The lambda
    // keeps the bare pointer, so `key` must outlive the route, as a string literal does.
    return [key](HubSim &sim, const SimRequest &, const Captures &) { return SimResponse::json(list(sim, key)); };
}

HubSim::Handler stateObject(const char *key)
{
    return [key](HubSim &sim, const SimRequest &, const Captures &) { return SimResponse::json(object(sim, key)); };
}

// JSON numbers are read as doubles here: 3.0 passes, 3.5 and the string "3" don't. The limit of
// 9.0e15 lies just under 2^53, so a value that passes converts to qint64 without loss.
bool isInteger(const QJsonValue &v)
{
    return v.isDouble() && std::trunc(v.toDouble()) == v.toDouble() && std::abs(v.toDouble()) < 9.0e15;
}

// The refusal for a name that is not a string or is blank.
std::optional<SimResponse> checkName(const QJsonValue &name)
{
    // Trimming serves the test alone: a name of spaces is refused, while " Lab " passes and the
    // callers store it with its spaces. A missing name is no string and is refused too.
    if (!name.isString() || name.toString().trimmed().isEmpty())
        return badRequest(QStringLiteral("invalid_name"), QStringLiteral("name must be a non-empty string."));
    return std::nullopt;
}

// Takes the body's new name into `target` when the body gives one; the refusal when it is unusable.
std::optional<SimResponse> applyName(const QJsonObject &body, QJsonObject &target)
{
    // An empty result means either that no name was sent or that it was taken over. `target` is
    // the caller's copy, so nothing is stored yet.
    if (!body.contains(str("name")))
        return std::nullopt;
    const QJsonValue name = body.value(str("name"));
    if (auto bad = checkName(name))
        return bad;
    target.insert(str("name"), name.toString());
    return std::nullopt;
}

bool isStringList(const QJsonValue &v)
{
    // An empty list passes, a missing value doesn't, so a caller for which the list is optional
    // must look for the key first.
    if (!v.isArray())
        return false;
    for (const QJsonValue &item : v.toArray()) {
        if (!item.isString())
            return false;
    }
    return true;
}

// The member that the request's bearer token belongs to.
QString selfMemberId(HubSim &sim, const SimRequest &request)
{
    const QByteArray header = request.header("authorization");
    // The 7 below is the length of "Bearer ". The result is empty for another scheme and for a
    // token that tokenMembers doesn't list, so callers must expect a request without a member.
    if (!header.startsWith("Bearer "))
        return {};
    return object(sim, "tokenMembers").value(QString::fromUtf8(header.mid(7))).toString();
}

// Gives an empty object for an unknown id; setMemberRole and invite use isEmpty() on it as their
// test that the role exists.
QJsonObject roleById(HubSim &sim, const QString &id)
{
    const QJsonArray roles = list(sim, "roles");
    const qsizetype i = indexOf(roles, id);
    return i < 0 ? QJsonObject() : roles.at(i).toObject();
}

// A role as the hub answers it: the stored role with its member count.
QJsonObject roleAnswer(HubSim &sim, QJsonObject role)
{
    // The count is made from the members at each answer and goes into the by-value copy, so it
    // can't go stale in the state. deleteRole uses it to see whether somebody holds the role.
    qint64 count = 0;
    for (const QJsonValue &m : list(sim, "members")) {
        if (m.toObject().value(str("roleId")).toString() == role.value(str("id")).toString())
            ++count;
    }
    role.insert(str("memberCount"), count);
    return role;
}

// A member as the hub answers it: the stored member with its role spelled out and whether it is
// the caller.
QJsonObject memberAnswer(HubSim &sim, QJsonObject member, const QString &selfId)
{
    // Members store the id of their role, and its key and name are looked up here, so a renamed
    // role shows at once for its holders. An id without a role gives empty texts. isSelf is added
    // for the caller and not set to false for the others.
    const QJsonObject role = roleById(sim, member.value(str("roleId")).toString());
    member.insert(str("role"), role.value(str("key")).toString());
    member.insert(str("roleKey"), role.value(str("key")).toString());
    member.insert(str("roleName"), role.value(str("name")).toString());
    if (member.value(str("id")).toString() == selfId)
        member.insert(str("isSelf"), true);
    return member;
}

QJsonObject apiKeyAnswer(QJsonObject key, const QString &selfId)
{
    key.insert(str("isMine"), key.value(str("memberId")).toString() == selfId);
    return key;
}

QString memberName(HubSim &sim, const QString &id)
{
    const QJsonArray members = list(sim, "members");
    const qsizetype i = indexOf(members, id);
    // An empty name stands for an unknown member, which invite takes as its reason to refuse.
    return i < 0 ? QString() : members.at(i).toObject().value(str("name")).toString();
}

void addActivity(HubSim &sim, const QString &kind, const QString &message)
{
    QJsonArray entries = list(sim, "activity");
    qint64 next = 1;
    // The new id is one above the highest in the list, so entries 5, 4 and 3 give 6 and an empty
    // log starts at 1. The entry goes to the front, as activity() reads from there.
    for (const QJsonValue &e : entries)
        next = std::max(next, qint64(e.toObject().value(str("id")).toDouble()) + 1);
    entries.prepend(QJsonObject{{str("id"), next}, {str("at"), nowText()}, {str("kind"), kind}, {str("message"), message}});
    setValue(sim, "activity", entries);
}

// ---- pairing ---------------------------------------------------------------------------------

SimResponse pair(HubSim &sim, const SimRequest &request, const Captures &, const QJsonObject &body)
{
    // The checks come before the first change, so a refused pairing leaves no member and no token.
    // The form of the body is checked first: a malformed claimId gets 400 even when the code is
    // wrong as well, and a wrong code in a well-formed body gets 401.
    for (const char *key : {"code", "memberName", "deviceName", "claimId"}) {
        if (!body.value(str(key)).isString())
            return badRequest(QStringLiteral("invalid_body"), str(key) + QStringLiteral(" must be a string."));
    }
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    if (!uuid.match(body.value(str("claimId")).toString()).hasMatch())
        return badRequest(QStringLiteral("invalid_claim_id"), QStringLiteral("claimId must be a lower-case UUID."));
    if (body.value(str("code")).toString() != sim.pairingCode())
        return SimResponse::error(401, QStringLiteral("invalid_pairing_code"), QStringLiteral("That pairing code is not valid."));
    const QString name = body.value(str("memberName")).toString().trimmed();
    if (name.isEmpty())
        return badRequest(QStringLiteral("invalid_name"), QStringLiteral("memberName is empty."));

    const QString memberId = newId("m-");
    // Each pairing makes a new member with the owner role; a second device paired under the same
    // name becomes a second member.
    QJsonArray members = list(sim, "members");
    members.append(QJsonObject{{str("id"), memberId}, {str("name"), name}, {str("roleId"), str("r-owner")},
                               {str("deviceName"), body.value(str("deviceName")).toString()}});
    setValue(sim, "members", members);

    const QString token = QStringLiteral("sim-") + randomText(32, "0123456789abcdef");
    sim.addToken(token);
    // tokenMembers links the token to the member. selfMemberId needs this entry: with addToken
    // alone the caller could not be matched to a member, and isSelf would be missing from its own
    // entry in the list.
    QJsonObject owners = object(sim, "tokenMembers");
    owners.insert(token, memberId);
    setValue(sim, "tokenMembers", owners);
    QJsonObject hub = sim.hubInfo();
    hub.insert(str("claimed"), true);
    sim.setHubInfo(hub);
    addActivity(sim, QStringLiteral("member.joined"), name + QStringLiteral(" joined the home as Owner."));

    // members.last() is the member appended above, and this answer is where the client learns its
    // token.
    return SimResponse::json(QJsonObject{{str("token"), token},
                                         {str("member"), memberAnswer(sim, members.last().toObject(), memberId)}});
}

// ---- devices ---------------------------------------------------------------------------------

SimResponse updateDevice(HubSim &sim, const SimRequest &request, const Captures &captures, const QJsonObject &body)
{
    QJsonArray all = list(sim, "devices");
    const qsizetype i = indexOf(all, captures.at(0));
    if (i < 0)
        return notFound(QStringLiteral("No such device."));
    QJsonObject device = all.at(i).toObject();
    if (auto bad = applyName(body, device))
        return *bad;
    // Three cases: without roomId the room stays, null takes the device out of its room, and a
    // string must name a room in the list. A refusal here also drops a name from the same body, as
    // the device isn't stored until the end.
    if (body.contains(str("roomId"))) {
        const QJsonValue room = body.value(str("roomId"));
        if (room.isNull()) {
            device.remove(str("roomId"));
        } else if (room.isString() && indexOf(list(sim, "rooms"), room.toString()) >= 0) {
            device.insert(str("roomId"), room.toString());
        } else {
            return badRequest(QStringLiteral("unknown_room"), QStringLiteral("roomId names no room."));
        }
    }
    all.replace(i, device);
    setValue(sim, "devices", all);
    return SimResponse::json(device);
}

// Confirms the request when the device exists and changes nothing in the state.
SimResponse remapDevice(HubSim &sim, const SimRequest &, const Captures &captures, const QJsonObject &)
{
    if (indexOf(list(sim, "devices"), captures.at(0)) < 0)
        return notFound(QStringLiteral("No such device."));
    return SimResponse::json(QJsonObject{{str("requested"), true}});
}

SimResponse permitJoin(HubSim &sim, const SimRequest &request, const Captures &, const QJsonObject &body)
{
    const QJsonValue seconds = body.value(str("seconds"));
    if (!isInteger(seconds) || seconds.toDouble() < 0 || seconds.toDouble() > 254)
        return badRequest(QStringLiteral("invalid_seconds"), QStringLiteral("seconds must be a whole number from 0 to 254."));
    const qint64 n = qint64(seconds.toDouble());
    QJsonObject hub = sim.hubInfo();
    QJsonObject zigbee = hub.value(str("zigbee")).toObject();
    // 60 seconds gives active true and remainingSeconds 60; 0 gives active false and 0. `zigbee`
    // is a nested copy, so it goes back into the hub info and the hub info back to the simulator.
    zigbee.insert(str("permitJoin"), QJsonObject{{str("active"), n > 0}, {str("remainingSeconds"), n}});
    hub.insert(str("zigbee"), zigbee);
    sim.setHubInfo(hub);
    return SimResponse::json(QJsonObject{{str("permitJoin"), n > 0}, {str("seconds"), n}});
}

// ---- the home, members, activity ------------------------------------------------------------

SimResponse renameHome(HubSim &sim, const SimRequest &request, const Captures &, const QJsonObject &body)
{
    const QJsonValue name = body.value(str("name"));
    if (auto bad = checkName(name))
        return *bad;
    QJsonObject home = object(sim, "home");
    home.insert(str("name"), name.toString());
    setValue(sim, "home", home);
    // The name lives in the home object and in the hub info, and both must change together or the
    // two answers would disagree.
    QJsonObject hub = sim.hubInfo();
    hub.insert(str("name"), name.toString());
    sim.setHubInfo(hub);
    return SimResponse::json(home);
}

SimResponse members(HubSim &sim, const SimRequest &request, const Captures &)
{
    const QString self = selfMemberId(sim, request);
    QJsonArray out;
    for (const QJsonValue &m : list(sim, "members"))
        out.append(memberAnswer(sim, m.toObject(), self));
    return SimResponse::json(out);
}

SimResponse renameMe(HubSim &sim, const SimRequest &request, const Captures &, const QJsonObject &body)
{
    const QJsonValue name = body.value(str("name"));
    if (auto bad = checkName(name))
        return *bad;
    // The member comes from the token, not from the path, so a caller can change no name but its
    // own.
    const QString self = selfMemberId(sim, request);
    QJsonArray all = list(sim, "members");
    const qsizetype i = indexOf(all, self);
    if (i < 0)
        return notFound(QStringLiteral("This token belongs to no member."));
    QJsonObject member = all.at(i).toObject();
    member.insert(str("name"), name.toString());
    all.replace(i, member);
    setValue(sim, "members", all);
    return SimResponse::json(memberAnswer(sim, member, self));
}

SimResponse setMemberRole(HubSim &sim, const SimRequest &request, const Captures &captures, const QJsonObject &body)
{
    QJsonArray all = list(sim, "members");
    const qsizetype i = indexOf(all, captures.at(0));
    if (i < 0)
        return notFound(QStringLiteral("No such member."));
    const QJsonValue roleId = body.value(str("roleId"));
    // A role id that names no role is refused, as memberAnswer would have no key or name to show
    // for it. The member is looked up before this, so an unknown member gets 404 whatever role the
    // body names.
    if (!roleId.isString() || roleById(sim, roleId.toString()).isEmpty())
        return badRequest(QStringLiteral("unknown_role"), QStringLiteral("roleId names no role."));
    QJsonObject member = all.at(i).toObject();
    member.insert(str("roleId"), roleId.toString());
    all.replace(i, member);
    setValue(sim, "members", all);
    addActivity(sim, QStringLiteral("member.role"), member.value(str("name")).toString() + QStringLiteral(" now has another role."));
    return SimResponse::json(memberAnswer(sim, member, selfMemberId(sim, request)));
}

SimResponse removeMember(HubSim &sim, const SimRequest &request, const Captures &captures)
{
    const QString id = captures.at(0);
    QJsonArray all = list(sim, "members");
    const qsizetype i = indexOf(all, id);
    if (i < 0)
        return notFound(QStringLiteral("No such member."));
    // The caller can't remove the member behind its own token, which also keeps this request from
    // deleting the token it came with.
    if (id == selfMemberId(sim, request))
        return SimResponse::error(409, QStringLiteral("cannot_remove_self"), QStringLiteral("You can't remove yourself."));
    // Taken before removeAt, because the activity entry below still needs the name.
    const QString name = all.at(i).toObject().value(str("name")).toString();
    all.removeAt(i);
    setValue(sim, "members", all);

    // The member's tokens stop working with it.
    QJsonObject owners = object(sim, "tokenMembers");
    QJsonArray tokens = list(sim, "tokens");
    // keys() returns a list of its own, so entries can be removed from `owners` during the loop. A
    // member may have several tokens, and each is taken out of both places.
    for (const QString &token : owners.keys()) {
        if (owners.value(token).toString() != id)
            continue;
        owners.remove(token);
        // Goes from the end so that removeAt shifts just the entries already looked at.
        for (qsizetype t = tokens.size() - 1; t >= 0; --t) {
            if (tokens.at(t).toString() == token)
                tokens.removeAt(t);
        }
    }
    setValue(sim, "tokenMembers", owners);
    setValue(sim, "tokens", tokens);
    addActivity(sim, QStringLiteral("member.removed"), name + QStringLiteral(" was removed from the home."));
    return noContent();
}

SimResponse activity(HubSim &sim, const SimRequest &request, const Captures &)
{
    bool ok = false;
    // The limit is required: a missing or non-numeric one leaves `ok` false. There is no upper
    // bound, and a limit above the length of the log returns the whole log.
    const int limit = request.queryItem(QStringLiteral("limit")).toInt(&ok);
    if (!ok || limit < 1)
        return badRequest(QStringLiteral("invalid_limit"), QStringLiteral("limit must be a positive whole number."));
    const QJsonArray entries = list(sim, "activity");
    QJsonArray out;
    for (qsizetype i = 0; i < entries.size() && i < limit; ++i)
        out.append(entries.at(i));
    return SimResponse::json(out);
}

// ---- invitations and roles -------------------------------------------------------------------

SimResponse invite(HubSim &sim, const SimRequest &request, const Captures &, const QJsonObject &body)
{
    const bool forRole = body.contains(str("roleId"));
    const bool forMember = body.contains(str("memberId"));
    if (forRole && forMember)
        return badRequest(QStringLiteral("invalid_body"), QStringLiteral("Give a role or a member, not both."));

    // The alphabet leaves out I, O, 0 and 1, which are easily mixed up when typed by hand. The
    // code has the form XXXX-XXXX, and the invitation ends one day from now.
    QJsonObject invite{{str("code"), randomText(4, "ABCDEFGHJKLMNPQRSTUVWXYZ23456789") + QLatin1Char('-')
                                         + randomText(4, "ABCDEFGHJKLMNPQRSTUVWXYZ23456789")},
                       {str("expiresAt"), daysFromNowText(1)}};
    if (forMember) {
        const QJsonValue id = body.value(str("memberId"));
        // A memberId that isn't a string and one that names nobody both end as an empty name and
        // get the same refusal. An invitation for a member carries no role.
        const QString name = id.isString() ? memberName(sim, id.toString()) : QString();
        if (name.isEmpty())
            return badRequest(QStringLiteral("unknown_member"), QStringLiteral("memberId names no member."));
        invite.insert(str("memberId"), id.toString());
        invite.insert(str("memberName"), name);
    } else {
        // Without a role the new member joins with the ordinary one.
        QJsonObject role;
        if (forRole) {
            const QJsonValue id = body.value(str("roleId"));
            role = id.isString() ? roleById(sim, id.toString()) : QJsonObject();
            if (role.isEmpty())
                return badRequest(QStringLiteral("unknown_role"), QStringLiteral("roleId names no role."));
        } else {
            // indexOf gives -1 when no role has the key "member"; qMax turns that into 0, so the
            // first role in the list is used.
            const QJsonArray roles = list(sim, "roles");
            role = roles.at(qMax<qsizetype>(0, indexOf(roles, str("member"), "key"))).toObject();
        }
        invite.insert(str("roleId"), role.value(str("id")));
        invite.insert(str("roleName"), role.value(str("name")));
    }
    QJsonArray invites = list(sim, "invites");
    invites.append(invite);
    setValue(sim, "invites", invites);
    return SimResponse::json(invite, 201);
}

std::optional<SimResponse> checkPermissions(const QJsonObject &body)
{
    // Passes when the key is absent. createRole then stores an empty list, and updateRole leaves
    // the old one.
    if (body.contains(str("permissions")) && !isStringList(body.value(str("permissions"))))
        return badRequest(QStringLiteral("invalid_permissions"), QStringLiteral("permissions must be a list of strings."));
    return std::nullopt;
}

SimResponse createRole(HubSim &sim, const SimRequest &request, const Captures &, const QJsonObject &body)
{
    const QJsonValue name = body.value(str("name"));
    if (auto bad = checkName(name))
        return *bad;
    if (auto bad = checkPermissions(body))
        return *bad;
    QJsonArray roles = list(sim, "roles");
    // Each run of other characters becomes one hyphen: "Night Guests!" turns into "night-guests-".
    // The key is set once here; updateRole leaves it as it is when the name changes.
    QString key = name.toString().toLower();
    key.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    // sortOrder takes the count before the role is appended, so with four roles in the list the
    // new one gets 4.
    QJsonObject role{{str("id"), newId("r-")},
                     {str("key"), key},
                     {str("name"), name.toString()},
                     {str("builtin"), false},
                     {str("permissions"), body.value(str("permissions")).toArray()},
                     {str("sortOrder"), roles.size()}};
    roles.append(role);
    setValue(sim, "roles", roles);
    addActivity(sim, QStringLiteral("role.created"), QStringLiteral("The role ") + name.toString() + QStringLiteral(" was created."));
    return SimResponse::json(roleAnswer(sim, role), 201);
}

SimResponse updateRole(HubSim &sim, const SimRequest &request, const Captures &captures, const QJsonObject &body)
{
    QJsonArray roles = list(sim, "roles");
    const qsizetype i = indexOf(roles, captures.at(0));
    if (i < 0)
        return notFound(QStringLiteral("No such role."));
    QJsonObject role = roles.at(i).toObject();
    if (body.contains(str("name"))) {
        const QJsonValue name = body.value(str("name"));
        if (auto bad = checkName(name))
            return *bad;
        // A client may send a built-in role's present name back along with new permissions; just a
        // different name is refused.
        if (role.value(str("builtin")).toBool() && name.toString() != role.value(str("name")).toString())
            return SimResponse::error(409, QStringLiteral("role_builtin"), QStringLiteral("A built-in role keeps its name."));
        role.insert(str("name"), name.toString());
    }
    if (auto bad = checkPermissions(body))
        return *bad;
    if (body.contains(str("permissions")))
        role.insert(str("permissions"), body.value(str("permissions")));
    // The list is written after both fields have passed, so a good name with bad permissions
    // changes nothing.
    roles.replace(i, role);
    setValue(sim, "roles", roles);
    return SimResponse::json(roleAnswer(sim, role));
}

SimResponse deleteRole(HubSim &sim, const SimRequest &, const Captures &captures)
{
    QJsonArray roles = list(sim, "roles");
    const qsizetype i = indexOf(roles, captures.at(0));
    if (i < 0)
        return notFound(QStringLiteral("No such role."));
    // roleAnswer supplies the memberCount tested below. A role that somebody holds must stay, or
    // that member's roleId would point nowhere and memberAnswer would give empty names.
    const QJsonObject role = roleAnswer(sim, roles.at(i).toObject());
    if (role.value(str("builtin")).toBool())
        return SimResponse::error(409, QStringLiteral("role_builtin"), QStringLiteral("A built-in role stays."));
    if (role.value(str("memberCount")).toInt() > 0)
        return SimResponse::error(409, QStringLiteral("role_in_use"), QStringLiteral("Somebody holds this role."));
    roles.removeAt(i);
    setValue(sim, "roles", roles);
    return noContent();
}

// ---- API keys --------------------------------------------------------------------------------

std::optional<SimResponse> checkGrantable(HubSim &sim, const QJsonValue &permissions)
{
    // What may be granted is read from the hub info. Without that list each permission is refused,
    // while an empty request passes. Callers run isStringList first, so the loop meets strings and
    // the message can name the one at fault.
    const QJsonArray grantable = sim.hubInfo().value(str("apiKeys")).toObject().value(str("grantable")).toArray();
    for (const QJsonValue &p : permissions.toArray()) {
        if (!grantable.contains(p))
            return badRequest(QStringLiteral("permission_not_grantable"), p.toString() + QStringLiteral(" can't be given to a key."));
    }
    return std::nullopt;
}

SimResponse apiKeys(HubSim &sim, const SimRequest &request, const Captures &)
{
    const QString self = selfMemberId(sim, request);
    QJsonArray out;
    for (const QJsonValue &k : list(sim, "apiKeys"))
        out.append(apiKeyAnswer(k.toObject(), self));
    return SimResponse::json(out);
}

SimResponse createApiKey(HubSim &sim, const SimRequest &request, const Captures &, const QJsonObject &body)
{
    const QJsonValue name = body.value(str("name"));
    if (auto bad = checkName(name))
        return *bad;
    if (!body.value(str("control")).isBool())
        return badRequest(QStringLiteral("invalid_control"), QStringLiteral("control must be true or false."));
    // Unlike a role, a key needs its permissions spelled out: a missing list is refused here.
    if (!isStringList(body.value(str("permissions"))))
        return badRequest(QStringLiteral("invalid_permissions"), QStringLiteral("permissions must be a list of strings."));
    if (auto bad = checkGrantable(sim, body.value(str("permissions"))))
        return *bad;
    const QString self = selfMemberId(sim, request);
    const QString secret = QStringLiteral("vk_") + randomText(40, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    // The stored key holds the last four characters of the secret as a hint and not the secret
    // itself, so the full text goes out in this one answer and can't be looked up later.
    // permissions and effective start out the same.
    QJsonObject key{{str("id"), newId("k-")},
                    {str("name"), name.toString()},
                    {str("hint"), QStringLiteral("…") + secret.right(4)},
                    {str("memberId"), self},
                    {str("memberName"), memberName(sim, self)},
                    {str("state"), str("active")},
                    {str("control"), body.value(str("control")).toBool()},
                    {str("permissions"), body.value(str("permissions"))},
                    {str("effective"), body.value(str("permissions"))},
                    {str("createdAt"), nowText()},
                    {str("connections"), 0}};
    // Optional: without it the key gets no expiresAt. A value of 30 gives a time 30 days from now.
    // The check comes before the key is appended, so a bad value creates nothing.
    if (body.contains(str("expiresInDays"))) {
        const QJsonValue days = body.value(str("expiresInDays"));
        if (!isInteger(days) || days.toDouble() < 1)
            return badRequest(QStringLiteral("invalid_expiry"), QStringLiteral("expiresInDays must be a whole number of days."));
        key.insert(str("expiresAt"), daysFromNowText(qint64(days.toDouble())));
    }
    QJsonArray keys = list(sim, "apiKeys");
    keys.append(key);
    setValue(sim, "apiKeys", keys);
    addActivity(sim, QStringLiteral("apikey.created"), QStringLiteral("The API key ") + name.toString() + QStringLiteral(" was created."));
    return SimResponse::json(QJsonObject{{str("key"), apiKeyAnswer(key, self)}, {str("secret"), secret}}, 201);
}

SimResponse updateApiKey(HubSim &sim, const SimRequest &request, const Captures &captures, const QJsonObject &body)
{
    QJsonArray keys = list(sim, "apiKeys");
    const qsizetype i = indexOf(keys, captures.at(0));
    if (i < 0)
        return notFound(QStringLiteral("No such API key."));
    QJsonObject key = keys.at(i).toObject();
    // From here the edits go to the local copy `key`; the refusals below return before the list is
    // written.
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
        if (auto bad = checkGrantable(sim, body.value(str("permissions"))))
            return *bad;
        // effective follows permissions on both paths, create and update, so the two must be
        // written together.
        key.insert(str("permissions"), body.value(str("permissions")));
        key.insert(str("effective"), body.value(str("permissions")));
    }
    if (body.contains(str("expiresInDays"))) {
        const QJsonValue days = body.value(str("expiresInDays"));
        // null removes the expiry, a whole number of at least 1 sets it anew from now, and without
        // the field the old one stays.
        if (days.isNull()) {
            key.remove(str("expiresAt"));
        } else if (isInteger(days) && days.toDouble() >= 1) {
            key.insert(str("expiresAt"), daysFromNowText(qint64(days.toDouble())));
        } else {
            return badRequest(QStringLiteral("invalid_expiry"), QStringLiteral("expiresInDays must be a whole number of days or null."));
        }
        // Reached for null and for a new number, so an expired key becomes active again after
        // either. Other states are left alone.
        if (key.value(str("state")).toString() == QLatin1String("expired"))
            key.insert(str("state"), str("active"));
    }
    keys.replace(i, key);
    setValue(sim, "apiKeys", keys);
    return SimResponse::json(apiKeyAnswer(key, selfMemberId(sim, request)));
}

SimResponse deleteApiKey(HubSim &sim, const SimRequest &, const Captures &captures)
{
    QJsonArray keys = list(sim, "apiKeys");
    const qsizetype i = indexOf(keys, captures.at(0));
    if (i < 0)
        return notFound(QStringLiteral("No such API key."));
    const QString name = keys.at(i).toObject().value(str("name")).toString();
    keys.removeAt(i);
    setValue(sim, "apiKeys", keys);
    addActivity(sim, QStringLiteral("apikey.revoked"), QStringLiteral("The API key ") + name + QStringLiteral(" was revoked."));
    return noContent();
}

// ---- Wi-Fi and radio -------------------------------------------------------------------------

// The Wi-Fi settings as the hub answers them; stored passphrases never leave the hub.
QJsonObject wifiAnswer(HubSim &sim)
{
    QJsonObject wifi = object(sim, "wifi");
    QJsonArray networks;
    // The passphrases are taken out of a copy; the state keeps them. Both the plain read and the
    // answer to a change go through here, so a new secret field of a network has to be removed in
    // this loop.
    for (const QJsonValue &n : wifi.value(str("networks")).toArray()) {
        QJsonObject network = n.toObject();
        network.remove(str("passphrase"));
        networks.append(network);
    }
    wifi.insert(str("networks"), networks);
    return wifi;
}

// Stores the new network list with the pending change the hub starts for it, and answers the
// settings with that change.
SimResponse wifiChanged(HubSim &sim, QJsonObject wifi, const QJsonArray &networks, const char *action, const QJsonValue &ssid)
{
    // The same change is stored as lastChange and sent as "change", with one id, so a client can
    // match the two. The state must be written before wifiAnswer, which reads it again.
    const QJsonObject change{{str("id"), newId("c-")}, {str("action"), str(action)}, {str("state"), str("pending")},
                             {str("ssid"), ssid}};
    wifi.insert(str("networks"), networks);
    wifi.insert(str("updatedAt"), nowText());
    wifi.insert(str("lastChange"), change);
    setValue(sim, "wifi", wifi);
    QJsonObject answer = wifiAnswer(sim);
    answer.insert(str("change"), change);
    return SimResponse::json(answer);
}

SimResponse wifiSettings(HubSim &sim, const SimRequest &, const Captures &)
{
    return SimResponse::json(wifiAnswer(sim));
}

SimResponse addWiFiNetwork(HubSim &sim, const SimRequest &request, const Captures &, const QJsonObject &body)
{
    const QJsonValue ssid = body.value(str("ssid"));
    const QJsonValue passphrase = body.value(str("passphrase"));
    if (!ssid.isString() || ssid.toString().isEmpty() || !passphrase.isString() || !body.value(str("hidden")).isBool())
        return badRequest(QStringLiteral("invalid_body"), QStringLiteral("ssid, passphrase and hidden are all needed."));
    // Length 0 passes, as for a network without a passphrase; 1 to 7 and 64 or more are refused.
    // The size counts UTF-16 units, not bytes.
    const int length = passphrase.toString().size();
    if (length != 0 && (length < 8 || length > 63))
        return badRequest(QStringLiteral("invalid_passphrase"), QStringLiteral("A Wi-Fi passphrase has 8 to 63 characters."));
    QJsonObject wifi = object(sim, "wifi");
    QJsonArray networks = wifi.value(str("networks")).toArray();
    // The limit applies when the settings state one; with maxNetworks 3 a fourth network gets 409.
    if (wifi.contains(str("maxNetworks")) && networks.size() >= wifi.value(str("maxNetworks")).toInt())
        return SimResponse::error(409, QStringLiteral("wifi_network_limit"), QStringLiteral("The hub keeps no more networks."));
    networks.append(QJsonObject{{str("id"), newId("w-")},
                                {str("ssid"), ssid.toString()},
                                {str("connected"), false},
                                {str("passphrase"), passphrase.toString()},
                                {str("hidden"), body.value(str("hidden")).toBool()}});
    return wifiChanged(sim, wifi, networks, "add", ssid.toString());
}

SimResponse removeWiFiNetwork(HubSim &sim, const SimRequest &, const Captures &captures)
{
    QJsonObject wifi = object(sim, "wifi");
    QJsonArray networks = wifi.value(str("networks")).toArray();
    const qsizetype i = indexOf(networks, captures.at(0));
    if (i < 0)
        return notFound(QStringLiteral("No such network."));
    const QJsonObject network = networks.at(i).toObject();
    // The hub would lose the connection it is using, so this is refused. `network` is a copy, so
    // its ssid is still there after removeAt.
    if (network.value(str("connected")).toBool())
        return SimResponse::error(409, QStringLiteral("wifi_network_connected"), QStringLiteral("The hub is connected through this network."));
    networks.removeAt(i);
    return wifiChanged(sim, wifi, networks, "remove", network.value(str("ssid")));
}

SimResponse setRadioMode(HubSim &sim, const SimRequest &request, const Captures &, const QJsonObject &body)
{
    QJsonObject hub = sim.hubInfo();
    QJsonObject radio = hub.value(str("radio")).toObject();
    const QJsonValue mode = body.value(str("mode"));
    QJsonArray offered = radio.value(str("modes")).toArray();
    // A hub that lists no modes is taken to offer these three.
    if (offered.isEmpty())
        offered = QJsonArray{str("auto"), str("zigbee"), str("matter")};
    if (!mode.isString() || !offered.contains(mode))
        return badRequest(QStringLiteral("invalid_mode"), QStringLiteral("This hub offers no such radio mode."));
    radio.insert(str("mode"), mode);
    // "matter" is derived from the mode. "both" counts too, but it gets this far just when the hub
    // lists it itself, as the fallback list has no such mode.
    radio.insert(str("matter"), mode.toString() == QLatin1String("matter") || mode.toString() == QLatin1String("both"));
    hub.insert(str("radio"), radio);
    sim.setHubInfo(hub);
    return SimResponse::json(radio);
}

// ---- AI settings and runs --------------------------------------------------------------------

SimResponse updateAISettings(HubSim &sim, const SimRequest &request, const Captures &, const QJsonObject &b)
{
    // The types are checked over the whole body before the first edit, so one wrong field refuses
    // the others with it. Keys in neither list pass without effect.
    static const QStringList stringKeys{
        str("anthropicApiKey"), str("openaiApiKey"), str("anthropicModel"), str("openaiModel"), str("assistantModel"),
        str("automationsModel"), str("assistantEffort"), str("automationsEffort"), str("mappingProvider"), str("clear")};
    static const QStringList boolKeys{str("enabled"), str("recordExchanges")};
    for (auto it = b.constBegin(); it != b.constEnd(); ++it) {
        // A change names only what changes; null is never a value here.
        if (stringKeys.contains(it.key()) && !it.value().isString())
            return badRequest(QStringLiteral("invalid_body"), it.key() + QStringLiteral(" must be a string."));
        if (boolKeys.contains(it.key()) && !it.value().isBool())
            return badRequest(QStringLiteral("invalid_body"), it.key() + QStringLiteral(" must be true or false."));
    }

    QJsonObject settings = object(sim, "aiSettings");
    QJsonObject providers = settings.value(str("providers")).toObject();
    // The id is tested so that "clear" can't create an entry for a name out of the request. The
    // other calls pass fixed ids, so their result needs no test.
    auto editProvider = [&](const QString &id, const char *field, const QJsonValue &value) {
        if (id != QLatin1String("anthropic") && id != QLatin1String("openai"))
            return false;
        QJsonObject provider = providers.value(id).toObject();
        provider.insert(str(field), value);
        providers.insert(id, provider);
        return true;
    };
    auto editObject = [&](const char *name, const char *field, const QJsonValue &value) {
        // value() returns a copy, so the inner object has to be put back after the change. A
        // section that doesn't exist yet is created this way.
        QJsonObject inner = settings.value(str(name)).toObject();
        inner.insert(str(field), value);
        settings.insert(str(name), inner);
    };
    // The text of the key is dropped here; the state keeps whether it was non-empty, so sending an
    // empty string has the effect of clearing it.
    if (b.contains(str("anthropicApiKey")))
        editProvider(str("anthropic"), "hasKey", !b.value(str("anthropicApiKey")).toString().isEmpty());
    if (b.contains(str("openaiApiKey")))
        editProvider(str("openai"), "hasKey", !b.value(str("openaiApiKey")).toString().isEmpty());
    if (b.contains(str("anthropicModel")))
        editProvider(str("anthropic"), "model", b.value(str("anthropicModel")));
    if (b.contains(str("openaiModel")))
        editProvider(str("openai"), "model", b.value(str("openaiModel")));
    // Comes after the key fields, so "clear" wins over a key for the same provider in one body. An
    // unknown name returns before setValue, and the whole change is dropped.
    if (b.contains(str("clear")) && !editProvider(b.value(str("clear")).toString(), "hasKey", false))
        return badRequest(QStringLiteral("unknown_provider"), QStringLiteral("clear names no provider."));
    if (b.contains(str("assistantModel")))
        editObject("assistant", "model", b.value(str("assistantModel")));
    if (b.contains(str("automationsModel")))
        editObject("automations", "model", b.value(str("automationsModel")));
    if (b.contains(str("assistantEffort")))
        editObject("assistant", "effort", b.value(str("assistantEffort")));
    if (b.contains(str("automationsEffort")))
        editObject("automations", "effort", b.value(str("automationsEffort")));
    if (b.contains(str("mappingProvider")))
        editObject("mapping", "provider", b.value(str("mappingProvider")));
    if (b.contains(str("enabled"))) {
        // Kept in the "mapping" section and at the top, so a client that reads either one sees the
        // same switch.
        editObject("mapping", "enabled", b.value(str("enabled")));
        settings.insert(str("enabled"), b.value(str("enabled")));
    }
    if (b.contains(str("recordExchanges")))
        settings.insert(str("recordExchanges"), b.value(str("recordExchanges")));
    settings.insert(str("providers"), providers);
    // True while at least one provider has a key, so clearing one of two leaves it true.
    settings.insert(str("hasKey"), providers.value(str("anthropic")).toObject().value(str("hasKey")).toBool()
                                       || providers.value(str("openai")).toObject().value(str("hasKey")).toBool());
    setValue(sim, "aiSettings", settings);
    return SimResponse::json(settings);
}

// One page of the run log, newest first: at most `limit` runs, after the run named by `before`.
SimResponse aiRuns(HubSim &sim, const SimRequest &request, const Captures &)
{
    const QUrlQuery query(request.query);
    bool ok = false;
    const int limit = query.queryItemValue(QStringLiteral("limit"), QUrl::FullyDecoded).toInt(&ok);
    // 200 stands in when the hub info gives no number. With maxLimit 50 a limit of 51 is refused,
    // not lowered to 50.
    const int maxLimit = sim.hubInfo().value(str("aiRuns")).toObject().value(str("maxLimit")).toInt(200);
    if (!ok || limit < 1 || limit > maxLimit)
        return badRequest(QStringLiteral("invalid_limit"), QStringLiteral("limit must be from 1 to %1.").arg(maxLimit));
    const QJsonArray runs = list(sim, "aiRuns");
    qsizetype start = 0;
    if (query.hasQueryItem(QStringLiteral("before"))) {
        const QString before = query.queryItemValue(QStringLiteral("before"), QUrl::FullyDecoded);
        // An empty cursor means the first page. An id that isn't in the log is refused, so a
        // client can't mistake it for the end.
        if (!before.isEmpty()) {
            const qsizetype at = indexOf(runs, before);
            if (at < 0)
                return badRequest(QStringLiteral("unknown_cursor"), QStringLiteral("before names no run."));
            // A cursor found at index 19 starts the page at 20, so pages don't overlap. When it
            // names the last entry the page is empty.
            start = at + 1;
        }
    }
    QJsonArray page;
    for (qsizetype i = start; i < runs.size() && page.size() < limit; ++i)
        page.append(runs.at(i));
    return SimResponse::json(page);
}

SimResponse aiRunExchanges(HubSim &sim, const SimRequest &, const Captures &captures)
{
    if (indexOf(list(sim, "aiRuns"), captures.at(0)) < 0)
        return notFound(QStringLiteral("No such run."));
    return SimResponse::json(object(sim, "aiExchanges").value(captures.at(0)).toArray());
}

// ---- device mappings -------------------------------------------------------------------------

SimResponse deviceMapping(HubSim &sim, const SimRequest &, const Captures &captures)
{
    const QJsonObject documents = object(sim, "mappingDocuments");
    if (!documents.contains(captures.at(0)))
        return notFound(QStringLiteral("No such device mapping."));
    // Sent as indented text. QJsonObject keeps its members sorted by key, so their order can
    // differ from that of the upload.
    return SimResponse::raw(200, QJsonDocument(documents.value(captures.at(0)).toObject()).toJson(QJsonDocument::Indented));
}

QJsonArray devicesUsing(HubSim &sim, const QString &hash)
{
    QJsonArray ids;
    for (const QJsonValue &d : list(sim, "devices")) {
        const QJsonObject device = d.toObject();
        // The link from a device to a mapping is the hash in its recognition, searched anew at
        // each call. A device without recognition reads as an empty hash.
        if (device.value(str("recognition")).toObject().value(str("exposesHash")).toString() == hash)
            ids.append(device.value(str("id")));
    }
    return ids;
}

// What is wrong with an uploaded mapping document; empty when the hub can use it.
QStringList mappingProblems(const QJsonObject &document)
{
    QStringList problems;
    const QJsonValue endpoints = document.value(str("endpoints"));
    // Without endpoints there is nothing else to check, so this problem is returned alone. Below,
    // the count in the messages starts at 1: the entry at index 1 without a name gives "Endpoint 2
    // has no name."
    if (!endpoints.isArray() || endpoints.toArray().isEmpty()) {
        problems.append(QStringLiteral("The mapping has no endpoints."));
        return problems;
    }
    const QJsonArray all = endpoints.toArray();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QJsonObject endpoint = all.at(i).toObject();
        if (!endpoint.value(str("name")).isString())
            problems.append(QStringLiteral("Endpoint %1 has no name.").arg(i + 1));
        if (!endpoint.value(str("controls")).isArray())
            problems.append(QStringLiteral("Endpoint %1 has no controls.").arg(i + 1));
    }
    return problems;
}

SimResponse uploadDeviceMapping(HubSim &sim, const SimRequest &request, const Captures &captures, const QJsonObject &document)
{
    const QString hash = captures.at(0);
    const QStringList problems = mappingProblems(document);

    QJsonObject documents = object(sim, "mappingDocuments");
    // The document is stored even when it has problems. The list then shows it as rejected, and
    // the 422 comes after both writes, so here a refusal does change the state.
    documents.insert(hash, document);
    setValue(sim, "mappingDocuments", documents);

    QJsonArray entries = list(sim, "deviceMappings");
    // The hash in the path is the identity. A known mapping keeps its createdAt and its place in
    // the list; an unknown one starts with the adapter, the hash and the current time.
    const qsizetype i = indexOf(entries, hash, "exposesHash");
    QJsonObject entry = i < 0 ? QJsonObject{{str("adapter"), str("zigbee")}, {str("exposesHash"), hash}, {str("createdAt"), nowText()}}
                              : entries.at(i).toObject();
    for (const char *key : {"vendor", "model"}) {
        if (document.value(str(key)).isString())
            entry.insert(str(key), document.value(str(key)));
    }
    entry.insert(str("source"), str("imported"));
    entry.insert(str("status"), problems.isEmpty() ? str("active") : str("rejected"));
    // A good upload must also take away the problems of an earlier bad one.
    if (problems.isEmpty())
        entry.remove(str("problems"));
    else
        entry.insert(str("problems"), QJsonArray::fromStringList(problems));
    entry.insert(str("endpoints"), document.value(str("endpoints")).toArray().size());
    entry.insert(str("deviceIds"), devicesUsing(sim, hash));
    entry.insert(str("updatedAt"), nowText());
    if (i < 0)
        entries.append(entry);
    else
        entries.replace(i, entry);
    setValue(sim, "deviceMappings", entries);

    if (!problems.isEmpty()) {
        return SimResponse::json(QJsonObject{{str("error"), str("mapping_invalid")},
                                             {str("problems"), QJsonArray::fromStringList(problems)}},
                                 422);
    }
    // The mapping is filed under the hash in the path whatever the document says; hashMismatch
    // merely tells the client that the document names another. Without a hash in the document it
    // is false.
    const QJsonValue filedAs = document.value(str("exposesHash"));
    return SimResponse::json(QJsonObject{{str("ok"), true},
                                         {str("exposesHash"), hash},
                                         {str("hashMismatch"), filedAs.isString() && filedAs.toString() != hash},
                                         {str("appliedTo"), devicesUsing(sim, hash)}});
}

SimResponse deleteDeviceMapping(HubSim &sim, const SimRequest &, const Captures &captures)
{
    QJsonArray entries = list(sim, "deviceMappings");
    // The list entry decides whether the mapping exists; its document goes with it, or
    // deviceMapping would still serve it.
    const qsizetype i = indexOf(entries, captures.at(0), "exposesHash");
    if (i < 0)
        return notFound(QStringLiteral("No such device mapping."));
    entries.removeAt(i);
    setValue(sim, "deviceMappings", entries);
    QJsonObject documents = object(sim, "mappingDocuments");
    documents.remove(captures.at(0));
    setValue(sim, "mappingDocuments", documents);
    return SimResponse::json(QJsonObject{{str("ok"), true}});
}

SimResponse repairDeviceMapping(HubSim &sim, const SimRequest &, const Captures &captures, const QJsonObject &)
{
    QJsonArray entries = list(sim, "deviceMappings");
    const qsizetype i = indexOf(entries, captures.at(0), "exposesHash");
    if (i < 0)
        return notFound(QStringLiteral("No such device mapping."));
    // Marks the mapping active at once and drops its problems; the stored document stays as it
    // was. An empty JSON object will do as the body, since its fields aren't read.
    QJsonObject entry = entries.at(i).toObject();
    entry.insert(str("status"), str("active"));
    entry.remove(str("problems"));
    entry.insert(str("updatedAt"), nowText());
    entries.replace(i, entry);
    setValue(sim, "deviceMappings", entries);
    return SimResponse::json(QJsonObject{{str("ok"), true},
                                         {str("exposesHash"), captures.at(0)},
                                         {str("appliedTo"), devicesUsing(sim, captures.at(0))}});
}

// ---- broker and updates ----------------------------------------------------------------------

SimResponse mqttAccess(HubSim &sim, const SimRequest &request, const Captures &)
{
    // Reading has an effect here: each call leaves an activity entry, with "Somebody" when the
    // token has no member.
    const QString self = selfMemberId(sim, request);
    addActivity(sim, QStringLiteral("mqtt.credentials.read"),
                (self.isEmpty() ? QStringLiteral("Somebody") : memberName(sim, self)) + QStringLiteral(" read the broker credentials."));
    return SimResponse::json(object(sim, "mqtt"));
}

SimResponse setAutomaticUpdates(HubSim &sim, const SimRequest &request, const Captures &, const QJsonObject &body)
{
    if (!body.value(str("enabled")).isBool())
        return badRequest(QStringLiteral("invalid_body"), QStringLiteral("enabled must be true or false."));
    // Changes the nested "automatic" object and puts it back level by level, so the other update
    // fields survive. The answer holds that object alone.
    QJsonObject update = object(sim, "systemUpdate");
    QJsonObject automatic = update.value(str("automatic")).toObject();
    automatic.insert(str("enabled"), body.value(str("enabled")));
    update.insert(str("automatic"), automatic);
    setValue(sim, "systemUpdate", update);
    return SimResponse::json(QJsonObject{{str("automatic"), automatic}});
}

} // namespace

void registerApiRoutes(HubSim &sim)
{
    const auto p = [](const char *path) { return QString::fromLatin1(path); };

    // A client that pairs has no token yet, so this is the one route registered here that doesn't
    // ask for one.
    sim.route("POST", p("api/v1/pair"), withBody<pair>, /*needsToken=*/false);

    sim.route("GET", p("api/v1/devices"), stateList("devices"));
    sim.route("PATCH", p("api/v1/devices/{}"), withBody<updateDevice>);
    sim.route("POST", p("api/v1/devices/{}/remap"), withBody<remapDevice>);
    sim.route("POST", p("api/v1/zigbee/permit-join"), withBody<permitJoin>);
    sim.route("GET", p("api/v1/rooms"), stateList("rooms"));
    sim.route("GET", p("api/v1/zones"), stateList("zones"));

    sim.route("PATCH", p("api/v1/home"), withBody<renameHome>);
    sim.route("GET", p("api/v1/members"), members);
    // Before members/{}: "me" is the caller, not a member id.
    sim.route("PATCH", p("api/v1/members/me"), withBody<renameMe>);
    sim.route("PATCH", p("api/v1/members/{}"), withBody<setMemberRole>);
    sim.route("DELETE", p("api/v1/members/{}"), removeMember);
    sim.route("GET", p("api/v1/activity"), activity);

    sim.route("POST", p("api/v1/invites"), withBody<invite>);
    sim.route("POST", p("api/v1/roles"), withBody<createRole>);
    sim.route("PATCH", p("api/v1/roles/{}"), withBody<updateRole>);
    sim.route("DELETE", p("api/v1/roles/{}"), deleteRole);
    sim.route("GET", p("api/v1/permissions"), stateList("permissions"));

    sim.route("GET", p("api/v1/api-keys"), apiKeys);
    sim.route("POST", p("api/v1/api-keys"), withBody<createApiKey>);
    sim.route("PATCH", p("api/v1/api-keys/{}"), withBody<updateApiKey>);
    sim.route("DELETE", p("api/v1/api-keys/{}"), deleteApiKey);

    sim.route("GET", p("api/v1/settings/wifi"), wifiSettings);
    sim.route("POST", p("api/v1/settings/wifi/networks"), withBody<addWiFiNetwork>);
    sim.route("DELETE", p("api/v1/settings/wifi/networks/{}"), removeWiFiNetwork);
    sim.route("PUT", p("api/v1/settings/radio"), withBody<setRadioMode>);

    sim.route("GET", p("api/v1/settings/ai"), stateObject("aiSettings"));
    sim.route("PATCH", p("api/v1/settings/ai"), withBody<updateAISettings>);
    sim.route("GET", p("api/v1/ai/runs"), aiRuns);
    sim.route("GET", p("api/v1/ai/runs/{}/exchanges"), aiRunExchanges);

    // Mappings are addressed by their exposesHash, not by an id.
    sim.route("GET", p("api/v1/device-mappings"), stateList("deviceMappings"));
    sim.route("GET", p("api/v1/device-mappings/{}"), deviceMapping);
    sim.route("PUT", p("api/v1/device-mappings/{}"), withBody<uploadDeviceMapping>);
    sim.route("DELETE", p("api/v1/device-mappings/{}"), deleteDeviceMapping);
    sim.route("POST", p("api/v1/device-mappings/{}/repair"), withBody<repairDeviceMapping>);

    sim.route("GET", p("api/v1/settings/mqtt"), mqttAccess);
    sim.route("GET", p("api/v1/system/update"), stateObject("systemUpdate"));
    sim.route("PUT", p("api/v1/system/update/automatic"), withBody<setAutomaticUpdates>);
}
