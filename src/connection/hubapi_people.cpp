// Pairing, the home, members, invitations and roles.
#include "connection/hubapi.h"

#include <QMap>

using namespace Qt::StringLiterals;

// All four values are sent, empty strings included; nothing is checked here. The hub's answer must
// decode as a HubPairResponse for the task to succeed.
QCoro::Task<HubPairResponse> HubAPIClient::pair(const QString &code, const QString &memberName, const QString &deviceName,
                                                const QUuid &claimID) const
{
    // The claim id in its canonical 8-4-4-4-12 form, lower case whatever the formatter gives.
    const QMap<QString, QString> body{{u"code"_s, code},
                                      {u"memberName"_s, memberName},
                                      {u"deviceName"_s, deviceName},
                                      {u"claimId"_s, claimID.toString(QUuid::WithoutBraces).toLower()}};
    return sendDecoding<HubPairResponse>(makeJSONRequest(u"api/v1/pair"_s, "POST", json::encode(body)));
}

QCoro::Task<HubHome> HubAPIClient::renameHome(const QString &name) const
{
    return sendJSON<HubHome>(u"api/v1/home"_s, QMap<QString, QString>{{u"name"_s, name}}, "PATCH");
}

QCoro::Task<QList<HubMember>> HubAPIClient::members() const
{
    return get<QList<HubMember>>(u"api/v1/members"_s);
}

// "me" is a fixed path segment in place of a member id, so no id is needed and the hub has to tell
// from the request who is calling.
QCoro::Task<HubMember> HubAPIClient::renameMe(const QString &name) const
{
    return sendJSON<HubMember>(u"api/v1/members/me"_s, QMap<QString, QString>{{u"name"_s, name}}, "PATCH");
}

QCoro::Task<> HubAPIClient::removeMember(const QString &id) const
{
    return hubapi::sendDroppingBody(makeRequest(hubapi::itemPath("members", id), "DELETE"));
}

// The member id becomes part of the path and is escaped by itemPath(), while the role id travels
// in the JSON body and needs no path escaping.
QCoro::Task<HubMember> HubAPIClient::setRole(const QString &memberID, const QString &roleID) const
{
    return sendJSON<HubMember>(hubapi::itemPath("members", memberID), QMap<QString, QString>{{u"roleId"_s, roleID}}, "PATCH");
}

QCoro::Task<HubInvite> HubAPIClient::invite(const std::optional<QString> &roleID) const
{
    QMap<QString, QString> body; // {} lets the hub pick the role
    // Only an unset role leaves the key out; an empty string would still be sent as "roleId".
    if (roleID)
        body.insert(u"roleId"_s, *roleID);
    return sendJSON<HubInvite>(u"api/v1/invites"_s, body, "POST");
}

// Posts to the same endpoint as invite(); the "memberId" key in the body is what marks the
// invitation as one for an existing member.
QCoro::Task<HubInvite> HubAPIClient::inviteMember(const QString &memberID) const
{
    return sendJSON<HubInvite>(u"api/v1/invites"_s, QMap<QString, QString>{{u"memberId"_s, memberID}}, "POST");
}

// Both fields are set here, so a role without permissions is created with an explicit empty list.
QCoro::Task<HubRole> HubAPIClient::createRole(const QString &name, const QStringList &permissions) const
{
    return sendJSON<HubRole>(u"api/v1/roles"_s, RoleWrite{name, permissions}, "POST");
}

// Unset arguments are left unchanged. A given permission list is the complete new one, so adding
// "c" to a role that has "a" and "b" means passing all three.
QCoro::Task<HubRole> HubAPIClient::updateRole(const QString &id, const std::optional<QString> &name,
                                              const std::optional<QStringList> &permissions) const
{
    return sendJSON<HubRole>(hubapi::itemPath("roles", id), RoleWrite{name, permissions}, "PATCH");
}

QCoro::Task<> HubAPIClient::deleteRole(const QString &id) const
{
    return hubapi::sendDroppingBody(makeRequest(hubapi::itemPath("roles", id), "DELETE"));
}

// An empty optional means the hub gave no list, which callers should treat differently from a list
// with no entries.
QCoro::Task<std::optional<QList<HubPermission>>> HubAPIClient::permissions() const
{
    return getIfPresent<QList<HubPermission>>(u"api/v1/permissions"_s);
}
