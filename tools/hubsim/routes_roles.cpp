// Roles and the permission catalogue. Changing roles takes "role.manage". A built-in role keeps
// its name and stays; no role may take the name of another (409 "role_name_taken") or the key of
// a built-in role (409 "role_key_reserved"); a role somebody holds stays (409 "role_in_use").
// Every change sends each open event stream its access anew.
#include "routes_common.h"

#include <QRegularExpression>

using namespace sim;

namespace {

// A body without "permissions" passes: createRole then stores an empty list, while updateRole
// leaves the stored list as it is. An empty list passes too, so a PATCH with [] takes all of a
// role's permissions away.
std::optional<SimResponse> checkPermissions(const QJsonObject &body)
{
    if (body.contains(str("permissions")) && !isStringList(body.value(str("permissions"))))
        return badRequest(QStringLiteral("invalid_permissions"), QStringLiteral("permissions must be a list of strings."));
    return std::nullopt;
}

// Each run of characters outside a-z and 0-9 becomes one hyphen, after trimming and lower-casing:
// "Night Shift" gives "night-shift", and "Kids & Co" gives "kids-co". Lower-casing has to come
// first, as the pattern would turn capitals into hyphens.
QString keyFor(const QString &name)
{
    QString key = name.trimmed().toLower();
    key.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    return key;
}

// The refusal when `name` is another role's name (`except` is the role being renamed).
std::optional<SimResponse> checkNameFree(HubSim &hub, const QString &name, const QString &except)
{
    // Names are compared trimmed and without regard to case, so " guest " clashes with "Guest".
    // The role whose id is `except` is skipped, which lets a role change only the case of its own
    // name.
    for (const QJsonValue &r : list(hub, "roles")) {
        const QJsonObject role = r.toObject();
        if (role.value(str("id")).toString() != except
            && role.value(str("name")).toString().trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return conflict(QStringLiteral("role_name_taken"), QStringLiteral("Another role has that name."));
    }
    return std::nullopt;
}

// The checks run before anything is stored, so a refused request leaves the roles, the activity
// list and the open streams untouched.
SimResponse createRole(HubSim &hub, const SimRequest &, const Captures &, const QJsonObject &body)
{
    const QJsonValue name = body.value(str("name"));
    if (auto bad = checkName(name))
        return *bad;
    if (auto bad = checkPermissions(body))
        return *bad;
    if (auto taken = checkNameFree(hub, name.toString(), {}))
        return *taken;
    QJsonArray roles = list(hub, "roles");
    const QString key = keyFor(name.toString());
    // The key is looked up among all stored roles, the custom ones included. With "Night Shift"
    // stored, "Night-Shift" passes the name check but gives the same key "night-shift" and is
    // refused here.
    const qsizetype same = indexOf(roles, key, "key");
    if (same >= 0)
        return conflict(QStringLiteral("role_key_reserved"), QStringLiteral("That name is kept for a role of this home."));
    // The role goes to the end of the order: its sortOrder is the count before it is appended, so
    // with three roles stored it gets 3.
    QJsonObject role{{str("id"), newId("r-")},
                     {str("key"), key},
                     {str("name"), name.toString()},
                     {str("builtin"), false},
                     {str("permissions"), body.value(str("permissions")).toArray()},
                     {str("sortOrder"), roles.size()}};
    roles.append(role);
    setValue(hub, "roles", roles);
    addActivity(hub, QStringLiteral("role.created"), QStringLiteral("The role ") + name.toString() + QStringLiteral(" was created."));
    // Comes after setValue, so that access worked out from the stored roles already includes this
    // change.
    hub.notifyAccessChanged();
    return SimResponse::json(roleAnswer(hub, role), 201);
}

// Works on copies of the list and the role, which are written back only after the last check. A
// bad permissions list therefore also discards a new name sent in the same body. The key is not
// derived again: "Night Shift" renamed to "Evening" keeps "night-shift".
SimResponse updateRole(HubSim &hub, const SimRequest &, const Captures &captures, const QJsonObject &body)
{
    QJsonArray roles = list(hub, "roles");
    const qsizetype i = indexOf(roles, captures.at(0));
    if (i < 0)
        return notFound(QStringLiteral("No such role."));
    QJsonObject role = roles.at(i).toObject();
    if (body.contains(str("name"))) {
        const QJsonValue name = body.value(str("name"));
        if (auto bad = checkName(name))
            return *bad;
        // A client may send a built-in role's name along with new permissions, as long as it is
        // exactly the stored one; even a change of case is refused.
        if ((role.value(str("builtin")).toBool() || isOwnerRole(role)) && name.toString() != role.value(str("name")).toString())
            return conflict(QStringLiteral("role_builtin"), QStringLiteral("A built-in role keeps its name."));
        if (auto taken = checkNameFree(hub, name.toString(), role.value(str("id")).toString()))
            return *taken;
        role.insert(str("name"), name.toString());
    }
    if (auto bad = checkPermissions(body))
        return *bad;
    if (body.contains(str("permissions")))
        role.insert(str("permissions"), body.value(str("permissions")));
    roles.replace(i, role);
    setValue(hub, "roles", roles);
    addActivity(hub, QStringLiteral("role.changed"), QStringLiteral("The role ") + role.value(str("name")).toString() + QStringLiteral(" changed."));
    hub.notifyAccessChanged();
    return SimResponse::json(roleAnswer(hub, role));
}

SimResponse deleteRole(HubSim &hub, const SimRequest &, const Captures &captures)
{
    QJsonArray roles = list(hub, "roles");
    const qsizetype i = indexOf(roles, captures.at(0));
    if (i < 0)
        return notFound(QStringLiteral("No such role."));
    // The checks read the role in its answer form because "memberCount" is taken from there. The
    // index `i` still refers to the stored list, which is what gets changed below.
    const QJsonObject role = roleAnswer(hub, roles.at(i).toObject());
    if (role.value(str("builtin")).toBool() || isOwnerRole(role))
        return conflict(QStringLiteral("role_builtin"), QStringLiteral("A built-in role stays."));
    if (role.value(str("memberCount")).toInt() > 0)
        return conflict(QStringLiteral("role_in_use"), QStringLiteral("Somebody holds this role."));
    roles.removeAt(i);
    setValue(hub, "roles", roles);
    addActivity(hub, QStringLiteral("role.deleted"), QStringLiteral("The role ") + role.value(str("name")).toString() + QStringLiteral(" was removed."));
    hub.notifyAccessChanged();
    return noContent();
}

} // namespace

// The "{}" in a path is what the handlers read as captures.at(0), the role's id. Creating and
// changing go through withBody to receive the JSON body; deleting takes none. Reading the
// permission catalogue is registered without needs().
void registerRoleRoutes(HubSim &hub)
{
    const auto p = [](const char *path) { return QString::fromLatin1(path); };
    hub.route("POST", p("api/v1/roles"), needs("role.manage", withBody<createRole>));
    hub.route("PATCH", p("api/v1/roles/{}"), needs("role.manage", withBody<updateRole>));
    hub.route("DELETE", p("api/v1/roles/{}"), needs("role.manage", deleteRole));
    hub.route("GET", p("api/v1/permissions"), stateList("permissions"));
}
