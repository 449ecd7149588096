#pragma once

// The rules and sentences of the Members card: which controls a member's row offers, what
// picking a role does, which role an invite carries, and how the hub's refusals read. Pure
// functions over one snapshot (HubMembersSnapshot), tested as tables; HubMembersModel applies
// them.
//
// The hub decides and refuses; these rules only hide what this computer's member may not do.
// A home always keeps one owner, so an owner's row offers no removal and no role change unless
// the viewer is an owner and the hub reports at least two owners.

#include "hubpage/hubsession.h"
#include "records/people.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

struct HubMembersSnapshot
{
    HubGateInputs gates;
    // The hub has been read and offers sign-in codes (`pairing.signInCodes` true).
    bool signInCodes = false;
};

// An owner-role change waiting for confirmation: the owner role given (`isGranting`) or taken.
struct HubOwnerChange
{
    HubMember member;
    QString roleID;
    QString roleName;
    bool isGranting = false;

    // The member's id, "-" and the role's id.
    QString identity() const { return member.id + QLatin1Char('-') + roleID; }
    friend bool operator==(const HubOwnerChange &, const HubOwnerChange &) = default;
};

namespace hubmembers {

// ---- the row's controls

bool canGiveSignInCode(const HubMembersSnapshot &s, const HubMember &member);
bool canRemoveMember(const HubGateInputs &gates, const HubMember &member);
// Whether this computer's member may change `member`'s role at all.
bool canChangeRole(const HubGateInputs &gates, const HubMember &member);

enum class RoleControl { Text, Menu };
// A menu when the role may be changed and there are at least two roles to choose from.
RoleControl roleControl(const HubGateInputs &gates, const HubMember &member);

enum class InviteRoleControl { None, Pills, Menu };
// Nothing below two assignable roles, pills for two to four, a menu from five.
InviteRoleControl inviteRoleControl(qsizetype assignableCount);

// The role the next invite carries: the one picked, else the default invite role, else none.
std::optional<QString> inviteRoleInEffect(const std::optional<QString> &picked, const HubGateInputs &gates);
// The invite role menu's label: "as " and the selected role's name, or "as Role" when none matches.
QString inviteRoleMenuLabel(const QString &selectedID, const QList<HubRole> &assignable);

// The member id a sign-in code is asked for: "me" for this computer's own member.
QString signInMemberID(const HubMember &member);

// ---- picking a role

enum class RoleChoice { Nothing, ChangeNow, AskFirst };
RoleChoice chooseRole(const HubRole &role, const HubMember &member);
// The confirmation for a choice of AskFirst.
HubOwnerChange ownerChange(const HubRole &role, const HubMember &member);

QString ownerChangeTitle(const HubOwnerChange &change);
QString ownerChangeMessage(const HubOwnerChange &change);
QString ownerChangeAction(const HubOwnerChange &change);
// Taking the owner's role away is the destructive one.
bool ownerChangeIsDestructive(const HubOwnerChange &change);

// ---- removal

QString memberRemovalTitle(const HubMember &member);
QString memberRemovalMessage(const HubMember &member);
QString memberRemovalFailureMessage(const std::exception_ptr &error, const QString &name);

// ---- role changes, codes and this computer's name

// A sentence only for a refusal whose answer names a known code; none otherwise.
std::optional<QString> roleChangeFailureMessage(const std::exception_ptr &error, const HubMember &member);
// The sentence shown: the one above, else "Corvel couldn't change NAME's role. " and the description.
QString roleChangeFailure(const std::exception_ptr &error, const HubMember &member);
QString macNameFailureMessage(const std::exception_ptr &error);
QString signInFailureMessage(const std::exception_ptr &error, const QString &name);
QString inviteFailureMessage(const std::exception_ptr &error);
extern const QString kOldHubSignInCodes;

QString signInCodeLabel(const HubInvite &code);
QString signInCodeExplanation(const HubInvite &code);
QString inviteValidity(const HubInvite &invite);

} // namespace hubmembers
