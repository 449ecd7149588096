/*
 * Checks the records for homes, members, roles, permissions, access, invites and pairing: which
 * fields they insist on, what they report when an optional one is absent, and how they compare.
 * Rows from decode_data() run through decode() and the shared checks table, and cover both
 * accepted JSON and the path named on refusal. The other slots decode small texts and call the
 * reading methods, where absent fields turn into plain fallbacks. One slot works at compile time
 * and guards the pairing answer against being printable.
 */
#include "records/people.h"

#include "recordcheck.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The lower-case keys members and permissions stand for lists, while the others name a single
// record. Since the table is const, one row cannot change how the next is decoded.
class TestPeopleRecords : public QObject
{
    Q_OBJECT

    const QHash<QString, DecodeCheck> checks{
        {u"HubHome"_s, checkDecode<HubHome>},
        {u"HubMember"_s, checkDecode<HubMember>},
        {u"members"_s, checkDecode<QList<HubMember>>},
        {u"HubRole"_s, checkDecode<HubRole>},
        {u"HubPermission"_s, checkDecode<HubPermission>},
        {u"permissions"_s, checkDecode<QList<HubPermission>>},
        {u"HubAccess"_s, checkDecode<HubAccess>},
        {u"HubInvite"_s, checkDecode<HubInvite>},
        {u"HubPairResponse"_s, checkDecode<HubPairResponse>},
    };

private slots:
    // Where the fourth value is filled in, it shows what is left after decoding: unknown keys and
    // nulls are gone, as the home rows show.
    void decode_data()
    {
        addDecodeColumns();

        // The unknown key x does not make the decode fail, but it is not carried into the result
        // either.
        QTest::newRow("home with id") << u"HubHome"_s << QByteArray(R"({"id":"h1","name":"Home","x":1})") << QString()
                                      << QByteArray(R"({"id":"h1","name":"Home"})");
        // A null id is dropped and not written back as null, so the result holds the name alone.
        QTest::newRow("home without id") << u"HubHome"_s << QByteArray(R"({"name":"Home","id":null})") << QString()
                                         << QByteArray(R"({"name":"Home"})");
        QTest::newRow("home without name") << u"HubHome"_s << QByteArray(R"({"id":"h1"})") << u"HubHome.name"_s << QByteArray();

        // Only id, name and role are sent here. The newer fields must stay optional, or members
        // from such a hub would no longer decode.
        QTest::newRow("member of an older hub")
            << u"HubMember"_s << QByteArray(R"({"id":"m1","name":"Ada","role":"owner"})") << QString()
            << QByteArray(R"({"id":"m1","name":"Ada","role":"owner"})");
        QTest::newRow("member in full")
            << u"HubMember"_s
            << QByteArray(R"({"id":"m1","name":"Ada","role":"owner","isSelf":true,"roleId":"r1","roleKey":"owner","roleName":"Owner"})")
            << QString() << QByteArray();
        QTest::newRow("member role missing") << u"HubMember"_s << QByteArray(R"({"id":"m1","name":"Ada"})") << u"HubMember.role"_s
                                             << QByteArray();
        // For a required field null is no better than absence, and both are reported under the
        // same path. Compare the null id of a home, which is accepted.
        QTest::newRow("member role null") << u"HubMember"_s << QByteArray(R"({"id":"m1","name":"Ada","role":null})")
                                          << u"HubMember.role"_s << QByteArray();
        // The text yes is not turned into a boolean, even though isSelf may be left out
        // altogether.
        QTest::newRow("member isSelf as text") << u"HubMember"_s
                                               << QByteArray(R"({"id":"m1","name":"Ada","role":"owner","isSelf":"yes"})")
                                               << u"HubMember.isSelf"_s << QByteArray();
        QTest::newRow("one bad member fails the list")
            << u"members"_s << QByteArray(R"([{"id":"m1","name":"Ada","role":"owner"},{"id":"m2","name":"Bo"}])")
            << u"answer[1].role"_s << QByteArray();

        QTest::newRow("role with nulls") << u"HubRole"_s
                                         << QByteArray(R"({"id":"r1","key":"member","name":"Member","builtin":null})")
                                         << QString() << QByteArray(R"({"id":"r1","key":"member","name":"Member"})");
        QTest::newRow("role in full")
            << u"HubRole"_s
            << QByteArray(R"({"id":"r1","key":"owner","name":"Owner","builtin":true,"permissions":["hub.ai","role.manage"],"memberCount":2,"sortOrder":0})")
            << QString() << QByteArray();
        // A count has to be a whole number; 1.5 is refused and not rounded.
        QTest::newRow("role with a fractional count")
            << u"HubRole"_s << QByteArray(R"({"id":"r1","key":"k","name":"n","memberCount":1.5})") << u"HubRole.memberCount"_s
            << QByteArray();
        // The path points at the element, not just the list: a is index 0, so the number 3 is
        // reported at index 1.
        QTest::newRow("role with a number among permissions")
            << u"HubRole"_s << QByteArray(R"({"id":"r1","key":"k","name":"n","permissions":["a",3]})")
            << u"HubRole.permissions[1]"_s << QByteArray();

        QTest::newRow("permission catalogue")
            << u"permissions"_s
            << QByteArray(R"([{"key":"hub.ai","group":"Hub","title":"AI","summary":"Use the AI."}])") << QString() << QByteArray();
        QTest::newRow("permission without summary")
            << u"HubPermission"_s << QByteArray(R"({"key":"hub.ai","group":"Hub","title":"AI"})") << u"HubPermission.summary"_s
            << QByteArray();

        // Each field of the access record is optional, so an empty object decodes and comes back
        // as an empty object without invented lists.
        QTest::newRow("empty access") << u"HubAccess"_s << QByteArray("{}") << QString() << QByteArray("{}");
        QTest::newRow("access in full")
            << u"HubAccess"_s
            << QByteArray(R"({"role":{"id":"r1","key":"owner","name":"Owner"},"permissions":["hub.ai"],"roles":[{"id":"r1","key":"owner","name":"Owner"},{"id":"r2","key":"guest","name":"Guest"}]})")
            << QString() << QByteArray();
        // Although roles itself is optional, an entry inside it still has to be a complete role.
        // Index and field are both part of the path.
        QTest::newRow("access with a broken role")
            << u"HubAccess"_s << QByteArray(R"({"roles":[{"id":"r1","key":"owner"}]})") << u"HubAccess.roles[0].name"_s
            << QByteArray();

        QTest::newRow("invite with only a code") << u"HubInvite"_s << QByteArray(R"({"code":"ABCD-1234"})") << QString()
                                                 << QByteArray(R"({"code":"ABCD-1234"})");
        // This form names the member it is for and has no roleId, so neither can be made a
        // required field; code is the one they share.
        QTest::newRow("sign-in code")
            << u"HubInvite"_s
            << QByteArray(R"({"code":"X","expiresAt":"2025-01-01T10:00:00Z","memberId":"m1","memberName":"Ada"})") << QString()
            << QByteArray();
        QTest::newRow("invite without code") << u"HubInvite"_s << QByteArray(R"({"roleId":"r1"})") << u"HubInvite.code"_s
                                             << QByteArray();

        QTest::newRow("pairing answer")
            << u"HubPairResponse"_s << QByteArray(R"({"token":"t0k","member":{"id":"m1","name":"Desk","role":"owner","isSelf":true}})")
            << QString() << QByteArray();
        // The member inside is held to the same rules as one decoded alone, so the missing role
        // fails the whole answer and no token is delivered without a usable member.
        QTest::newRow("pairing answer whose member lacks a role")
            << u"HubPairResponse"_s << QByteArray(R"({"token":"t0k","member":{"id":"m1","name":"Desk"}})")
            << u"HubPairResponse.member.role"_s << QByteArray();
        QTest::newRow("pairing answer without token")
            << u"HubPairResponse"_s << QByteArray(R"({"member":{"id":"m1","name":"Desk","role":"owner"}})")
            << u"HubPairResponse.token"_s << QByteArray();
    }

    void decode()
    {
        CORVEL_FETCH_AND_VERIFY_DECODE(checks);
    }

    // Reading methods hide absence behind a fallback, which lets callers skip the check for a
    // value. The fields themselves still know the difference.
    void readsOfAbsentFields()
    {
        const auto role = json::decode<HubRole>(R"({"id":"r1","key":"member","name":"Member"})");
        QCOMPARE(role.permissionKeys(), QStringList());
        QCOMPARE(role.holders(), 0);
        QVERIFY(!role.isBuiltin());

        const auto member = json::decode<HubMember>(R"({"id":"m1","name":"Ada","role":"owner"})");
        QVERIFY(!member.isSelfMember());
        // Without a roleName the text falls back to role, giving owner; the next case adds
        // roleName and gets Owner instead.
        QCOMPARE(member.roleText(), u"owner"_s);
        const auto named = json::decode<HubMember>(R"({"id":"m1","name":"Ada","role":"owner","roleName":"Owner"})");
        QCOMPARE(named.roleText(), u"Owner"_s);

        const auto access = json::decode<HubAccess>("{}");
        // An absent permission list can be told from an empty one through hasPermissionList(),
        // whereas holds() answers false without a list.
        QVERIFY(!access.hasPermissionList());
        QVERIFY(access.allRoles().isEmpty());
        QVERIFY(!access.holds(u"hub.ai"_s));
    }

    // isBuiltin() reads an absent flag as false, but equality and hash must keep absent and false
    // apart. Collapsing them would hide a change in what the hub sent.
    void optionalBooleansKeepThreeStates()
    {
        const auto absent = json::decode<HubRole>(R"({"id":"r","key":"k","name":"n"})");
        const auto no = json::decode<HubRole>(R"({"id":"r","key":"k","name":"n","builtin":false})");
        const auto yes = json::decode<HubRole>(R"({"id":"r","key":"k","name":"n","builtin":true})");
        QVERIFY(absent != no);
        QVERIFY(no != yes);
        QVERIFY(qHash(absent) != qHash(no));
    }

    // Each row is a member list as JSON. The answer depends on the first member with isSelf set to
    // true; absent and false both mean not self.
    void selfIsOwner_data()
    {
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<bool>("owner");
        QTest::newRow("no member is self") << QByteArray(R"([{"id":"1","name":"a","role":"owner"}])") << false;
        QTest::newRow("self is owner") << QByteArray(R"([{"id":"1","name":"a","role":"member"},{"id":"2","name":"b","role":"owner","isSelf":true}])")
                                       << true;
        // The first self has the role member and the second owner. Searching for a self who is an
        // owner would give true, while taking the first self gives false.
        QTest::newRow("first self decides")
            << QByteArray(R"([{"id":"1","name":"a","role":"member","isSelf":true},{"id":"2","name":"b","role":"owner","isSelf":true}])") << false;
        QTest::newRow("role compared exactly") << QByteArray(R"([{"id":"1","name":"a","role":"Owner","isSelf":true}])") << false;
        QTest::newRow("isSelf false") << QByteArray(R"([{"id":"1","name":"a","role":"owner","isSelf":false}])") << false;
    }

    void selfIsOwner()
    {
        QFETCH(QByteArray, members);
        QFETCH(bool, owner);
        // The leading :: is required, because this slot has the same name as the free function and
        // would otherwise hide it.
        QCOMPARE(::selfIsOwner(json::decode<QList<HubMember>>(members)), owner);
    }

    // Two permissions with the same key share an identity even when group, title and summary
    // differ, while equality still sees the difference.
    void identities()
    {
        const auto a = json::decode<HubPermission>(R"({"key":"hub.ai","group":"A","title":"t","summary":"s"})");
        const auto b = json::decode<HubPermission>(R"({"key":"hub.ai","group":"B","title":"u","summary":"v"})");
        QCOMPARE(a.identity(), b.identity());
        QVERIFY(a != b);

        const auto access = json::decode<HubAccess>(R"({"permissions":["hub.ai","Hub.WiFi"]})");
        QVERIFY(access.holds(u"hub.ai"_s));
        QVERIFY(!access.holds(u"hub.wifi"_s)); // keys are compared exactly
    }

    // A key outside the known set must neither fail the decode nor be replaced by a fallback, so
    // that the record can still show it.
    void unknownRoleKeysAreCarried()
    {
        const auto role = json::decode<HubRole>(R"({"id":"r9","key":"plumber","name":"Plumber"})");
        QCOMPARE(role.key, u"plumber"_s);
    }

    // The pairing answer is read from QML nowhere and has no debug output: a gadget would let
    // QML print the token with console.log.
    void pairingAnswerHasNoMetaObject()
    {
        // Both checks run in the compiler, so adding a gadget macro or a debug operator stops the
        // build, and the slot has nothing left to do at run time.
        static_assert(!QtPrivate::IsGadgetHelper<HubPairResponse>::IsRealGadget);
        static_assert(!QTypeTraits::has_ostream_operator_v<QDebug, HubPairResponse>);
    }
};

QTEST_GUILESS_MAIN(TestPeopleRecords)
#include "tst_records_people.moc"
