#pragma once

// The home on a hub and the people in it: members, roles and the permission catalogue, this
// computer's own access, invitation and sign-in codes, and the answer to pairing.
//
// Role keys and permission keys are the hub's code words: they are compared exactly and
// case-sensitively, and a value this app does not know is carried and shown as it stands.

#include "records/json.h"
#include "records/recordsupport.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace hubrole {
inline constexpr auto owner = "owner";
inline constexpr auto member = "member";
} // namespace hubrole

// The permission keys the role gates of the hub page test.
namespace hubpermission {
inline constexpr auto ai = "hub.ai";
inline constexpr auto apiKeys = "hub.apikeys";
inline constexpr auto mqtt = "hub.mqtt";
inline constexpr auto update = "hub.update";
inline constexpr auto wifi = "hub.wifi";
inline constexpr auto memberInvite = "member.invite";
inline constexpr auto memberRemove = "member.remove";
inline constexpr auto roleManage = "role.manage";
} // namespace hubpermission

// The home itself; the answer of renaming it.
struct HubHome
{
    Q_GADGET
    Q_PROPERTY(QVariant id READ idValue)
    Q_PROPERTY(QString name MEMBER name)
public:
    static constexpr auto jsonName = "HubHome";
    std::optional<QString> id;
    QString name;

    QVariant idValue() const { return records::optionalValue(id); }

    static HubHome decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubHome &, const HubHome &) = default;
};

// One member of the home. Identity: `id`.
struct HubMember
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString role MEMBER role)
    Q_PROPERTY(bool isSelf READ isSelfMember)
    Q_PROPERTY(QVariant roleId READ roleIdValue)
    Q_PROPERTY(QString roleText READ roleText)
    Q_PROPERTY(bool isOwner READ isOwner)
public:
    static constexpr auto jsonName = "HubMember";
    QString id;
    QString name;
    QString role; // a role key; "owner" marks an owner
    std::optional<bool> isSelf;
    std::optional<QString> roleId;
    std::optional<QString> roleKey;
    std::optional<QString> roleName;

    QString identity() const { return id; }
    // The member this computer's token belongs to (absent counts as not).
    bool isSelfMember() const { return isSelf.value_or(false); }
    bool isOwner() const { return role == QLatin1StringView(hubrole::owner); }
    // The role as shown: its display name, or the role key when the hub sent no name.
    QString roleText() const { return roleName.value_or(role); }
    QVariant roleIdValue() const { return records::optionalValue(roleId); }

    static HubMember decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubMember &, const HubMember &) = default;
};

// This computer is an owner when the first member marked as itself holds the owner role; a list
// without such a member gives false.
bool selfIsOwner(const QList<HubMember> &members);

// One role of the home. Identity: `id`.
struct HubRole
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(bool builtin READ isBuiltin)
    Q_PROPERTY(QStringList permissions READ permissionKeys)
    Q_PROPERTY(qint64 memberCount READ holders)
    Q_PROPERTY(QVariant sortOrder READ sortOrderValue)
public:
    static constexpr auto jsonName = "HubRole";
    QString id;
    QString key; // "owner", "member" or a key of the home's own
    QString name;
    std::optional<bool> builtin;
    std::optional<QStringList> permissions;
    std::optional<qint64> memberCount;
    std::optional<qint64> sortOrder;

    QString identity() const { return id; }
    bool isBuiltin() const { return builtin.value_or(false); }
    // Absent reads as none.
    QStringList permissionKeys() const { return permissions.value_or(QStringList()); }
    // Absent reads as 0.
    qint64 holders() const { return memberCount.value_or(0); }
    QVariant sortOrderValue() const { return records::optionalValue(sortOrder); }

    static HubRole decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubRole &, const HubRole &) = default;
};

// One entry of the hub's permission catalogue. Identity: `key`.
struct HubPermission
{
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString group MEMBER group)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString summary MEMBER summary)
public:
    static constexpr auto jsonName = "HubPermission";
    QString key;
    QString group;
    QString title;
    QString summary;

    QString identity() const { return key; }

    static HubPermission decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubPermission &, const HubPermission &) = default;
};

// What this computer may do on the hub; the "access" frame of the event stream. All optional.
struct HubAccess
{
    Q_GADGET
    Q_PROPERTY(QStringList permissions READ permissionKeys)
    Q_PROPERTY(bool hasPermissionList READ hasPermissionList)
    Q_PROPERTY(QList<HubRole> roles READ allRoles)
public:
    static constexpr auto jsonName = "HubAccess";
    std::optional<HubRole> role;
    std::optional<QStringList> permissions;
    std::optional<QList<HubRole>> roles;

    bool hasPermissionList() const { return permissions.has_value(); }
    QStringList permissionKeys() const { return permissions.value_or(QStringList()); }
    // Exact, case-sensitive test of one permission key.
    bool holds(const QString &permission) const { return permissions && permissions->contains(permission); }
    // Every role of the home in the hub's order; absent reads as none.
    QList<HubRole> allRoles() const { return roles.value_or(QList<HubRole>()); }

    static HubAccess decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubAccess &, const HubAccess &) = default;
};

// An invitation for a new member (role fields) or a sign-in code for an existing one (member
// fields). Only `code` is required.
struct HubInvite
{
    Q_GADGET
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QVariant expiresAt READ expiresAtValue)
    Q_PROPERTY(QVariant roleName READ roleNameValue)
    Q_PROPERTY(QVariant memberName READ memberNameValue)
public:
    static constexpr auto jsonName = "HubInvite";
    QString code;
    std::optional<QString> expiresAt;
    std::optional<QString> roleId;
    std::optional<QString> roleName;
    std::optional<QString> memberId;
    std::optional<QString> memberName;

    QVariant expiresAtValue() const { return records::optionalValue(expiresAt); }
    QVariant roleNameValue() const { return records::optionalValue(roleName); }
    QVariant memberNameValue() const { return records::optionalValue(memberName); }

    static HubInvite decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubInvite &, const HubInvite &) = default;
};

// The answer to pairing: this computer's bearer token and its own member. The token is a secret
// that goes only to the keyring: this record deliberately has no debug output, no QML
// properties and no equality or hashing.
struct HubPairResponse
{
    static constexpr auto jsonName = "HubPairResponse";
    QString token;
    HubMember member;

    static HubPairResponse decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
};

CORVEL_JSON_HASH(HubHome)
CORVEL_JSON_HASH(HubMember)
CORVEL_JSON_HASH(HubRole)
CORVEL_JSON_HASH(HubPermission)
CORVEL_JSON_HASH(HubAccess)
CORVEL_JSON_HASH(HubInvite)

Q_DECLARE_METATYPE(HubHome)
Q_DECLARE_METATYPE(HubMember)
Q_DECLARE_METATYPE(HubRole)
Q_DECLARE_METATYPE(HubPermission)
Q_DECLARE_METATYPE(HubAccess)
Q_DECLARE_METATYPE(HubInvite)
