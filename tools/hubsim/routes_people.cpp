// Pairing, the home, its members, the activity log and invitations.
//
// Pairing takes the hub's pairing code (the new member is an owner, or has the role that
// state()["pairing"]["role"] names by id or key, so that role gates can be tried by hand), an
// invitation code (the member joins with the invitation's role) or a sign-in code (the member
// comes back as themselves). The same claimId sent again gets the same member and token, since the claim
// screen repeats it on every press. After `pairing.limit` wrong codes in a row the hub refuses
// every code for `pairing.lockSeconds` with 429 and "Retry-After".
//
// Owner rules: only an owner hands out or takes back the owner role and removes another owner
// (403 "not_owner"); the last owner can be neither demoted (409 "cannot_change_owner") nor
// removed (409 "cannot_remove_owner").
#include "routes_common.h"

#include <QRegularExpression>

using namespace sim;

namespace {

// The role a member who pairs with the hub's pairing code gets.
QJsonObject pairingRole(HubSim &hub)
{
    // A missing or unknown "role" finds nothing here and falls through to the owner role.
    const QJsonObject chosen = roleByIdOrKey(hub, object(hub, "pairing").value(str("role")).toString());
    if (!chosen.isEmpty())
        return chosen;
    const QJsonArray roles = list(hub, "roles");
    // When no role has the key "owner", indexOf is negative and the clamp picks the first role
    // instead. With no roles at all, QJsonArray::at gives an undefined value, and the result is an
    // empty object.
    return roles.at(std::max<qsizetype>(0, indexOf(roles, str("owner"), "key"))).toObject();
}

// Registers the token twice: with the hub, which pair() asks whether an earlier token still
// stands, and in "tokenMembers", by which removeMember finds the tokens of one member. A token
// missing from the second would not be taken back along with its member.
QString issueToken(HubSim &hub, const QString &memberId)
{
    const QString token = QStringLiteral("sim-") + randomText(32, "0123456789abcdef");
    hub.addToken(token);
    QJsonObject owners = object(hub, "tokenMembers");
    owners.insert(token, memberId);
    setValue(hub, "tokenMembers", owners);
    return token;
}

// Wrong codes in a row and the lock they lead to, kept in state()["pairingLock"].
struct PairingLimit
{
    // pairingLimit fills in both fields itself and repeats 5 and 300 as its own fallbacks, so a
    // changed default has to be changed there too.
    int limit = 5;
    int lockSeconds = 300;
};

PairingLimit pairingLimit(HubSim &hub)
{
    const QJsonObject knobs = object(hub, "pairing");
    // The fallbacks apply when a knob is missing or is no whole number. A limit of 0 is kept as
    // given, and then the first wrong code already locks, since 1 >= 0.
    return PairingLimit{knobs.value(str("limit")).toInt(5), knobs.value(str("lockSeconds")).toInt(300)};
}

// Seconds the pairing lock still holds; 0 when codes are taken.
qint64 lockedFor(HubSim &hub)
{
    const QDateTime until = QDateTime::fromString(object(hub, "pairingLock").value(str("until")).toString(), Qt::ISODate);
    // No lock was ever set, or a right code cleared it: the empty text parses to an invalid time.
    if (!until.isValid())
        return 0;
    const qint64 ms = hub.clock().now().msecsTo(until);
    // Rounds up, so the last part of a second still counts as locked: 1 ms gives 1, 1000 ms gives
    // 1, 1001 ms gives 2. Rounding down would report 0, which pair() takes as unlocked, while time
    // was still left.
    return ms > 0 ? (ms + 999) / 1000 : 0;
}

// Counts one more failure and answers 401, even for the failure that sets the lock; the 429 comes
// from the next attempt. With a limit of 5, the counts 1 to 4 are stored, and the fifth stores the
// lock's end.
SimResponse wrongCode(HubSim &hub)
{
    QJsonObject lock = object(hub, "pairingLock");
    const int failures = lock.value(str("failures")).toInt() + 1;
    const PairingLimit limit = pairingLimit(hub);
    if (failures >= limit.limit) {
        // Starting again from 0 gives a full new row of attempts once the lock has run out.
        lock.insert(str("failures"), 0);
        // Qt::ISODate writes whole seconds, so the lock can end up to a second early: 10:00:00.700
        // plus 300 seconds is stored as 10:05:00.
        lock.insert(str("until"), hub.clock().now().addSecs(limit.lockSeconds).toString(Qt::ISODate));
    } else {
        lock.insert(str("failures"), failures);
    }
    setValue(hub, "pairingLock", lock);
    return SimResponse::error(401, QStringLiteral("invalid_pairing_code"), QStringLiteral("That pairing code is not valid."));
}

// Looks the member up in the stored state without checking that it is there, so the caller must
// have saved "members" first or have checked the id. The same id is passed as the asking member,
// because the answer goes to the one who just paired.
SimResponse pairAnswer(HubSim &hub, const QString &memberId, const QString &token)
{
    const QJsonArray members = list(hub, "members");
    return SimResponse::json(QJsonObject{{str("token"), token},
                                         {str("member"), memberAnswer(hub, members.at(indexOf(members, memberId)).toObject(), memberId)}});
}

// Works in a fixed order: the body's shape, a repeated claim, the lock, the code, the name, and
// only then the changes. A refusal before the changes leaves members, invitations and tokens as
// they were; a wrong code changes only the lock state.
SimResponse pair(HubSim &hub, const SimRequest &, const Captures &, const QJsonObject &body)
{
    // All four must be present for sign-in codes too, although the member's stored name is not
    // changed by them. An empty text passes here; memberName is tested for that further down.
    for (const char *key : {"code", "memberName", "deviceName", "claimId"}) {
        if (!body.value(str(key)).isString())
            return badRequest(QStringLiteral("invalid_body"), str(key) + QStringLiteral(" must be a string."));
    }
    // Fixes the spelling as well as the shape, since the claimId is used as a key in "claims" and
    // the same UUID in capitals would be a different key.
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    const QString claimId = body.value(str("claimId")).toString();
    if (!uuid.match(claimId).hasMatch())
        return badRequest(QStringLiteral("invalid_claim_id"), QStringLiteral("claimId must be a lower-case UUID."));

    // A claim sent again gets what it got the first time, while that member and token stand.
    const QJsonObject earlier = object(hub, "claims").value(claimId).toObject();
    const QString earlierToken = earlier.value(str("token")).toString();
    // All three must hold: a token was recorded, the hub still takes it, and the member still
    // exists. After a removal the claim falls through and needs a working code. This comes before
    // the lock and the code check, so a repeat succeeds during a lock and after its invitation has
    // been used up.
    if (!earlierToken.isEmpty() && hub.tokens().contains(earlierToken)
        && indexOf(list(hub, "members"), earlier.value(str("memberId")).toString()) >= 0)
        return pairAnswer(hub, earlier.value(str("memberId")).toString(), earlierToken);

    // The lock is tested before the code is looked at, so a right code is refused as well, and
    // attempts made during a lock are not counted.
    if (const qint64 seconds = lockedFor(hub); seconds > 0) {
        SimResponse refused = SimResponse::error(429, QStringLiteral("too_many_attempts"),
                                                 QStringLiteral("Too many wrong pairing codes; try again later."));
        refused.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray::number(seconds)));
        return refused;
    }

    const QString code = body.value(str("code")).toString().trimmed();
    QJsonArray invites = list(hub, "invites");
    qsizetype inviteAt = -1;
    for (qsizetype i = 0; i < invites.size(); ++i) {
        const QJsonObject invite = invites.at(i).toObject();
        const QDateTime expires = QDateTime::fromString(invite.value(str("expiresAt")).toString(), Qt::ISODate);
        // Invitation codes match in any letter case, while the hub's pairing code below must match
        // exactly. An invitation without a readable expiry does not expire. The loop runs to the
        // end, so if two invitations share a code, the later one is used.
        if (invite.value(str("code")).toString().compare(code, Qt::CaseInsensitive) == 0
            && (!expires.isValid() || expires > hub.clock().now()))
            inviteAt = i;
    }
    // An expired invitation was skipped above, so it counts as a wrong code and moves the hub
    // towards the lock.
    if (code != hub.pairingCode() && inviteAt < 0)
        return wrongCode(hub);
    const QString name = body.value(str("memberName")).toString().trimmed();
    // Tested after the code but before any change, so an empty name does not use up the
    // invitation.
    if (name.isEmpty())
        return badRequest(QStringLiteral("invalid_name"), QStringLiteral("memberName is empty."));
    // Only failures in a row count, so a right code wipes them together with the old lock's end.
    setValue(hub, "pairingLock", QJsonObject());

    QJsonArray members = list(hub, "members");
    QString memberId;
    QString activityKind = QStringLiteral("member.joined");
    QString activityText;
    // The presence of "memberId" is what makes an invitation a sign-in code; invite() writes
    // either that key or "roleId". Testing the invitation first means it wins if its code equals
    // the pairing code.
    if (inviteAt >= 0 && invites.at(inviteAt).toObject().contains(str("memberId"))) {
        // A sign-in code: the member comes back as themselves.
        memberId = invites.at(inviteAt).toObject().value(str("memberId")).toString();
        const qsizetype at = indexOf(members, memberId);
        // Removing a member leaves their open sign-in codes in "invites", so a code may name
        // somebody who is gone. It gets the same answer as an unknown code.
        if (at < 0)
            return wrongCode(hub);
        QJsonObject member = members.at(at).toObject();
        // Only the device name is taken over. Id, name and role stay, and the token issued below
        // is added beside the member's earlier ones.
        member.insert(str("deviceName"), body.value(str("deviceName")).toString());
        members.replace(at, member);
        activityKind = QStringLiteral("member.signed-in");
        activityText = member.value(str("name")).toString() + QStringLiteral(" signed in on another device.");
    } else {
        // The invitation holds the role's id, so the role is looked up as it stands now, not as it
        // was when the invitation was made.
        const QJsonObject role = inviteAt >= 0 ? roleById(hub, invites.at(inviteAt).toObject().value(str("roleId")).toString())
                                               : pairingRole(hub);
        memberId = newId("m-");
        members.append(QJsonObject{{str("id"), memberId}, {str("name"), name}, {str("roleId"), role.value(str("id"))},
                                   {str("deviceName"), body.value(str("deviceName")).toString()}});
        activityText = name + QStringLiteral(" joined the home as ") + role.value(str("name")).toString() + QLatin1Char('.');
    }
    // Has to come before pairAnswer at the end, which reads the member back from the state.
    setValue(hub, "members", members);
    if (inviteAt >= 0) {
        invites.removeAt(inviteAt); // codes work once
        setValue(hub, "invites", invites);
    }

    const QString token = issueToken(hub, memberId);
    QJsonObject claims = object(hub, "claims");
    // Recorded only once pairing has gone through, so a refused claimId can be sent again with
    // another code. A claim that no longer stands is overwritten by the new one.
    claims.insert(claimId, QJsonObject{{str("memberId"), memberId}, {str("token"), token}});
    setValue(hub, "claims", claims);
    QJsonObject info = hub.hubInfo();
    info.insert(str("claimed"), true);
    hub.setHubInfo(info);
    addActivity(hub, activityKind, activityText);
    // Comes after members, tokens and claims are stored, so that whatever reacts to it finds the
    // new state.
    hub.notifyAccessChanged();
    return pairAnswer(hub, memberId, token);
}

// ---- the home and members --------------------------------------------------------------------

SimResponse renameHome(HubSim &hub, const SimRequest &, const Captures &, const QJsonObject &body)
{
    const QJsonValue name = body.value(str("name"));
    if (auto bad = checkName(name))
        return *bad;
    QJsonObject home = object(hub, "home");
    home.insert(str("name"), name.toString());
    setValue(hub, "home", home);
    // The name is kept both in the "home" state and in the hub info. Both have to be written, or
    // the two would show different names.
    QJsonObject info = hub.hubInfo();
    info.insert(str("name"), name.toString());
    hub.setHubInfo(info);
    return SimResponse::json(home);
}

SimResponse members(HubSim &hub, const SimRequest &request, const Captures &)
{
    const QString self = selfMemberId(hub, request);
    QJsonArray out;
    for (const QJsonValue &m : list(hub, "members"))
        out.append(memberAnswer(hub, m.toObject(), self));
    return SimResponse::json(out);
}

SimResponse renameMe(HubSim &hub, const SimRequest &request, const Captures &, const QJsonObject &body)
{
    const QJsonValue name = body.value(str("name"));
    if (auto bad = checkName(name))
        return *bad;
    // The path carries no id, so the member is found through the request itself. The name is
    // stored just as sent, without the trimming that pair() does.
    const QString self = selfMemberId(hub, request);
    QJsonArray all = list(hub, "members");
    const qsizetype i = indexOf(all, self);
    if (i < 0)
        return notFound(QStringLiteral("This token belongs to no member."));
    QJsonObject member = all.at(i).toObject();
    member.insert(str("name"), name.toString());
    all.replace(i, member);
    setValue(hub, "members", all);
    return SimResponse::json(memberAnswer(hub, member, self));
}

SimResponse setMemberRole(HubSim &hub, const SimRequest &request, const Captures &captures, const QJsonObject &body)
{
    QJsonArray all = list(hub, "members");
    const qsizetype i = indexOf(all, captures.at(0));
    if (i < 0)
        return notFound(QStringLiteral("No such member."));
    const QJsonValue roleId = body.value(str("roleId"));
    // A roleId that is missing, no text or unknown ends in an empty role, and all three get the
    // same 400.
    const QJsonObject role = roleId.isString() ? roleById(hub, roleId.toString()) : QJsonObject();
    if (role.isEmpty())
        return badRequest(QStringLiteral("unknown_role"), QStringLiteral("roleId names no role."));
    QJsonObject member = all.at(i).toObject();
    const bool wasOwner = isOwnerRole(roleById(hub, member.value(str("roleId")).toString()));
    // Covers both directions, making an owner and changing one. It runs before the count below, so
    // a caller who is no owner gets 403 even when the target is the last owner.
    if ((wasOwner || isOwnerRole(role)) && !viewerOf(hub, request).isOwner)
        return notOwner(QStringLiteral("Only an owner can hand out or take back the owner role."));
    // ownerCount is asked before anything is saved, so it still includes this member: 1 means they
    // are the only owner. Giving an owner an owner role again passes, as it takes nothing away.
    if (wasOwner && !isOwnerRole(role) && ownerCount(hub) <= 1)
        return conflict(QStringLiteral("cannot_change_owner"), QStringLiteral("A home always keeps one owner."));
    member.insert(str("roleId"), roleId.toString());
    all.replace(i, member);
    setValue(hub, "members", all);
    addActivity(hub, QStringLiteral("member.role"),
                member.value(str("name")).toString() + QStringLiteral(" is now ") + role.value(str("name")).toString() + QLatin1Char('.'));
    hub.notifyAccessChanged();
    return SimResponse::json(memberAnswer(hub, member, selfMemberId(hub, request)));
}

SimResponse removeMember(HubSim &hub, const SimRequest &request, const Captures &captures)
{
    const QString id = captures.at(0);
    QJsonArray all = list(hub, "members");
    const qsizetype i = indexOf(all, id);
    if (i < 0)
        return notFound(QStringLiteral("No such member."));
    // The owner checks come before the check for oneself, which decides the error: a sole owner
    // who removes themselves gets "cannot_remove_owner", one of two owners gets
    // "cannot_remove_self".
    if (isOwnerRole(roleById(hub, all.at(i).toObject().value(str("roleId")).toString()))) {
        if (!viewerOf(hub, request).isOwner)
            return notOwner(QStringLiteral("Only an owner can remove another owner."));
        if (ownerCount(hub) <= 1)
            return conflict(QStringLiteral("cannot_remove_owner"), QStringLiteral("A home always keeps one owner."));
    }
    if (id == selfMemberId(hub, request))
        return conflict(QStringLiteral("cannot_remove_self"), QStringLiteral("You can't remove yourself."));
    // Taken before removeAt, after which index i would point at the next member or past the end.
    const QString name = all.at(i).toObject().value(str("name")).toString();
    all.removeAt(i);
    setValue(hub, "members", all);

    // The member's tokens stop working with it.
    QJsonObject owners = object(hub, "tokenMembers");
    QJsonArray tokens = list(hub, "tokens");
    // keys() returns a list of its own, so taking entries out of owners inside the loop does not
    // disturb it.
    for (const QString &token : owners.keys()) {
        if (owners.value(token).toString() != id)
            continue;
        owners.remove(token);
        // Runs backwards so that a removal does not shift an entry that is still to be looked at,
        // and goes through the whole list so that a token stored twice disappears fully.
        for (qsizetype t = tokens.size() - 1; t >= 0; --t) {
            if (tokens.at(t).toString() == token)
                tokens.removeAt(t);
        }
    }
    // The member's entries in "claims" are left in place. They do no more than fall through in
    // pair(), which asks for both a standing token and a standing member.
    setValue(hub, "tokenMembers", owners);
    setValue(hub, "tokens", tokens);
    hub.notifyMemberRemoved(id);
    addActivity(hub, QStringLiteral("member.removed"), name + QStringLiteral(" was removed from the home."));
    hub.notifyAccessChanged();
    return noContent();
}

SimResponse activity(HubSim &hub, const SimRequest &request, const Captures &)
{
    bool ok = false;
    // The limit is required: when it is missing, the empty text fails to convert and gets 400, as
    // do 0 and negative numbers. A limit above the number of entries returns them all, so 50 with
    // 3 stored gives 3.
    const int limit = request.queryItem(QStringLiteral("limit")).toInt(&ok);
    if (!ok || limit < 1)
        return badRequest(QStringLiteral("invalid_limit"), QStringLiteral("limit must be a positive whole number."));
    const QJsonArray entries = list(hub, "activity");
    QJsonArray out;
    for (qsizetype i = 0; i < entries.size() && i < limit; ++i)
        out.append(entries.at(i));
    return SimResponse::json(out);
}

// ---- invitations -----------------------------------------------------------------------------

SimResponse invite(HubSim &hub, const SimRequest &request, const Captures &, const QJsonObject &body)
{
    const bool forRole = body.contains(str("roleId"));
    // A hub from before sign-in codes reads no "memberId": it makes an ordinary invite.
    const bool forMember = body.contains(str("memberId")) && !hub.state().value(str("noSignInCodes")).toBool();
    // With "noSignInCodes" set, forMember is false, so a body that has both keys passes here and
    // makes a role invitation.
    if (forRole && forMember)
        return badRequest(QStringLiteral("invalid_body"), QStringLiteral("Give a role or a member, not both."));

    // The expiry lies one day ahead by the hub's clock, the same clock pair() compares it with.
    QJsonObject invite{{str("code"), inviteCode()}, {str("expiresAt"), daysFromNowText(hub, 1)}};
    if (forMember) {
        const QJsonValue given = body.value(str("memberId"));
        // "me" is the caller's own member.
        const QString id = given == QJsonValue(str("me")) ? selfMemberId(hub, request) : given.toString();
        // A memberId that is no text gives an empty name, just like an id nobody has, so both end
        // in the 400 below.
        const QString name = given.isString() ? memberName(hub, id) : QString();
        if (name.isEmpty())
            return badRequest(QStringLiteral("unknown_member"), QStringLiteral("memberId names no member."));
        invite.insert(str("memberId"), id);
        invite.insert(str("memberName"), name);
    } else {
        // Without a role the new member joins with the ordinary one.
        QJsonObject role;
        if (forRole) {
            const QJsonValue id = body.value(str("roleId"));
            role = id.isString() ? roleById(hub, id.toString()) : QJsonObject();
            if (role.isEmpty())
                return badRequest(QStringLiteral("unknown_role"), QStringLiteral("roleId names no role."));
            // The same owner rule as in setMemberRole. Without it, a caller who may invite could
            // hand out the owner role through a code.
            if (isOwnerRole(role) && !viewerOf(hub, request).isOwner)
                return notOwner(QStringLiteral("Only an owner can invite another owner."));
        } else {
            const QJsonArray roles = list(hub, "roles");
            // As in pairingRole, the clamp falls back to the first role when none has the key
            // "member".
            role = roles.at(std::max<qsizetype>(0, indexOf(roles, str("member"), "key"))).toObject();
        }
        invite.insert(str("roleId"), role.value(str("id")));
        invite.insert(str("roleName"), role.value(str("name")));
    }
    QJsonArray invites = list(hub, "invites");
    invites.append(invite);
    setValue(hub, "invites", invites);
    return SimResponse::json(invite, 201);
}

} // namespace

void registerPeopleRoutes(HubSim &hub)
{
    const auto p = [](const char *path) { return QString::fromLatin1(path); };
    // The caller has no token yet, since getting one is the purpose of this call.
    hub.route("POST", p("api/v1/pair"), withBody<pair>, /*needsToken=*/false);
    hub.route("PATCH", p("api/v1/home"), withBody<renameHome>);
    hub.route("GET", p("api/v1/members"), members);
    // Before members/{}: "me" is the caller, not a member id.
    hub.route("PATCH", p("api/v1/members/me"), withBody<renameMe>);
    // needs() goes around withBody, so the permission belongs to the route and setMemberRole only
    // adds the owner rules. The routes without needs() name no permission.
    hub.route("PATCH", p("api/v1/members/{}"), needs("role.manage", withBody<setMemberRole>));
    hub.route("DELETE", p("api/v1/members/{}"), needs("member.remove", removeMember));
    hub.route("GET", p("api/v1/activity"), activity);
    // Anybody may bring themselves back on another device: a sign-in code for "me" needs no
    // permission (on a hub that makes sign-in codes); every other invite needs "member.invite".
    const HubSim::Handler inviteOthers = needs("member.invite", withBody<invite>);
    // The wrapped handler is captured by value because the lambda is called long after this
    // function has returned.
    hub.route("POST", p("api/v1/invites"), [inviteOthers](HubSim &hub, const SimRequest &request, const Captures &captures) {
        const bool forMe = request.jsonBody().value(str("memberId")) == QJsonValue(str("me"));
        // The flag is read on each request, so changing the state takes effect at once. With it
        // set, "me" would produce an ordinary invitation for a new member, so the request has to
        // pass the permission check like the others.
        if (forMe && !hub.state().value(str("noSignInCodes")).toBool())
            return withBody<invite>(hub, request, captures);
        return inviteOthers(hub, request, captures);
    });
}
