/*
 * Answers what a member may see or do from the snapshot passed in, without changing it. Permission
 * checks prefer the access record's list and fall back on ownership, and the role lists and the
 * MQTT gate build on those two answers.
 */
#include "hubpage/hubgates.h"

using namespace Qt::StringLiterals;

namespace hubgates {

namespace {
const QString kOwner = QString::fromLatin1(hubrole::owner);
const QString kMember = QString::fromLatin1(hubrole::member);
} // namespace

bool isOwner(const HubGateInputs &inputs)
{
    return selfIsOwner(inputs.members);
}

bool holds(const HubGateInputs &inputs, const QString &key)
{
    // A permission list decides alone; ownership is not consulted once there is one.
    if (inputs.access && inputs.access->permissions)
        return inputs.access->permissions->contains(key);
    return isOwner(inputs);
}

QList<HubRole> assignableRoles(const HubGateInputs &inputs)
{
    if (!inputs.access)
        return {};
    QList<HubRole> roles = inputs.access->allRoles();
    if (!isOwner(inputs))
        roles.removeIf([](const HubRole &role) { return role.key == kOwner; });
    return roles;
}

std::optional<HubRole> defaultInviteRole(const HubGateInputs &inputs)
{
    const QList<HubRole> roles = assignableRoles(inputs);
    // Two passes let "member" win wherever it stands: owner, guest, member gives member, while
    // owner, guest gives guest.
    for (const HubRole &role : roles)
        if (role.key == kMember)
            return role;
    for (const HubRole &role : roles)
        if (role.key != kOwner)
            return role;
    return std::nullopt;
}

qint64 ownerCount(const HubGateInputs &inputs)
{
    if (!inputs.access)
        return 0;
    for (const HubRole &role : inputs.access->allRoles())
        if (role.key == kOwner)
            return role.memberCount.value_or(0);
    return 0;
}

bool lacksMqttPermission(const HubGateInputs &inputs)
{
    // An empty catalog counts as unread, so it proves nothing missing.
    if (inputs.permissionCatalog.isEmpty())
        return false;
    const QString mqtt = QString::fromLatin1(hubpermission::mqtt);
    return std::none_of(inputs.permissionCatalog.cbegin(), inputs.permissionCatalog.cend(),
                        [&mqtt](const HubPermission &p) { return p.key == mqtt; });
}

bool recognitionEnabled(const HubGateInputs &inputs)
{
    return inputs.aiSettings ? inputs.aiSettings->recognitionEnabled() : true;
}

bool showsMqttCredentials(const HubGateInputs &inputs)
{
    // The second half matters for an owner whose permission list exists but lacks the key because
    // the hub's catalog doesn't know it.
    return holds(inputs, QString::fromLatin1(hubpermission::mqtt)) || (isOwner(inputs) && lacksMqttPermission(inputs));
}

bool hasAIKey(const HubGateInputs &inputs)
{
    return inputs.aiSettings && inputs.aiSettings->providerKeySaved();
}

} // namespace hubgates
