// Pairing against the simulator over real HTTP: the hub's 8-digit code, a claim sent again, the
// role a pairing makes, invitation and sign-in codes, and the lock after too many wrong codes,
// which lifts on the simulator's clock.
#include "simfixture.h"
#include "simhttp.h"

#include <QRegularExpression>

#include <QUuid>

using namespace simhttp;

namespace {

QJsonObject pairBody(const QString &code, const QString &claimId = QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    return QJsonObject{{u"code"_s, code}, {u"memberName"_s, u"Study"_s}, {u"deviceName"_s, u"study-pc"_s}, {u"claimId"_s, claimId}};
}

Reply pair(HubSim &sim, const QJsonObject &body)
{
    return call(sim, "POST", u"api/v1/pair"_s, QString(), body);
}

} // namespace

class TestHubSimPairing : public QObject
{
    Q_OBJECT
private slots:
    void sameClaimGetsTheSameMember()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const QJsonObject body = pairBody(sim.pairingCode());
        const Reply first = pair(sim, body);
        QCOMPARE(first.status, 200);
        const Reply again = pair(sim, body);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.json().value(u"token"_s), first.json().value(u"token"_s));
        QCOMPARE(again.json().value(u"member"_s).toObject().value(u"id"_s), first.json().value(u"member"_s).toObject().value(u"id"_s));
        QCOMPARE(first.json().value(u"member"_s).toObject().value(u"role"_s).toString(), u"owner"_s);
        // Another claim is another member.
        const Reply other = pair(sim, pairBody(sim.pairingCode()));
        QVERIFY(other.json().value(u"token"_s) != first.json().value(u"token"_s));
        QCOMPARE(call(sim, "GET", u"api/v1/members"_s).array().size(), 6);
    }

    // The hub's pairing code has eight digits, as the claim page asks for.
    void thePairingCodeHasEightDigits()
    {
        HubSim sim;
        QVERIFY(QRegularExpression(u"^[0-9]{8}$"_s).match(sim.pairingCode()).hasMatch());
    }

    void pairingMakesTheChosenRole_data()
    {
        QTest::addColumn<QString>("pairAs"); // empty: not chosen
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("inviteStatus"); // what the new member meets inviting someone
        QTest::addRow("owner by default") << QString() << u"owner"_s << 201;
        QTest::addRow("admin by key") << u"admin"_s << u"admin"_s << 201;
        QTest::addRow("member by key") << u"member"_s << u"member"_s << 403;
        QTest::addRow("guest by id") << u"r-guest"_s << u"guest"_s << 403;
        QTest::addRow("custom role") << u"pet-sitter"_s << u"pet-sitter"_s << 403;
    }
    // The pairing code makes a member of the chosen role, whose token the hub then treats as
    // that role: role gates can be tried by hand.
    void pairingMakesTheChosenRole()
    {
        QFETCH(QString, pairAs);
        QFETCH(QString, role);
        QFETCH(int, inviteStatus);
        HubSim sim;
        if (!pairAs.isEmpty())
            QVERIFY(SimFixture::setPairingRole(sim, pairAs));
        QVERIFY(sim.start());
        const Reply joined = pair(sim, pairBody(sim.pairingCode()));
        QCOMPARE(joined.status, 200);
        QCOMPARE(joined.json().value(u"member"_s).toObject().value(u"role"_s).toString(), role);
        const QString token = joined.json().value(u"token"_s).toString();
        QCOMPARE(post(sim, u"api/v1/invites"_s, {}, token).status, inviteStatus);
        StreamClient stream(sim, token, {});
        QTRY_COMPARE(stream.ofType(u"access"_s).size(), 1);
        QCOMPARE(stream.ofType(u"access"_s).first().value(u"role"_s).toObject().value(u"key"_s).toString(), role);
    }

    void unknownPairingRoleIsRefused()
    {
        HubSim sim;
        QVERIFY(!SimFixture::setPairingRole(sim, u"butler"_s));
        QVERIFY(SimFixture::addInvitation(sim, u"butler"_s).isEmpty());
    }

    // An invitation made before the hub starts (as `--invite` makes it) pairs as its role, once.
    void anInvitationMadeAtStartPairsAsItsRole()
    {
        HubSim sim;
        QString roleName;
        const QString code = SimFixture::addInvitation(sim, u"member"_s, &roleName);
        QCOMPARE(roleName, u"Member"_s);
        QVERIFY(QRegularExpression(u"^[A-Z2-9]{4}-[A-Z2-9]{4}$"_s).match(code).hasMatch());
        QVERIFY(sim.start());
        const Reply joined = pair(sim, pairBody(code));
        QCOMPARE(joined.status, 200);
        QCOMPARE(joined.json().value(u"member"_s).toObject().value(u"role"_s).toString(), u"member"_s);
        QCOMPARE(pair(sim, pairBody(code)).status, 401);
    }

    void invitationsPairAsTheirRole()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const QString code = post(sim, u"api/v1/invites"_s, {{u"roleId"_s, u"r-guest"_s}}).json().value(u"code"_s).toString();
        QVERIFY(!code.isEmpty());
        const Reply joined = pair(sim, pairBody(code.toLower()));
        QCOMPARE(joined.status, 200);
        const QJsonObject member = joined.json().value(u"member"_s).toObject();
        QCOMPARE(member.value(u"role"_s).toString(), u"guest"_s);
        QCOMPARE(member.value(u"roleName"_s).toString(), u"Guest"_s);
        // The guest's token reads but does not change, and the code worked once.
        const QString token = joined.json().value(u"token"_s).toString();
        QCOMPARE(call(sim, "GET", u"api/v1/devices"_s, token).status, 200);
        QCOMPARE(call(sim, "PATCH", u"api/v1/devices/d-lamp"_s, token, QJsonObject{{u"name"_s, u"x"_s}}).status, 403);
        QCOMPARE(pair(sim, pairBody(code)).status, 401);
    }

    void signInCodesComeBackAsTheMember()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const QString code = post(sim, u"api/v1/invites"_s, {{u"memberId"_s, u"m-anna"_s}}).json().value(u"code"_s).toString();
        const Reply back = pair(sim, pairBody(code));
        QCOMPARE(back.status, 200);
        QCOMPARE(back.json().value(u"member"_s).toObject().value(u"id"_s).toString(), u"m-anna"_s);
        QCOMPARE(back.json().value(u"member"_s).toObject().value(u"name"_s).toString(), u"Anna"_s);
        QCOMPARE(call(sim, "GET", u"api/v1/members"_s).array().size(), 4);
        const QJsonArray activity = call(sim, "GET", u"api/v1/activity?limit=1"_s).array();
        QCOMPARE(activity.at(0).toObject().value(u"kind"_s).toString(), u"member.signed-in"_s);
    }

    // "me" names the caller's own member, and needs no permission; a hub from before sign-in
    // codes answers an ordinary invite (no member) to the same request.
    void signInCodesForTheCallerAndOnOldHubs()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const QJsonObject mine = call(sim, "POST", u"api/v1/invites"_s, kAdmin, QJsonObject{{u"memberId"_s, u"me"_s}}).json();
        QCOMPARE(mine.value(u"memberId"_s).toString(), u"m-chris"_s);
        QCOMPARE(mine.value(u"memberName"_s).toString(), u"Chris"_s);
        // A guest may have a code for itself, not for anybody else.
        const QJsonObject me{{u"memberId"_s, u"me"_s}};
        QCOMPARE(call(sim, "POST", u"api/v1/invites"_s, kGuest, me).json().value(u"memberId"_s).toString(), u"m-ben"_s);
        QCOMPARE(call(sim, "POST", u"api/v1/invites"_s, kGuest, QJsonObject{{u"memberId"_s, u"m-anna"_s}}).status, 403);
        SimFixture::oldHub(sim);
        const QJsonObject old = post(sim, u"api/v1/invites"_s, {{u"memberId"_s, u"m-anna"_s}}).json();
        QVERIFY(!old.value(u"code"_s).toString().isEmpty());
        QVERIFY(!old.contains(u"memberId"_s));
        QCOMPARE(old.value(u"roleName"_s).toString(), u"Member"_s);
    }

    void wrongCodesLockPairingForAWhile()
    {
        HubSim sim;
        QVERIFY(sim.start());
        for (int i = 0; i < 5; ++i)
            QCOMPARE(pair(sim, pairBody(u"000000"_s)).status, 401);
        // Locked: even the right code is refused, with how long to wait.
        Reply locked = pair(sim, pairBody(sim.pairingCode()));
        QCOMPARE(locked.status, 429);
        QCOMPARE(locked.headers.value("retry-after"), QByteArray("300"));
        sim.clock().advance(200 * 1000);
        locked = pair(sim, pairBody(u"000000"_s));
        QCOMPARE(locked.status, 429);
        QCOMPARE(locked.headers.value("retry-after"), QByteArray("100"));
        sim.clock().advance(100 * 1000);
        QCOMPARE(pair(sim, pairBody(sim.pairingCode())).status, 200);
        // A success starts the count again.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(pair(sim, pairBody(u"000000"_s)).status, 401);
        QCOMPARE(pair(sim, pairBody(sim.pairingCode())).status, 200);
        QCOMPARE(pair(sim, pairBody(u"000000"_s)).status, 401);
    }

    void roleKeysStayTaken()
    {
        HubSim sim;
        QVERIFY(sim.start());
        QCOMPARE(call(sim, "PATCH", u"api/v1/roles/r-sitter"_s, kOwner, QJsonObject{{u"name"_s, u"Nanny"_s}}).status, 200);
        const Reply taken = post(sim, u"api/v1/roles"_s, {{u"name"_s, u"Pet sitter"_s}, {u"permissions"_s, QJsonArray()}});
        QCOMPARE(taken.status, 409);
        QCOMPARE(taken.error(), u"role_key_reserved"_s);
        QCOMPARE(post(sim, u"api/v1/roles"_s, {{u"name"_s, u"Cleaner"_s}, {u"permissions"_s, QJsonArray()}}).status, 201);
    }
};

QTEST_GUILESS_MAIN(TestHubSimPairing)
#include "tst_hubsim_pairing.moc"
