/*
 * Converts the hub's records about people and their rights between JSON objects and structs. Each
 * decodeJson() starts from a default record and fills it through the Reader, which throws at the
 * first bad field, so a half-filled record is never returned. Each encodeJson() puts the same keys
 * into the Writer, and the call order there sets the key order of the JSON. A new field therefore
 * needs a line in both methods.
 */
#include "records/people.h"

using namespace Qt::StringLiterals;

HubHome HubHome::decodeJson(json::Reader &r)
{
    HubHome h;
    r.optional("id"_L1, h.id);
    r.required("name"_L1, h.name);
    return h;
}

void HubHome::encodeJson(json::Writer &w) const
{
    // An absent id is left out, so {"id": null, "name": "A"} is written back as {"name": "A"}.
    w.put("id"_L1, id);
    w.put("name"_L1, name);
}

HubMember HubMember::decodeJson(json::Reader &r)
{
    HubMember m;
    r.required("id"_L1, m.id);
    r.required("name"_L1, m.name);
    r.required("role"_L1, m.role);
    // Kept as an optional, so a missing flag stays distinct from an explicit false when the record
    // is written again.
    r.optional("isSelf"_L1, m.isSelf);
    r.optional("roleId"_L1, m.roleId);
    r.optional("roleKey"_L1, m.roleKey);
    r.optional("roleName"_L1, m.roleName);
    return m;
}

void HubMember::encodeJson(json::Writer &w) const
{
    w.put("id"_L1, id);
    w.put("name"_L1, name);
    w.put("role"_L1, role);
    w.put("isSelf"_L1, isSelf);
    w.put("roleId"_L1, roleId);
    w.put("roleKey"_L1, roleKey);
    w.put("roleName"_L1, roleName);
}

// The first member marked as self decides, and later ones are not looked at. An empty list, or one
// without a self member, gives false.
bool selfIsOwner(const QList<HubMember> &members)
{
    for (const HubMember &m : members) {
        if (m.isSelfMember())
            return m.isOwner();
    }
    return false;
}

HubRole HubRole::decodeJson(json::Reader &r)
{
    HubRole role;
    r.required("id"_L1, role.id);
    r.required("key"_L1, role.key);
    r.required("name"_L1, role.name);
    r.optional("builtin"_L1, role.builtin);
    r.optional("permissions"_L1, role.permissions);
    r.optional("memberCount"_L1, role.memberCount);
    r.optional("sortOrder"_L1, role.sortOrder);
    return role;
}

void HubRole::encodeJson(json::Writer &w) const
{
    w.put("id"_L1, id);
    w.put("key"_L1, key);
    w.put("name"_L1, name);
    w.put("builtin"_L1, builtin);
    // Presence counts, not content: an empty list that was sent is written as [], while an absent
    // one leaves no key.
    w.put("permissions"_L1, permissions);
    w.put("memberCount"_L1, memberCount);
    w.put("sortOrder"_L1, sortOrder);
}

// All four fields are required, so one incomplete permission also fails a list that contains it.
HubPermission HubPermission::decodeJson(json::Reader &r)
{
    HubPermission p;
    r.required("key"_L1, p.key);
    r.required("group"_L1, p.group);
    r.required("title"_L1, p.title);
    r.required("summary"_L1, p.summary);
    return p;
}

void HubPermission::encodeJson(json::Writer &w) const
{
    w.put("key"_L1, key);
    w.put("group"_L1, group);
    w.put("title"_L1, title);
    w.put("summary"_L1, summary);
}

HubAccess HubAccess::decodeJson(json::Reader &r)
{
    HubAccess a;
    // Nothing is required, so {} decodes to a record with no field set and encodes to {} again. A
    // field present with the wrong type still throws.
    r.optional("role"_L1, a.role);
    r.optional("permissions"_L1, a.permissions);
    r.optional("roles"_L1, a.roles);
    return a;
}

void HubAccess::encodeJson(json::Writer &w) const
{
    w.put("role"_L1, role);
    w.put("permissions"_L1, permissions);
    w.put("roles"_L1, roles);
}

HubInvite HubInvite::decodeJson(json::Reader &r)
{
    HubInvite i;
    // Only the code is required; an invite without an expiry, role or member decodes with those
    // fields absent.
    r.required("code"_L1, i.code);
    r.optional("expiresAt"_L1, i.expiresAt);
    r.optional("roleId"_L1, i.roleId);
    r.optional("roleName"_L1, i.roleName);
    r.optional("memberId"_L1, i.memberId);
    r.optional("memberName"_L1, i.memberName);
    return i;
}

void HubInvite::encodeJson(json::Writer &w) const
{
    w.put("code"_L1, code);
    w.put("expiresAt"_L1, expiresAt);
    w.put("roleId"_L1, roleId);
    w.put("roleName"_L1, roleName);
    w.put("memberId"_L1, memberId);
    w.put("memberName"_L1, memberName);
}

HubPairResponse HubPairResponse::decodeJson(json::Reader &r)
{
    HubPairResponse p;
    r.required("token"_L1, p.token);
    // A failure inside the member fails the whole response, even with a good token, and is
    // reported under this record's path followed by ".member".
    r.required("member"_L1, p.member);
    return p;
}

void HubPairResponse::encodeJson(json::Writer &w) const
{
    w.put("token"_L1, token);
    w.put("member"_L1, member);
}
