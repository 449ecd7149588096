// The Members card's rules as tables: which controls a row offers for each viewer, row and owner
// count, the role controls by the number of roles, what picking a role does, and the sentences
// for the hub's refusals.

#include "hubpage/hubmembersrules.h"

#include "connection/hubapiclient.h"
#include "hubpage/hubgates.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Sets the role twice, as a plain key and as the id "r-" plus that key, the same way role() builds
// ids. A member made with "guest" therefore holds "r-guest", the id that role("guest") carries, so
// members and roles match up without a lookup table.
HubMember member(const QString &id, const QString &role, bool isSelf = false)
{
    HubMember m;
    m.id = id;
    m.name = u"Name of "_s + id;
    m.role = role;
    m.roleId = u"r-"_s + role;
    m.isSelf = isSelf;
    return m;
}

// The owner count reaches the rules through memberCount. It stays unset unless the caller passes a
// number, as gatesFor() does for the owner role.
HubRole role(const QString &key, std::optional<qint64> count = std::nullopt)
{
    HubRole r;
    r.id = u"r-"_s + key;
    r.key = key;
    // The display name is the key with a capital, so "sitter" becomes "Sitter". The key must not
    // be empty, because at(0) needs a first character.
    r.name = key.at(0).toUpper() + key.mid(1);
    r.memberCount = count;
    return r;
}

// The viewer: "owner" (holds everything), "inviter" (a member with "member.invite"), "manager"
// (a member with "role.manage"), "guest" (nothing). The home: another owner ("o"), a member
// ("m"), and the viewer's own member ("me"); the hub reports `owners` owners.
HubGateInputs gatesFor(const QString &viewer, qint64 owners)
{
    HubGateInputs g;
    // The inviter and the manager both have the plain member role and differ in their permissions
    // alone. A viewer name that matches no case also ends up as a member, with an empty permission
    // list from the last branch below.
    const QString ownRole = viewer == u"owner" ? u"owner"_s : viewer == u"guest" ? u"guest"_s : u"member"_s;
    // The order matters: noOwnMemberNoRemoval() drops the viewer's own member with removeLast().
    // The list does not change with `owners`: an owner viewer gets two owner rows, "o" and "me",
    // even when the reported count is 1, so any difference between 1 and 2 owners in the tables
    // comes from the count.
    g.members = {member(u"o"_s, u"owner"_s), member(u"m"_s, u"member"_s), member(u"me"_s, ownRole, true)};
    HubAccess access;
    if (viewer == u"owner")
        access.permissions = QStringList{u"member.invite"_s, u"member.remove"_s, u"role.manage"_s};
    else if (viewer == u"inviter")
        access.permissions = QStringList{u"member.invite"_s};
    else if (viewer == u"manager")
        access.permissions = QStringList{u"role.manage"_s};
    else
        access.permissions = QStringList();
    // The count sits on the owner role; the other two roles leave theirs unset.
    access.roles = QList<HubRole>{role(u"owner"_s, owners), role(u"member"_s), role(u"guest"_s)};
    g.access = access;
    return g;
}

// Returns a copy of the member with this id. An id that is not in the list gives a default member
// instead of a failure, so a mistyped row name in a table shows up as wrong controls.
HubMember rowOf(const HubGateInputs &g, const QString &row)
{
    for (const HubMember &m : g.members) {
        if (m.id == row)
            return m;
    }
    return {};
}

// The failure functions take an exception_ptr, as a catch block would hold it. make_exception_ptr
// builds one without a throw in the test.
std::exception_ptr refusal(int status, const QString &body)
{
    return std::make_exception_ptr(HubAPIClient::ClientError::badStatus(status, body));
}

// A failure with no hub answer behind it: there is no status and no body to read a refusal code
// from.
std::exception_ptr transportFailure()
{
    return std::make_exception_ptr(HubTransportError(HubTransportError::Kind::TimedOut, QNetworkReply::TimeoutError, QString()));
}

} // namespace

// Plain values go into the free functions of hubmembers, and their results are compared with the
// expected ones. Qt Test pairs a slot with the slot of the same name plus "_data" and runs it once
// for every row added there, so a QFETCH name and type must match its addColumn.
class TestHubMembersRules : public QObject
{
    Q_OBJECT
private slots:
    // Expected controls: "S" sign-in code, "R" Remove, "M" role menu.
    void rowControls_data()
    {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QString>("row");
        QTest::addColumn<qint64>("owners");
        QTest::addColumn<bool>("codes");
        QTest::addColumn<QString>("controls");
        // Four viewers, three rows and two owner counts make 24 entries. An owner's row loses R
        // and M when the count is 1: the owner viewer sees "S" on "o" with one owner and "SRM"
        // with two. The viewer's own row keeps S for all four viewers, even the guest without
        // permissions.
        const struct
        {
            const char *viewer, *row;
            qint64 owners;
            const char *controls;
        } rows[] = {
            {"owner", "o", 1, "S"},     {"owner", "o", 2, "SRM"},  {"owner", "m", 1, "SRM"},
            {"owner", "m", 2, "SRM"},   {"owner", "me", 1, "S"},   {"owner", "me", 2, "SRM"},
            {"inviter", "o", 1, ""},    {"inviter", "o", 2, ""},   {"inviter", "m", 1, "S"},
            {"inviter", "m", 2, "S"},   {"inviter", "me", 1, "S"}, {"inviter", "me", 2, "S"},
            {"manager", "o", 1, ""},    {"manager", "o", 2, ""},   {"manager", "m", 1, "M"},
            {"manager", "m", 2, "M"},   {"manager", "me", 1, "SM"}, {"manager", "me", 2, "SM"},
            {"guest", "o", 1, ""},      {"guest", "o", 2, ""},     {"guest", "m", 1, ""},
            {"guest", "m", 2, ""},      {"guest", "me", 1, "S"},   {"guest", "me", 2, "S"},
        };
        for (const auto &r : rows) {
            // Every entry runs twice, giving 48 rows. With codes off just the S goes: "SRM"
            // becomes "RM", "S" becomes an empty string, and the R and M parts must stay as they
            // were.
            for (const bool codes : {true, false}) {
                QString controls = QString::fromLatin1(r.controls);
                if (!codes)
                    controls.remove(u'S');
                // The tag spells out all four inputs, so no two rows share a name and a failing
                // one can be found in the table.
                QTest::addRow("%s sees %s, %lld owner(s), codes %s", r.viewer, r.row, r.owners, codes ? "on" : "off")
                    << QString::fromLatin1(r.viewer) << QString::fromLatin1(r.row) << r.owners << codes << controls;
            }
        }
    }
    void rowControls()
    {
        QFETCH(QString, viewer);
        QFETCH(QString, row);
        QFETCH(qint64, owners);
        QFETCH(bool, codes);
        QFETCH(QString, controls);
        // The snapshot pairs the gates with whether the hub offers sign-in codes. The sign-in rule
        // takes the whole snapshot while the other two take the gates alone.
        const HubMembersSnapshot s{gatesFor(viewer, owners), codes};
        const HubMember m = rowOf(s.gates, row);
        // Letters are appended in the order S, R, M. The table has to write them in that order
        // too, since the two strings are compared as a whole.
        QString got;
        if (hubmembers::canGiveSignInCode(s, m))
            got += u'S';
        if (hubmembers::canRemoveMember(s.gates, m))
            got += u'R';
        if (hubmembers::roleControl(s.gates, m) == hubmembers::RoleControl::Menu)
            got += u'M';
        QCOMPARE(got, controls);
    }

    // Without this computer's own member in the list, nobody may be removed; without a pairing
    // capability nobody gets a sign-in code.
    void noOwnMemberNoRemoval()
    {
        // Two owners and an owner viewer: rowControls() expects "SRM" for row "m" here, so the
        // missing own member is what takes Remove away.
        HubGateInputs g = gatesFor(u"owner"_s, 2);
        g.members.removeLast();
        QVERIFY(!hubmembers::canRemoveMember(g, rowOf(g, u"m"_s)));
        // `g` no longer holds "me", so the row comes from fresh gates. It is the row that gets a
        // code for every viewer while codes are on, which makes it the strongest case for the
        // capability being off.
        QVERIFY(!hubmembers::canGiveSignInCode({g, false}, rowOf(gatesFor(u"owner"_s, 2), u"me"_s)));
    }

    // The role control by the number of roles this viewer may hand out.
    void roleControlByRoleCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<int>("invite"); // InviteRoleControl
        // The limits lie between neighbouring rows: a member's role menu appears from two roles
        // up, while the invite control goes from nothing to pills at two and from pills to a menu
        // between four and five.
        QTest::addRow("none") << 0 << false << int(hubmembers::InviteRoleControl::None);
        QTest::addRow("one") << 1 << false << int(hubmembers::InviteRoleControl::None);
        QTest::addRow("two") << 2 << true << int(hubmembers::InviteRoleControl::Pills);
        QTest::addRow("four") << 4 << true << int(hubmembers::InviteRoleControl::Pills);
        QTest::addRow("five") << 5 << true << int(hubmembers::InviteRoleControl::Menu);
        QTest::addRow("seven") << 7 << true << int(hubmembers::InviteRoleControl::Menu);
    }
    void roleControlByRoleCount()
    {
        QFETCH(int, count);
        QFETCH(bool, menu);
        QFETCH(int, invite);
        // The manager may change row "m" but is not an owner. The generated keys "role0", "role1"
        // and so on avoid the owner's key, so that every role stays one the manager may hand out
        // and `count` is the number the rule sees.
        HubGateInputs g = gatesFor(u"manager"_s, 1);
        QList<HubRole> roles;
        for (int i = 0; i < count; ++i)
            roles.append(role(u"role"_s + QString::number(i)));
        g.access->roles = roles;
        QCOMPARE(hubmembers::roleControl(g, rowOf(g, u"m"_s)) == hubmembers::RoleControl::Menu, menu);
        // This rule takes the number directly, so the gates built above have no part in it.
        QCOMPARE(int(hubmembers::inviteRoleControl(count)), invite);
    }

    void inviteRole_data()
    {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QStringList>("roleKeys");
        QTest::addColumn<QString>("picked"); // "-" for no pick yet
        QTest::addColumn<QString>("inEffect"); // "-" for none: the body is {}
        QTest::addColumn<QString>("menuLabel");
        QTest::addRow("the pick") << u"owner"_s << QStringList{u"owner"_s, u"member"_s} << u"r-owner"_s << u"r-owner"_s << u"as Owner"_s;
        // The member role wins over list order: guest stands before it here and is not chosen.
        QTest::addRow("member by default") << u"owner"_s << QStringList{u"owner"_s, u"guest"_s, u"member"_s} << u"-"_s
                                           << u"r-member"_s << u"as Member"_s;
        // A manager cannot hand out the owner role, so it is skipped, and without a member role
        // the first one left, guest, is used.
        QTest::addRow("first other role") << u"manager"_s << QStringList{u"owner"_s, u"guest"_s, u"sitter"_s} << u"-"_s
                                          << u"r-guest"_s << u"as Guest"_s;
        // Taking the owner role away from a manager leaves nothing to offer: no role is in effect
        // and the label falls back to a general word.
        QTest::addRow("no role") << u"manager"_s << QStringList{u"owner"_s} << u"-"_s << u"-"_s << u"as Role"_s;
        // A pick is kept even when its role has gone from the list. The label cannot find a name
        // for it and falls back in the same way.
        QTest::addRow("a pick no longer offered") << u"manager"_s << QStringList{u"member"_s} << u"r-gone"_s << u"r-gone"_s
                                                  << u"as Role"_s;
    }
    void inviteRole()
    {
        QFETCH(QString, viewer);
        QFETCH(QStringList, roleKeys);
        QFETCH(QString, picked);
        QFETCH(QString, inEffect);
        QFETCH(QString, menuLabel);
        HubGateInputs g = gatesFor(viewer, 1);
        QList<HubRole> roles;
        for (const QString &key : roleKeys)
            roles.append(role(key));
        g.access->roles = roles;
        // Turns the table's "-" into a missing pick; value_or() below turns a missing result back
        // into "-", so both directions share one marker.
        const auto pick = picked == u"-" ? std::nullopt : std::optional<QString>(picked);
        const auto got = hubmembers::inviteRoleInEffect(pick, g);
        QCOMPARE(got.value_or(u"-"_s), inEffect);
        // The label gets the roles this viewer may hand out, not all of the home's roles.
        QCOMPARE(hubmembers::inviteRoleMenuLabel(got.value_or(QString()), hubgates::assignableRoles(g)), menuLabel);
    }

    void signInMemberID()
    {
        QCOMPARE(hubmembers::signInMemberID(member(u"me"_s, u"guest"_s, true)), u"me"_s);
        // Another person is addressed by their own id; the "me" form is for this computer's
        // member.
        QCOMPARE(hubmembers::signInMemberID(member(u"m-anna"_s, u"member"_s)), u"m-anna"_s);
    }

    void chooseRole_data()
    {
        QTest::addColumn<QString>("memberRole");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("destructive");
        QTest::addRow("the same role") << u"member"_s << u"member"_s << int(hubmembers::RoleChoice::Nothing) << QString()
                                       << QString() << false;
        QTest::addRow("a plain change") << u"member"_s << u"guest"_s << int(hubmembers::RoleChoice::ChangeNow) << QString()
                                        << QString() << false;
        // Moving the owner role asks first in both directions, but just taking it away counts as
        // destructive. The titles read "Name of x" because member() builds the name from the id.
        QTest::addRow("the owner role given") << u"member"_s << u"owner"_s << int(hubmembers::RoleChoice::AskFirst)
                                              << u"Make Name of x an owner of this home?"_s << u"Make Owner"_s << false;
        QTest::addRow("the owner role taken") << u"owner"_s << u"guest"_s << int(hubmembers::RoleChoice::AskFirst)
                                              << u"Take the owner's role from Name of x?"_s << u"Change to Guest"_s << true;
    }
    void chooseRole()
    {
        QFETCH(QString, memberRole);
        QFETCH(QString, picked);
        QFETCH(int, choice);
        QFETCH(QString, title);
        QFETCH(QString, action);
        QFETCH(bool, destructive);
        const HubMember m = member(u"x"_s, memberRole);
        const HubRole r = role(picked);
        // The enum is compared as an int because the column is declared as int.
        QCOMPARE(int(hubmembers::chooseRole(r, m)), choice);
        // Title, action and destructive are placeholders in the rows that do not ask, so they must
        // not be compared there.
        if (choice != int(hubmembers::RoleChoice::AskFirst))
            return;
        const HubOwnerChange change = hubmembers::ownerChange(r, m);
        // The identity joins member id and role id with a dash: "x" and "r-guest" give
        // "x-r-guest".
        QCOMPARE(change.identity(), u"x-r-"_s + picked);
        QCOMPARE(hubmembers::ownerChangeTitle(change), title);
        QCOMPARE(hubmembers::ownerChangeAction(change), action);
        QCOMPARE(hubmembers::ownerChangeIsDestructive(change), destructive);
        // The second text names Guest outright, which fits because the one row that takes the
        // owner role picks guest. Another such row with a different role needs this text derived
        // from `picked`.
        QVERIFY(hubmembers::ownerChangeMessage(change).startsWith(
            change.isGranting ? u"An owner can do everything"_s : u"Name of x keeps access to the home as Guest, "_s));
    }

    void removalFailure_data()
    {
        QTest::addColumn<int>("status"); // 0: a transport failure
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sentence");
        QTest::addRow("403 not_owner") << 403 << u"{\"error\":\"not_owner\"}"_s
                                       << u"Only an owner can remove another owner. Ask somebody who already has that role."_s;
        QTest::addRow("403 otherwise") << 403 << u"{\"error\":\"forbidden\",\"permission\":\"member.remove\"}"_s
                                       << u"This home doesn't let your role remove members."_s;
        QTest::addRow("409 last owner") << 409 << u"{\"error\":\"cannot_remove_owner\"}"_s
                                        << u"Anna is the only owner this home has, and a home always keeps one. Make somebody else an owner first."_s;
        // A 409 with no code to read still counts as the last-owner refusal. The row below shows
        // the exception: a body naming cannot_remove_self gets the general sentence, with status
        // and body quoted.
        QTest::addRow("409 without a body") << 409 << QString()
                                            << u"Anna is the only owner this home has, and a home always keeps one. Make somebody else an owner first."_s;
        QTest::addRow("409 oneself") << 409 << u"{\"error\":\"cannot_remove_self\"}"_s
                                     << u"Corvel couldn't remove Anna: The hub answered 409. {\"error\":\"cannot_remove_self\"}"_s;
        QTest::addRow("404") << 404 << u"{}"_s << u"Anna isn't in this home any more."_s;
        QTest::addRow("500") << 500 << u"boom"_s << u"Corvel couldn't remove Anna: The hub answered 500. boom"_s;
        // The expected text is just the beginning here, since the rest describes the transport
        // error.
        QTest::addRow("transport") << 0 << QString() << u"Corvel couldn't remove Anna: "_s;
    }
    void removalFailure()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, sentence);
        const auto error = status ? refusal(status, body) : transportFailure();
        const QString got = hubmembers::memberRemovalFailureMessage(error, u"Anna"_s);
        // A hub refusal has one exact sentence. For a transport failure the test checks the
        // beginning and that some reason follows it, without fixing its wording.
        if (status)
            QCOMPARE(got, sentence);
        else
            QVERIFY2(got.startsWith(sentence) && got.size() > sentence.size(), qPrintable(got));
    }

    void roleChangeFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sentence");
        const QString onlyOwner =
            u"Anna is the only owner this home has, and a home always keeps one. Make somebody else an owner first."_s;
        QTest::addRow("not_owner") << 403 << u"{\"error\":\"not_owner\"}"_s
                                   << u"Only an owner can hand out the owner's role or take it back. Ask somebody who already has it."_s;
        QTest::addRow("cannot_change_owner") << 409 << u"{\"error\":\"cannot_change_owner\"}"_s << onlyOwner;
        // The body is bare text and the status is not 409, so the code must be recognised in the
        // body whatever the status and without JSON around it.
        QTest::addRow("cannot_remove_owner, any status") << 400 << u"cannot_remove_owner"_s << onlyOwner;
        QTest::addRow("an unknown code") << 500 << u"{\"error\":\"internal\"}"_s
                                         << u"Corvel couldn't change Anna's role. The hub answered 500. {\"error\":\"internal\"}"_s;
    }
    void roleChangeFailure()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, sentence);
        HubMember anna = member(u"m-anna"_s, u"member"_s);
        // The sentences use the display name, which member() would have set to "Name of m-anna".
        anna.name = u"Anna"_s;
        QCOMPARE(hubmembers::roleChangeFailure(refusal(status, body), anna), sentence);
        // A transport failure has no refusal sentence, so this function gives nothing;
        // roleChangeFailure() must still produce one with the general opening, as the next check
        // shows.
        QVERIFY(!hubmembers::roleChangeFailureMessage(transportFailure(), anna));
        QVERIFY(hubmembers::roleChangeFailure(transportFailure(), anna).startsWith(u"Corvel couldn't change Anna's role. "_s));
    }

    void macNameFailure()
    {
        // A 404 is read as a hub that does not know the rename request. Any other status, such as
        // the 400 below, is quoted with its body.
        QCOMPARE(hubmembers::macNameFailureMessage(refusal(404, u"{}"_s)),
                 u"This hub is running a build from before this name could be changed. Updating the hub adds it."_s);
        QCOMPARE(hubmembers::macNameFailureMessage(refusal(400, u"bad name"_s)),
                 u"Corvel couldn't change this computer's name. The hub answered 400. bad name"_s);
    }

    void codeTexts()
    {
        HubInvite code;
        code.code = u"483920"_s;
        // Neither name is set yet, so this first group covers the wordings that must read well
        // without a person or a role; the same invite is then filled in and checked again.
        QCOMPARE(hubmembers::signInCodeLabel(code), u"Sign-in code:"_s);
        QVERIFY(hubmembers::signInCodeExplanation(code).startsWith(
            u"Entered in vantory on the new device, it signs that person back in as themselves — "_s));
        QCOMPARE(hubmembers::inviteValidity(code), u"valid 15 minutes"_s);
        code.memberName = u"Anna"_s;
        code.roleName = u"Guest"_s;
        QCOMPARE(hubmembers::signInCodeLabel(code), u"Sign-in code for Anna:"_s);
        QCOMPARE(hubmembers::signInCodeExplanation(code),
                 u"Anna enters it in vantory on the new device and comes back as themselves — their automations, their "
                 u"history and their favorites come with them. Works once."_s);
        QCOMPARE(hubmembers::inviteValidity(code), u"joins as Guest · valid 15 minutes"_s);
        // This sentence has the typographic apostrophe U+2019, unlike the removal and role
        // sentences with their plain one. The comparison is exact, so the two must not be mixed
        // up.
        QCOMPARE(hubmembers::inviteFailureMessage(refusal(500, u"x"_s)),
                 u"Corvel couldn\u2019t create an invite code. The hub answered 500. x"_s);
    }

    void removalTexts()
    {
        HubMember anna = member(u"m-anna"_s, u"member"_s);
        anna.name = u"Anna"_s;
        QCOMPARE(hubmembers::memberRemovalTitle(anna), u"Remove Anna from this home?"_s);
        QCOMPARE(hubmembers::memberRemovalMessage(anna),
                 u"Anna loses access to this home straight away, on every device they signed in with. You can invite "
                 u"them back with a new code."_s);
    }
};

// Runs on a core application without a GUI, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestHubMembersRules)
#include "tst_hubmembersrules.moc"
