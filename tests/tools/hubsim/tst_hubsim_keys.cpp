// API key refusals by viewer over real HTTP: what a key may hold, who changes it (its maker only:
// anybody else gets "not_your_key") and who revokes it.
#include "simfixture.h"
#include "simhttp.h"

using namespace simhttp;

// Checks the simulator's API key rules by sending real HTTP requests and comparing the status,
// error code and named permission in the answers. Single requests are rows of one table, each
// naming who asks, what is sent and what must come back; checkRefusalRow() judges them. Rules that
// depend on a changed role, the clock or the number of keys have tests of their own. Each of those
// builds a HubSim, edits its state or fixture first, starts it and then talks to it only through
// requests, apart from moving the clock.
class TestHubSimKeys : public QObject
{
    Q_OBJECT
private slots:
    // Values stream in a fixed order: viewer, method, path, body, status, error code, and the
    // permission the answer names. Rows that expect success (200, 201 or 204) give no error and no
    // permission.
    void refusals_data()
    {
        // The columns must exist before the first row. QTest checks the type of each streamed
        // value against its column, and a bare literal would go in as a QString, so methods and
        // bodies are wrapped in QByteArray.
        addRefusalColumns();

        const QString keys = u"api/v1/api-keys"_s;
        // The owner asks here, so the refusal is about the permission itself and not the viewer:
        // 400 rather than 403.
        QTest::addRow("not grantable") << kOwner << QByteArray("POST") << keys
                                       << QByteArray(R"({"name":"x","control":false,"permissions":["member.remove"]})") << 400
                                       << u"not_grantable"_s << u"member.remove"_s;
        // This row and the next send the same permission and differ only in "control": false gives
        // 400, true gives 201.
        QTest::addRow("rules without control") << kOwner << QByteArray("POST") << keys
                                               << QByteArray(R"({"name":"x","control":false,"permissions":["automation.manage"]})")
                                               << 400 << u"needs_control"_s << QString();
        QTest::addRow("rules with control") << kOwner << QByteArray("POST") << keys
                                            << QByteArray(R"({"name":"x","control":true,"permissions":["automation.manage"]})") << 201
                                            << QString() << QString();
        QTest::addRow("admin grants what it holds") << kAdmin << QByteArray("POST") << keys
                                                    << QByteArray(R"({"name":"x","control":true,"permissions":["automation.manage"]})")
                                                    << 201 << QString() << QString();
        // The permission list is empty, so nothing in the body can be at fault: the 403 comes from
        // the member lacking "hub.apikeys".
        QTest::addRow("no key rights") << kMember << QByteArray("POST") << keys
                                       << QByteArray(R"({"name":"x","control":false,"permissions":[]})") << 403 << u"forbidden"_s
                                       << u"hub.apikeys"_s;
        QTest::addRow("admin renews another's key") << kAdmin << QByteArray("PATCH") << keys + u"/k-agent"_s
                                                    << QByteArray(R"({"expiresInDays":365})") << 403 << u"not_your_key"_s << QString();
        // A key works as its maker, so only its maker changes it: an owner neither.
        QTest::addRow("owner renews another's key") << kOwner << QByteArray("PATCH") << keys + u"/k-agent"_s
                                                    << QByteArray(R"({"expiresInDays":365})") << 403 << u"not_your_key"_s << QString();
        QTest::addRow("owner renames another's key") << kOwner << QByteArray("PATCH") << keys + u"/k-agent"_s
                                                     << QByteArray(R"({"name":"Mine now"})") << 403 << u"not_your_key"_s << QString();
        QTest::addRow("owner widens another's key") << kOwner << QByteArray("PATCH") << keys + u"/k-agent"_s
                                                    << QByteArray(R"({"control":true,"permissions":["automation.manage"]})") << 403
                                                    << u"not_your_key"_s << QString();
        QTest::addRow("admin renews the owner's key") << kAdmin << QByteArray("PATCH") << keys + u"/k-dash"_s
                                                      << QByteArray(R"({"expiresInDays":365})") << 403 << u"not_your_key"_s << QString();
        // The same body that was refused for k-agent is accepted here, which shows that the
        // refusals above depend on whose key it is and not on the renewal.
        QTest::addRow("owner renews own key") << kOwner << QByteArray("PATCH") << keys + u"/k-dash"_s
                                              << QByteArray(R"({"expiresInDays":365})") << 200 << QString() << QString();
        // Revoking follows another rule than changing: the owner may not PATCH k-agent but may
        // DELETE it.
        QTest::addRow("owner revokes another's key") << kOwner << QByteArray("DELETE") << keys + u"/k-agent"_s << QByteArray() << 204
                                                     << QString() << QString();
        // The admin can revoke k-agent in the next row, so the right to revoke is there; the
        // owner's key is the exception, with its own error code.
        QTest::addRow("admin revokes the owner's key") << kAdmin << QByteArray("DELETE") << keys + u"/k-dash"_s << QByteArray() << 403
                                                       << u"not_owner"_s << QString();
        QTest::addRow("admin revokes a member's key") << kAdmin << QByteArray("DELETE") << keys + u"/k-agent"_s << QByteArray() << 204
                                                      << QString() << QString();
        QTest::addRow("unknown key") << kOwner << QByteArray("DELETE") << keys + u"/k-none"_s << QByteArray() << 404 << u"not_found"_s
                                     << QString();
    }
    void refusals() { checkRefusalRow(); }

    // Revoking somebody else's key takes the right to remove people; a role without it is told so.
    void revokingOthersKeysTakesMemberRemove()
    {
        HubSim sim;
        // toArray() and toObject() hand out copies, so the edited role has to go back into the
        // array and the array back into the state, or the simulator would keep the old
        // permissions.
        QJsonArray roles = sim.state().value(u"roles"_s).toArray();
        QJsonObject admin = roles.at(1).toObject();
        // The role is picked by position; this check stops the test if the fixture's order changes
        // and another role would be edited.
        QCOMPARE(admin.value(u"id"_s).toString(), u"r-admin"_s);
        // This replaces the whole list. The admin can still reach the key requests but now lacks
        // both "member.remove" and "device.read", which the two requests below need.
        admin.insert(u"permissions"_s, QJsonArray{u"hub.apikeys"_s});
        roles.replace(1, admin);
        sim.state().insert(u"roles"_s, roles);
        QVERIFY(sim.start());
        const Reply refused = call(sim, "DELETE", u"api/v1/api-keys/k-agent"_s, kAdmin);
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.permission(), u"member.remove"_s);
        // A permission the role lacks cannot go to a key either.
        const Reply lacking = post(sim, u"api/v1/api-keys"_s,
                                   {{u"name"_s, u"x"_s}, {u"control"_s, false}, {u"permissions"_s, QJsonArray{u"device.read"_s}}}, kAdmin);
        // The status is 403 because this role lacks the permission, unlike the 400 that even the
        // owner gets for "member.remove" in the table.
        QCOMPARE(lacking.status, 403);
        QCOMPARE(lacking.permission(), u"device.read"_s);
    }

    // A key's standing follows its maker's role and its expiry on the simulator's clock.
    void standingFollowsTheMakersRoleAndTheClock()
    {
        HubSim sim;
        SimFixture::keyVariety(sim);
        QVERIFY(sim.start());
        // Fetches the list anew on each call, so it shows the standing after the latest change. An
        // unknown id gives an empty object, whose state reads as an empty string and fails the
        // state checks below.
        auto standing = [&sim](const QString &id) {
            for (const QJsonValue &k : call(sim, "GET", u"api/v1/api-keys"_s).array()) {
                if (k.toObject().value(u"id"_s).toString() == id)
                    return k.toObject();
            }
            return QJsonObject();
        };
        QCOMPARE(standing(u"k-agent"_s).value(u"state"_s).toString(), u"suspended"_s);
        QCOMPARE(standing(u"k-old"_s).value(u"state"_s).toString(), u"expired"_s);
        QCOMPARE(standing(u"k-panel"_s).value(u"state"_s).toString(), u"active"_s);
        // "effective" is what the key can do at present, and it shrinks and grows with the maker's
        // role below.
        QCOMPARE(standing(u"k-agent2"_s).value(u"effective"_s).toArray(), QJsonArray{u"automation.manage"_s});

        // Chris becomes a member: keys paused and rule-writing held back; back to admin, they work.
        call(sim, "PATCH", u"api/v1/members/m-chris"_s, kOwner, QJsonObject{{u"roleId"_s, u"r-member"_s}});
        // No request touched the key itself between "active" above and "suspended" here; only its
        // maker's role changed.
        QCOMPARE(standing(u"k-panel"_s).value(u"state"_s).toString(), u"suspended"_s);
        QCOMPARE(standing(u"k-agent2"_s).value(u"effective"_s).toArray(), QJsonArray());
        call(sim, "PATCH", u"api/v1/members/m-chris"_s, kOwner, QJsonObject{{u"roleId"_s, u"r-admin"_s}});
        // The pause is not lasting: giving the role back is enough, with no renewal of the key.
        QCOMPARE(standing(u"k-panel"_s).value(u"state"_s).toString(), u"active"_s);

        // Renewing an expired key brings it back; a key runs out when its day comes.
        const Reply renewed = call(sim, "PATCH", u"api/v1/api-keys/k-old"_s, kAdmin, QJsonObject{{u"expiresInDays"_s, 1}});
        QCOMPARE(renewed.json().value(u"state"_s).toString(), u"active"_s);
        // 24 * 3600 * 1000 is 86,400,000 ms, the one day just granted. Moving the simulator's
        // clock spares the test the wait.
        sim.clock().advance(24 * 3600 * 1000);
        QCOMPARE(standing(u"k-old"_s).value(u"state"_s).toString(), u"expired"_s);
    }

    // The broker's accounts go to a member holding "hub.mqtt"; an open broker says so.
    void brokerAccounts()
    {
        HubSim sim;
        SimFixture::openBroker(sim);
        QVERIFY(sim.start());
        const Reply access = call(sim, "GET", u"api/v1/settings/mqtt"_s, kOwner);
        QCOMPARE(access.status, 200);
        // The default of true makes a missing or non-boolean field fail, so the answer must really
        // say false.
        QCOMPARE(access.json().value(u"requiresPassword"_s).toBool(true), false);
        QVERIFY(!access.json().value(u"accounts"_s).toArray().isEmpty());
    }

    void onePersonKeepsALimitedNumberOfKeys()
    {
        HubSim sim;
        // With a limit of 2 and one key already held, the owner's first new key fits and the
        // second is refused.
        sim.state().insert(u"apiKeyLimit"_s, 2);
        QVERIFY(sim.start());
        // One body serves all three requests, so the differing answers come from the count of keys
        // and from who asks, not from what is asked.
        const QJsonObject body{{u"name"_s, u"x"_s}, {u"control"_s, false}, {u"permissions"_s, QJsonArray()}};
        QCOMPARE(post(sim, u"api/v1/api-keys"_s, body).status, 201); // the owner already has one
        const Reply refused = post(sim, u"api/v1/api-keys"_s, body);
        QCOMPARE(refused.status, 409);
        QCOMPARE(refused.error(), u"too_many_keys"_s);
        // Another person's keys do not count.
        QCOMPARE(post(sim, u"api/v1/api-keys"_s, body, kAdmin).status, 201);
    }
};

// These tests need an event loop for the network but no display, so the guiless main is enough.
QTEST_GUILESS_MAIN(TestHubSimKeys)
#include "tst_hubsim_keys.moc"
