/*
 * Turns role gates, members and failed requests into decisions and sentences, and keeps no state
 * between calls. Permission questions go to hubgates, and the results here add the conditions that
 * depend on the member in the row. A picked role goes through chooseRole first; an answer of
 * AskFirst leads to ownerChange, whose result feeds the four ownerChange wording functions.
 * Failures arrive as exception pointers: refusalOf extracts the hub's status and body, known
 * combinations get their own sentence, and the rest end with the text from describe.
 */
#include "hubpage/hubmembersrules.h"

#include "connection/hubapiclient.h"
#include "hubpage/hubgates.h"

using namespace Qt::StringLiterals;

namespace hubmembers {

namespace {

// Compared both with a role's key and with a member's role, so the two fields must use the same
// spelling. A role's id is never compared with it.
const QString kOwner = u"owner"_s;

// The hub's refusal: a status outside 200-299 and its answer's text. Anything else (a transport
// failure, an answer that is not HTTP or not the expected JSON) is none.
struct Refusal
{
    int status = 0;
    QString body;
};

// An exception_ptr can be inspected only by rethrowing it. A ClientError without a bad status
// leaves its handler without returning, and the catch-all absorbs other types, so both end as
// nullopt, like a null pointer. Callers can then test for a refusal without a try block of their
// own.
std::optional<Refusal> refusalOf(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const HubAPIClient::ClientError &e) {
        if (e.isBadStatus())
            return Refusal{e.status(), e.body()};
    } catch (...) {
    }
    return std::nullopt;
}

QString describe(const std::exception_ptr &error)
{
    return error ? hubErrorSentence(error) : QString();
}

// Continues a sentence after a dash in both branches of signInCodeExplanation, hence the
// lower-case start.
const QString kCodeTail = u"their automations, their history and their favorites come with them. Works once."_s;

} // namespace

// The header's extern declaration gives this const external linkage; without it, a const at
// namespace scope would be private to this source file.
const QString kOldHubSignInCodes = u"This hub is running a build from before sign-in codes. Updating it lets somebody come "
                                   u"back on another device as themselves."_s;

bool canGiveSignInCode(const HubMembersSnapshot &s, const HubMember &member)
{
    if (!s.signInCodes)
        return false;
    // Tested before the permission: members may get a code for themselves even without
    // "member.invite".
    if (member.isSelfMember())
        return true;
    if (!hubgates::holds(s.gates, u"member.invite"_s))
        return false;
    if (hubgates::isOwner(s.gates))
        return true;
    return !member.isOwner(); // only owners give owners a sign-in code
}

bool canRemoveMember(const HubGateInputs &gates, const HubMember &member)
{
    // Until the member list contains this computer's own member, no row offers removal, whatever
    // the gates hold.
    const bool ownLoaded = std::any_of(gates.members.cbegin(), gates.members.cend(),
                                       [](const HubMember &m) { return m.isSelfMember(); });
    if (!ownLoaded || !hubgates::holds(gates, u"member.remove"_s))
        return false;
    if (!member.isOwner())
        return true;
    // With two owners, removing one still leaves one; with a count of one, even an owner gets
    // false.
    return hubgates::isOwner(gates) && hubgates::ownerCount(gates) >= 2;
}

bool canChangeRole(const HubGateInputs &gates, const HubMember &member)
{
    // An owner's row is settled here alone: holding "role.manage" does not help a viewer who is
    // not an owner.
    if (member.isOwner())
        return hubgates::isOwner(gates) && hubgates::ownerCount(gates) >= 2;
    return hubgates::holds(gates, u"role.manage"_s);
}

RoleControl roleControl(const HubGateInputs &gates, const HubMember &member)
{
    return canChangeRole(gates, member) && hubgates::assignableRoles(gates).size() >= 2 ? RoleControl::Menu
                                                                                         : RoleControl::Text;
}

InviteRoleControl inviteRoleControl(qsizetype assignableCount)
{
    if (assignableCount < 2)
        return InviteRoleControl::None;
    return assignableCount <= 4 ? InviteRoleControl::Pills : InviteRoleControl::Menu;
}

std::optional<QString> inviteRoleInEffect(const std::optional<QString> &picked, const HubGateInputs &gates)
{
    if (picked)
        return picked;
    if (const auto role = hubgates::defaultInviteRole(gates))
        return role->id;
    return std::nullopt;
}

QString inviteRoleMenuLabel(const QString &selectedID, const QList<HubRole> &assignable)
{
    for (const HubRole &role : assignable) {
        if (role.id == selectedID)
            return u"as "_s + role.name;
    }
    return u"as Role"_s;
}

QString signInMemberID(const HubMember &member)
{
    return member.isSelfMember() ? u"me"_s : member.id;
}

RoleChoice chooseRole(const HubRole &role, const HubMember &member)
{
    // A member without a role id never matches, so picking a role for them always leads to a
    // change or a question.
    if (member.roleId && *member.roleId == role.id)
        return RoleChoice::Nothing;
    // Both sides matter: the picked role's key catches giving the owner role, and the member's
    // present role catches taking it.
    if (role.key != kOwner && member.role != kOwner)
        return RoleChoice::ChangeNow;
    return RoleChoice::AskFirst;
}

HubOwnerChange ownerChange(const HubRole &role, const HubMember &member)
{
    // The flag looks only at the picked role. After AskFirst, a picked role other than owner means
    // the member is an owner now, so false stands for taking the role away.
    return HubOwnerChange{member, role.id, role.name, role.key == kOwner};
}

QString ownerChangeTitle(const HubOwnerChange &change)
{
    return change.isGranting ? u"Make "_s + change.member.name + u" an owner of this home?"_s
                             : u"Take the owner's role from "_s + change.member.name + u"?"_s;
}

QString ownerChangeMessage(const HubOwnerChange &change)
{
    if (change.isGranting)
        return u"An owner can do everything in this home — including inviting and removing people, and taking the "
               u"owner's role away from you. A home can have more than one."_s;
    return change.member.name + u" keeps access to the home as "_s + change.roleName
           + u", but stops being able to change what any role may do. Another owner can give it back."_s;
}

QString ownerChangeAction(const HubOwnerChange &change)
{
    return change.isGranting ? u"Make Owner"_s : u"Change to "_s + change.roleName;
}

bool ownerChangeIsDestructive(const HubOwnerChange &change)
{
    return !change.isGranting;
}

QString memberRemovalTitle(const HubMember &member)
{
    return u"Remove "_s + member.name + u" from this home?"_s;
}

QString memberRemovalMessage(const HubMember &member)
{
    return member.name + u" loses access to this home straight away, on every device they signed in with. You can "
                         u"invite them back with a new code."_s;
}

QString memberRemovalFailureMessage(const std::exception_ptr &error, const QString &name)
{
    const auto refusal = refusalOf(error);
    if (refusal && refusal->status == 403) {
        // The body is searched for the code as a substring, so the text around it does not matter.
        // This test must precede the general 403 sentence, which would otherwise hide it.
        if (refusal->body.contains(u"not_owner"_s))
            return u"Only an owner can remove another owner. Ask somebody who already has that role."_s;
        return u"This home doesn't let your role remove members."_s;
    }
    // A hub that refuses to let a member remove itself answers 409 too: that is not the last owner.
    if (refusal && refusal->status == 409 && !refusal->body.contains(u"cannot_remove_self"_s))
        return name + u" is the only owner this home has, and a home always keeps one. Make somebody else an owner first."_s;
    if (refusal && refusal->status == 404)
        return name + u" isn't in this home any more."_s;
    // Reached by transport failures, by other statuses and by a 409 that carries
    // "cannot_remove_self"; the description supplies the reason.
    return u"Corvel couldn't remove "_s + name + u": "_s + describe(error);
}

// Goes by the body alone, whatever the status, unlike the removal sentences. Two different codes
// share the sole-owner sentence.
std::optional<QString> roleChangeFailureMessage(const std::exception_ptr &error, const HubMember &member)
{
    const auto refusal = refusalOf(error);
    if (!refusal)
        return std::nullopt;
    if (refusal->body.contains(u"not_owner"_s))
        return u"Only an owner can hand out the owner's role or take it back. Ask somebody who already has it."_s;
    if (refusal->body.contains(u"cannot_change_owner"_s) || refusal->body.contains(u"cannot_remove_owner"_s))
        return member.name
               + u" is the only owner this home has, and a home always keeps one. Make somebody else an owner first."_s;
    return std::nullopt;
}

QString roleChangeFailure(const std::exception_ptr &error, const HubMember &member)
{
    if (auto known = roleChangeFailureMessage(error, member))
        return *known;
    return u"Corvel couldn't change "_s + member.name + u"'s role. "_s + describe(error);
}

QString macNameFailureMessage(const std::exception_ptr &error)
{
    // A 404 is read as the hub lacking this request, not as a missing member, so the advice is to
    // update.
    const auto refusal = refusalOf(error);
    if (refusal && refusal->status == 404)
        return u"This hub is running a build from before this name could be changed. Updating the hub adds it."_s;
    return u"Corvel couldn't change this computer's name. "_s + describe(error);
}

QString signInFailureMessage(const std::exception_ptr &error, const QString &name)
{
    return u"Corvel couldn\u2019t create a sign-in code for "_s + name + u". "_s + describe(error);
}

QString inviteFailureMessage(const std::exception_ptr &error)
{
    return u"Corvel couldn\u2019t create an invite code. "_s + describe(error);
}

QString signInCodeLabel(const HubInvite &code)
{
    // The name comes from the hub's answer, not from the row; without one, the label stays
    // general.
    return code.memberName ? u"Sign-in code for "_s + *code.memberName + u":"_s : u"Sign-in code:"_s;
}

QString signInCodeExplanation(const HubInvite &code)
{
    if (code.memberName)
        return *code.memberName + u" enters it in vantory on the new device and comes back as themselves — "_s + kCodeTail;
    return u"Entered in vantory on the new device, it signs that person back in as themselves — "_s + kCodeTail;
}

QString inviteValidity(const HubInvite &invite)
{
    return invite.roleName ? u"joins as "_s + *invite.roleName + u" · valid 15 minutes"_s : u"valid 15 minutes"_s;
}

} // namespace hubmembers
