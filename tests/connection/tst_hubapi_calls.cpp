// Every endpoint operation against the hub simulator over real HTTP: what goes on the wire
// (method, path, query, exact body, headers) as the simulator recorded it, and what comes back.
#include "hubapi_testing.h"

#include <vector>

namespace {

using namespace hubapitest;


// Keeps the table rows short. The expressions passed in name the client c without declaring it, so
// the macro has to supply it. The name is undefined again after the table.
#define CALL HUBAPI_CALL

// Reduces an optional read to whether it gave a value, so that reads with different result types
// fit the one PresenceCall signature. An exception from the read passes through the co_await, so a
// failure is still a failure and does not turn into false.
template <typename T>
QCoro::Task<bool> presence(QCoro::Task<std::optional<T>> task)
{
    // The task came in by value and is moved into the await, so this coroutine owns the read it
    // waits for.
    const std::optional<T> value = co_await std::move(task);
    co_return value.has_value();
}

using PresenceCall = std::function<QCoro::Task<bool>(HubAPIClient)>;

// The reads that give absent for a feature the hub does not offer, by path.
const QMap<QString, PresenceCall> &optionalReadCalls()
{
    // Built on the first call and returned by reference after that. optionalReads_data takes
    // cbegin and cend from two separate calls, which works because both see this one map. A key
    // must be the path its method really requests: the test scripts that path and counts the
    // requests to it.
    static const QMap<QString, PresenceCall> calls{
        {u"api/v1/rooms"_s, [](HubAPIClient c) { return presence(c.rooms()); }},
        {u"api/v1/zones"_s, [](HubAPIClient c) { return presence(c.zones()); }},
        {u"api/v1/permissions"_s, [](HubAPIClient c) { return presence(c.permissions()); }},
        {u"api/v1/api-keys"_s, [](HubAPIClient c) { return presence(c.apiKeys()); }},
        {u"api/v1/settings/mqtt"_s, [](HubAPIClient c) { return presence(c.mqttAccess()); }},
        {u"api/v1/settings/wifi"_s, [](HubAPIClient c) { return presence(c.wifiSettings()); }},
        {u"api/v1/system/update"_s, [](HubAPIClient c) { return presence(c.systemUpdate()); }},
    };
    return calls;
}

// One table serves three tests: addWireRows makes the data rows from it and currentWireCase finds
// the running row in it again, so both must be given the same vector. A new endpoint row is picked
// up by all three.
const std::vector<WireCase> &wireCases()
{
    using Opt = std::optional<QString>;
    using Room = std::optional<std::optional<QString>>;
    using Days = std::optional<std::optional<qint64>>;
    // Room and Days nest two optionals. The outer one says whether the key is sent, the inner one
    // whether it is null or a value: Room() gives {}, Room(Opt()) gives {"roomId":null}, and
    // Room(u"room-kitchen"_s) gives the id. In the same way Days() leaves expiresInDays out and
    // Days(365) sends the number. A row reads: name, call, method, path, query, body.
    static const std::vector<WireCase> cases{
        // Pairing, people, devices and keys.
        {"pair", CALL(c.pair(u"61830497"_s, u"Study"_s, u"study-pc"_s, QUuid(u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"_s))),
         "POST", u"api/v1/pair"_s, {},
         R"({"code":"61830497","memberName":"Study","deviceName":"study-pc","claimId":"6f9619ff-8b86-d011-b42d-00c04fc964ff"})"},
        {"devices", CALL(c.devices()), "GET", u"api/v1/devices"_s, {}, {}},
        {"device rename keeps the room", CALL(c.updateDevice(u"d-lamp"_s, u"Desk lamp"_s, Room())), "PATCH",
         u"api/v1/devices/d-lamp"_s, {}, R"({"name":"Desk lamp"})"},
        {"device out of every room", CALL(c.updateDevice(u"d-lamp"_s, Opt(), Room(Opt()))), "PATCH", u"api/v1/devices/d-lamp"_s,
         {}, R"({"roomId":null})"},
        {"device into a room", CALL(c.updateDevice(u"d-lamp"_s, Opt(), Room(u"room-kitchen"_s))), "PATCH",
         u"api/v1/devices/d-lamp"_s, {}, R"({"roomId":"room-kitchen"})"},
        {"device change of nothing", CALL(c.updateDevice(u"d-lamp"_s, Opt(), Room())), "PATCH", u"api/v1/devices/d-lamp"_s, {},
         "{}"},
        {"rename home", CALL(c.renameHome(u"Oak House"_s)), "PATCH", u"api/v1/home"_s, {}, R"({"name":"Oak House"})"},
        {"members", CALL(c.members()), "GET", u"api/v1/members"_s, {}, {}},
        {"rename me", CALL(c.renameMe(u"Office"_s)), "PATCH", u"api/v1/members/me"_s, {}, R"({"name":"Office"})"},
        {"remove member", CALL(c.removeMember(u"m-anna"_s)), "DELETE", u"api/v1/members/m-anna"_s, {}, {}},
        {"activity", CALL(c.activity(30)), "GET", u"api/v1/activity"_s, u"limit=30"_s, {}},
        {"invite without a role", CALL(c.invite(Opt())), "POST", u"api/v1/invites"_s, {}, "{}"},
        {"invite with a role", CALL(c.invite(u"r-guest"_s)), "POST", u"api/v1/invites"_s, {}, R"({"roleId":"r-guest"})"},
        {"sign-in code", CALL(c.inviteMember(u"m-anna"_s)), "POST", u"api/v1/invites"_s, {}, R"({"memberId":"m-anna"})"},
        {"create role sends empty permissions", CALL(c.createRole(u"Cleaner"_s, {})), "POST", u"api/v1/roles"_s, {},
         R"({"name":"Cleaner","permissions":[]})"},
        {"rename role only", CALL(c.updateRole(u"r-guest"_s, u"Visitor"_s, std::nullopt)), "PATCH", u"api/v1/roles/r-guest"_s, {},
         R"({"name":"Visitor"})"},
        {"re-permission role only",
         CALL(c.updateRole(u"r-guest"_s, Opt(), QStringList{u"device.read"_s, u"device.control"_s})), "PATCH",
         u"api/v1/roles/r-guest"_s, {}, R"({"permissions":["device.read","device.control"]})"},
        {"delete role", CALL(c.deleteRole(u"r-sitter"_s)), "DELETE", u"api/v1/roles/r-sitter"_s, {}, {}},
        {"set role", CALL(c.setRole(u"m-ben"_s, u"r-member"_s)), "PATCH", u"api/v1/members/m-ben"_s, {},
         R"({"roleId":"r-member"})"},
        {"create read-only key", CALL(c.createApiKey(u"Script"_s, false, {}, std::nullopt)), "POST", u"api/v1/api-keys"_s, {},
         R"({"name":"Script","control":false,"permissions":[]})"},
        {"create key with expiry", CALL(c.createApiKey(u"Agent"_s, true, {u"automation.manage"_s}, 90)), "POST",
         u"api/v1/api-keys"_s, {}, R"({"name":"Agent","control":true,"permissions":["automation.manage"],"expiresInDays":90})"},
        {"renew key", CALL(c.updateApiKey(u"k-dash"_s, Opt(), std::nullopt, std::nullopt, Days(365))), "PATCH",
         u"api/v1/api-keys/k-dash"_s, {}, R"({"expiresInDays":365})"},
        {"key never expires", CALL(c.updateApiKey(u"k-dash"_s, Opt(), std::nullopt, std::nullopt, Days(std::optional<qint64>()))),
         "PATCH", u"api/v1/api-keys/k-dash"_s, {}, R"({"expiresInDays":null})"},
        {"rename key keeps expiry", CALL(c.updateApiKey(u"k-dash"_s, u"Wall panel"_s, std::nullopt, std::nullopt, Days())), "PATCH",
         u"api/v1/api-keys/k-dash"_s, {}, R"({"name":"Wall panel"})"},
        {"key change of nothing", CALL(c.updateApiKey(u"k-dash"_s, Opt(), std::nullopt, std::nullopt, Days())), "PATCH",
         u"api/v1/api-keys/k-dash"_s, {}, "{}"},
        {"key control and permissions", CALL(c.updateApiKey(u"k-dash"_s, Opt(), false, QStringList(), Days())), "PATCH",
         u"api/v1/api-keys/k-dash"_s, {}, R"({"control":false,"permissions":[]})"},
        {"delete key", CALL(c.deleteApiKey(u"k-dash"_s)), "DELETE", u"api/v1/api-keys/k-dash"_s, {}, {}},
        {"permit join", CALL(c.permitJoin(120)), "POST", u"api/v1/zigbee/permit-join"_s, {}, R"({"seconds":120})"},
        {"remap", CALL(c.remapDevice(u"d-lamp"_s)), "POST", u"api/v1/devices/d-lamp/remap"_s, {}, "{}"},

        // Reads.
        {"hub", CALL(c.hubInfo()), "GET", u"api/v1/hub"_s, {}, {}},
        {"rooms", CALL(c.rooms()), "GET", u"api/v1/rooms"_s, {}, {}},
        {"zones", CALL(c.zones()), "GET", u"api/v1/zones"_s, {}, {}},
        {"permissions", CALL(c.permissions()), "GET", u"api/v1/permissions"_s, {}, {}},
        {"api keys", CALL(c.apiKeys()), "GET", u"api/v1/api-keys"_s, {}, {}},
        {"broker access", CALL(c.mqttAccess()), "GET", u"api/v1/settings/mqtt"_s, {}, {}},
        {"wifi settings", CALL(c.wifiSettings()), "GET", u"api/v1/settings/wifi"_s, {}, {}},

        // AI runs.
        {"first page of runs", CALL(c.aiRuns(24)), "GET", u"api/v1/ai/runs"_s, u"limit=24"_s, {}},
        {"next page of runs", CALL(c.aiRuns(2, u"run-0004"_s)), "GET", u"api/v1/ai/runs"_s, u"limit=2&before=run-0004"_s, {}},
        {"exchanges of a run", CALL(c.aiRunExchanges(u"run-0005"_s)), "GET", u"api/v1/ai/runs/run-0005/exchanges"_s, {}, {}},
    };
    return cases;
}

#undef CALL

} // namespace

// The table tests check requests, and the tests after them check how answers are read. Those that
// need a hub start a HubSim of their own, so a rename, a deletion or a scripted answer in one test
// does not reach the next. Answers come either from the simulator's own state or from sim.script,
// which sets a fixed reply for one method and path.
class TestHubAPICalls : public QObject
{
    Q_OBJECT
private slots:
    // The row names come from the same table that wire() searches, so a row added here can be
    // found there.
    void wire_data() { addWireRows(wireCases()); }
    // Each call sends exactly its method, path, query and body, with the token, and the hub
    // accepts it.
    void wire() { checkWire(currentWireCase(wireCases())); }

    // Qt Test looks for a data function named after its test, so this forwards to the shared rows
    // instead of listing them twice.
    void worksWithAPairedToken_data() { wire_data(); }
    void worksWithAPairedToken() { checkWithPairedToken(currentWireCase(wireCases())); }

    // The pairing row is among these rows as well. Nothing at this level leaves it out, so the
    // check itself has to treat it as the exception.
    void everyRouteButPairingNeedsTheToken_data() { wire_data(); }
    void everyRouteButPairingNeedsTheToken() { checkNeedsToken(currentWireCase(wireCases())); }

    // The change bodies read back into what they were, the third state included, so a body
    // logged by a test or kept by a screen means what was sent.
    void changeBodiesRoundTrip_data()
    {
        // isDevice picks the type that the text is decoded into: true for DevicePatch, false for
        // ApiKeyChange.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("isDevice");
        QTest::newRow("device: nothing") << QByteArray("{}") << true;
        // Differs from the row above only in the explicit null. A type that merged "not named"
        // with "null" would write {} here and fail the comparison.
        QTest::newRow("device: no room") << QByteArray(R"({"roomId":null})") << true;
        QTest::newRow("device: name and room") << QByteArray(R"({"name":"Lamp","roomId":"r1"})") << true;
        QTest::newRow("key: nothing") << QByteArray("{}") << false;
        QTest::newRow("key: never expires") << QByteArray(R"({"expiresInDays":null})") << false;
        QTest::newRow("key: renew") << QByteArray(R"({"expiresInDays":365})") << false;
        QTest::newRow("key: everything") << QByteArray(R"({"name":"n","control":true,"permissions":[],"expiresInDays":7})") << false;
    }
    void changeBodiesRoundTrip()
    {
        // The variable has the same name as the json namespace. A name before :: is looked up
        // among namespaces and types, not variables, so json::decode below still finds the
        // namespace.
        QFETCH(QByteArray, json);
        QFETCH(bool, isDevice);
        const QByteArray again = isDevice ? json::encode(json::decode<HubAPIClient::DevicePatch>(json))
                                          : json::encode(json::decode<HubAPIClient::ApiKeyChange>(json));
        // Compares parsed values, so the order of keys and the spacing of the encoder do not
        // matter, while a lost or added null still does.
        QCOMPARE(parseJson(again), parseJson(json));
    }

    void changeBodiesRefuseWrongTypes()
    {
        // A room id may be a string or null. A number is refused and not turned into text.
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, json::decode<HubAPIClient::DevicePatch>(R"({"roomId":7})"));
        // Days are whole numbers, so 1.5 is an error and is not rounded to 1 or 2.
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, json::decode<HubAPIClient::ApiKeyChange>(R"({"expiresInDays":1.5})"));
        // Both permissions and expiresInDays are missing here. The wire rows show that
        // expiresInDays may be left out, while an empty permission list is still sent as [], so
        // leaving permissions out is what must not pass.
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, json::decode<HubAPIClient::ApiKeyCreate>(R"({"name":"n","control":true})"));
    }

    // Ids from the hub travel as one path segment: no "/", "?" or "#" in them can reach
    // another path, a query or a fragment.
    void idsStayInTheirSegment()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim);
        // The outcome of these three calls is dropped on purpose: what counts is the path that
        // went out. failureOf still has to run each one to its end, or the request might not be
        // recorded yet.
        failureOf(client.updateDevice(u"a/../b?c=d#e"_s, u"x"_s, std::nullopt));
        failureOf(client.removeMember(u"../roles/r-owner"_s));
        failureOf(client.aiRunExchanges(u"x y"_s));
        const auto requests = sim.requests();
        // Checked before the indexing below, since QCOMPARE leaves the test when it fails.
        QCOMPARE(requests.size(), 3);
        // rawPath is the path still escaped; a decoded one would hide the difference. In the id,
        // "/" becomes %2F, "?" %3F, "=" %3D and "#" %23, while the dots stay as they are.
        QCOMPARE(requests[0].rawPath, u"api/v1/devices/a%2F..%2Fb%3Fc%3Dd%23e"_s);
        QVERIFY(requests[0].query.isEmpty());
        // The ".." is still there, but with its slash escaped it is just part of one long segment
        // and does not step up a level.
        QCOMPARE(requests[1].rawPath, u"api/v1/members/..%2Froles%2Fr-owner"_s);
        // The id sits in the middle of this path: its space is escaped, and the fixed "/exchanges"
        // after it keeps its real slash.
        QCOMPARE(requests[2].rawPath, u"api/v1/ai/runs/x%20y/exchanges"_s);
        // With a plain slash, members/../roles/r-owner would resolve to roles/r-owner, and
        // removing a member would delete a role.
        QCOMPARE(sim.requestsTo("DELETE", u"api/v1/roles/r-owner"_s).size(), 0);
    }

    // ---- answers ------------------------------------------------------------------------------

    void pairingGivesAWorkingToken()
    {
        HubSim sim;
        QVERIFY(sim.start());
        // Pairing is done by a client that has no token yet, hence the nullopt. The code is asked
        // of the simulator, and the claim id is new for this attempt.
        const auto answer = awaitTask(clientFor(sim, std::nullopt).pair(sim.pairingCode(), u"Study"_s, u"study-pc"_s, QUuid::createUuid()));
        QVERIFY(!answer.token.isEmpty());
        QCOMPARE(answer.member.name, u"Study"_s);
        QCOMPARE(answer.member.role, u"owner"_s);

        // A second client, built with the token just received, shows that the hub accepts it and
        // does not merely hand it out.
        const auto members = awaitTask(clientFor(sim, answer.token).members());
        // isSelf is optional, so an entry without the flag counts as somebody else.
        const auto self = std::find_if(members.begin(), members.end(), [](const HubMember &m) { return m.isSelf.value_or(false); });
        // Must stay ahead of the next line: it ends the test when nobody is marked, so the end
        // iterator is not dereferenced.
        QVERIFY(self != members.end());
        QCOMPARE(self->id, answer.member.id);
    }

    void pairingWithAWrongCodeIsRefused()
    {
        HubSim sim;
        QVERIFY(sim.start());
        // Taken before the attempt, so the last comparison can show that a refused code left no
        // new token behind.
        const QStringList before = sim.tokens();
        const auto error = failureOf(clientFor(sim, std::nullopt).pair(u"000000"_s, u"Study"_s, u"pc"_s, QUuid::createUuid()));
        QCOMPARE(statusOf(error), 401);
        QCOMPARE(sim.tokens(), before);
    }

    void deviceRoomHasThreeStates()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim);
        // The last argument is the outer nullopt: the room is not mentioned in the body, so the
        // lamp stays where it was.
        auto device = awaitTask(client.updateDevice(u"d-lamp"_s, u"Desk lamp"_s, std::nullopt));
        QCOMPARE(device.name, u"Desk lamp"_s);
        QCOMPARE(device.roomId, std::optional<QString>(u"room-living"_s)); // unchanged
        // An empty optional<QString> is itself a value for the nested parameter, so null is sent
        // and the room is cleared. Writing std::nullopt here would mean "leave the room alone"
        // instead.
        device = awaitTask(client.updateDevice(u"d-lamp"_s, std::nullopt, std::optional<QString>()));
        QCOMPARE(device.roomId, std::nullopt);
        // This call sent no name, so the one set by the first call must still be there.
        QCOMPARE(device.name, u"Desk lamp"_s);
        device = awaitTask(client.updateDevice(u"d-lamp"_s, std::nullopt, std::optional<QString>(u"room-bed"_s)));
        QCOMPARE(device.roomId, std::optional<QString>(u"room-bed"_s));
        // Reads the list again to show that the change was stored and not just echoed in the
        // answer. The lamp is the first device the simulator lists.
        QCOMPARE(awaitTask(client.devices()).first().roomId, std::optional<QString>(u"room-bed"_s));
    }

    void rolesAndMembers()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim);
        const HubRole created = awaitTask(client.createRole(u"Cleaner"_s, {}));
        QCOMPARE(created.name, u"Cleaner"_s);
        QCOMPARE(created.permissionKeys(), QStringList());
        // Sends the permissions without a name, so the name checked next must be the one from the
        // creation.
        const HubRole changed = awaitTask(client.updateRole(created.id, std::nullopt, QStringList{u"device.read"_s}));
        QCOMPARE(changed.name, u"Cleaner"_s);
        QCOMPARE(changed.permissionKeys(), QStringList{u"device.read"_s});
        // Gives the new role a holder, which is what the refused deletion below depends on.
        const HubMember moved = awaitTask(client.setRole(u"m-ben"_s, created.id));
        QCOMPARE(moved.roleId, std::optional<QString>(created.id));
        QCOMPARE(moved.roleName, std::optional<QString>(u"Cleaner"_s));
        // A role somebody holds stays.
        QCOMPARE(statusOf(failureOf(client.deleteRole(created.id))), 409);
        // inviteMember makes a sign-in code for a member who already exists, so the answer carries
        // that member's id. invite further down is for a new person and carries a role.
        const HubInvite signIn = awaitTask(client.inviteMember(u"m-ben"_s));
        QCOMPARE(signIn.memberId, std::optional<QString>(u"m-ben"_s));
        QVERIFY(!signIn.code.isEmpty());
        const HubInvite invitation = awaitTask(client.invite(std::nullopt));
        // No role was named in the request; "Member" is the simulator's own choice for that case.
        QCOMPARE(invitation.roleName, std::optional<QString>(u"Member"_s));
        QCOMPARE(awaitTask(client.renameMe(u"Office"_s)).name, u"Office"_s);
        QCOMPARE(awaitTask(client.renameHome(u"Oak House"_s)).name, u"Oak House"_s);
        // Asks for the hub anew, so the home's name must have been kept and not just returned by
        // the rename.
        QCOMPARE(awaitTask(client.hubInfo()).name, u"Oak House"_s);
    }

    void bodyDroppingCallsTakeAnyTwoHundred_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // 0 stands for a call that ended without an exception.
        QTest::addColumn<int>("expected");
        QTest::newRow("204 empty") << 204 << QByteArray() << 0;
        // "gone" cannot be parsed as JSON, so this row passes only if the two calls leave the body
        // of a successful answer unread.
        QTest::newRow("200 not JSON") << 200 << QByteArray("gone") << 0;
        QTest::newRow("404") << 404 << QByteArray(R"({"error":"not_found"})") << 404;
    }
    void bodyDroppingCallsTakeAnyTwoHundred()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, expected);
        HubSim sim;
        QVERIFY(sim.start());
        // Both deletions get the same scripted answer, so one row covers the two of them.
        sim.script("DELETE", u"api/v1/members/m-anna"_s, answer(status, body));
        sim.script("DELETE", u"api/v1/roles/r-sitter"_s, answer(status, body));
        const auto client = clientFor(sim);
        QCOMPARE(statusOf(failureOf(client.removeMember(u"m-anna"_s))), expected);
        QCOMPARE(statusOf(failureOf(client.deleteRole(u"r-sitter"_s))), expected);
    }

    void remapNeedsItsAcknowledgement_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        // The flag may be false and the call still succeeds: what is required is a boolean under
        // that key, not a particular value.
        QTest::newRow("requested false") << QByteArray(R"({"requested":false})") << true;
        QTest::newRow("requested true") << QByteArray(R"({"requested":true})") << true;
        QTest::newRow("empty object") << QByteArray("{}") << false;
        QTest::newRow("string flag") << QByteArray(R"({"requested":"yes"})") << false;
        QTest::newRow("no body") << QByteArray() << false;
    }
    void remapNeedsItsAcknowledgement()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        HubSim sim;
        QVERIFY(sim.start());
        sim.script("POST", u"api/v1/devices/d-lamp/remap"_s, answer(200, body));
        const auto error = failureOf(clientFor(sim).remapDevice(u"d-lamp"_s));
        // A null exception_ptr means success, so !error lines up directly with the ok column.
        QCOMPARE(!error, ok);
        // The status was 200 in these rows, so a failure has to come from decoding the body and
        // not from the status.
        if (error)
            QVERIFY(isA<json::DecodeError>(error));
    }

    void permitJoinGivesItsPair()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim);
        // The extra parentheses keep the comma in the template arguments from splitting the
        // macro's arguments.
        QCOMPARE(awaitTask(client.permitJoin(120)), (std::pair<bool, qint64>(true, 120)));
        // Zero seconds gives false as the first half: the hub is not open for joining.
        QCOMPARE(awaitTask(client.permitJoin(0)), (std::pair<bool, qint64>(false, 0)));
        // This answer has no seconds. The call must then fail and not fill in 0 or the 60 that was
        // asked for.
        sim.script("POST", u"api/v1/zigbee/permit-join"_s, answer(200, R"({"permitJoin":true})"));
        QVERIFY(isA<json::DecodeError>(failureOf(client.permitJoin(60))));
    }

    void apiKeyLifecycle()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim);
        // The answer carries the secret beside the key. The key's own fields are the baseline for
        // the comparisons below.
        const HubApiKeyCreated created = awaitTask(client.createApiKey(u"Script"_s, true, {u"automation.manage"_s}, 30));
        QVERIFY(created.secret.startsWith(u"vk_"_s));
        QCOMPARE(created.key.name, u"Script"_s);
        QVERIFY(created.key.expiresAt.has_value());
        const QString id = created.key.id;

        // A renewal moves the expiry and changes nothing else; never-expires clears it.
        HubApiKey renewed = awaitTask(client.updateApiKey(id, std::nullopt, std::nullopt, std::nullopt, std::optional<qint64>(365)));
        // Compares two optionals, and an empty one sorts below any value. An expiry lost in the
        // renewal would therefore fail here as well, as would one that did not move from 30 days
        // towards 365.
        QVERIFY(renewed.expiresAt > created.key.expiresAt);
        QCOMPARE(renewed.name, u"Script"_s);
        QCOMPARE(renewed.permissions, created.key.permissions);
        renewed = awaitTask(client.updateApiKey(id, std::nullopt, std::nullopt, std::nullopt, std::optional<qint64>()));
        QCOMPARE(renewed.expiresAt, std::nullopt);
        // The expiry is left unmentioned this time, and it stays cleared: a rename does not bring
        // an old date back.
        renewed = awaitTask(client.updateApiKey(id, u"Wall panel"_s, std::nullopt, std::nullopt, std::nullopt));
        QCOMPARE(renewed.name, u"Wall panel"_s);
        QCOMPARE(renewed.expiresAt, std::nullopt);

        auto keys = awaitTask(client.apiKeys());
        QVERIFY(keys.has_value());
        // The simulator starts with two keys and this test added one. After the deletion the count
        // is back to two.
        QCOMPARE(keys->size(), 3);
        awaitTask(client.deleteApiKey(id));
        keys = awaitTask(client.apiKeys());
        QCOMPARE(keys->size(), 2);
        // Deleting the same key again is reported as 404 and not passed over as already done.
        QCOMPARE(statusOf(failureOf(client.deleteApiKey(id))), 404);
        // A permission the hub does not grant to keys is refused, not dropped.
        QCOMPARE(statusOf(failureOf(client.createApiKey(u"x"_s, false, {u"member.remove"_s}, std::nullopt))), 400);
    }

    void brokerAccess()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto access = awaitTask(clientFor(sim).mqttAccess());
        QVERIFY(access.has_value());
        // These are the accounts the simulator holds from the start.
        QCOMPARE(access->accounts.size(), 2);
    }

    void activityKeepsTheHubsOrder()
    {
        HubSim sim;
        QVERIFY(sim.start());
        // Asks for two entries and expects 42 before 41, the order served. A client that sorted by
        // rising id would turn them round.
        const auto entries = awaitTask(clientFor(sim).activity(2));
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].id, 42);
        QCOMPARE(entries[1].id, 41);
    }

    // ---- reads that a hub may not offer -----------------------------------------------------

    void optionalReads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("outcome"); // 1 present, 0 absent, else the status thrown
        // Five rows for each of the seven paths, 35 in all. The path is part of the row name,
        // which keeps the names distinct.
        for (auto it = optionalReadCalls().cbegin(); it != optionalReadCalls().cend(); ++it) {
            const QString &path = it.key();
            // Status 0 means that nothing is scripted, so the simulator's own answer is read.
            QTest::addRow("%s as served", qPrintable(path)) << path << 0 << QByteArray() << 1;
            QTest::addRow("%s 404", qPrintable(path)) << path << 404 << QByteArray(R"({"error":"not_found"})") << 0;
            QTest::addRow("%s null", qPrintable(path)) << path << 200 << QByteArray("null") << 0;
            QTest::addRow("%s 401", qPrintable(path)) << path << 401 << QByteArray() << 401;
            // The body is not JSON, but the expected outcome is the status: a failing answer is
            // reported by its status and not as a decoding error.
            QTest::addRow("%s 500", qPrintable(path)) << path << 500 << QByteArray("boom") << 500;
        }
    }
    // A hub that does not offer a feature answers 404: absent, not an error. Only 404 and null.
    void optionalReads()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, outcome);
        HubSim sim;
        QVERIFY(sim.start());
        if (status)
            sim.script("GET", path, answer(status, body));
        // Stays empty when the call throws, which keeps "failed" apart from "absent" (false).
        std::optional<bool> present;
        std::exception_ptr error;
        // Caught by hand because the row may need either the value or the failure, and failureOf
        // gives just the failure.
        try {
            present = awaitTask(optionalReadCalls().value(path)(clientFor(sim)));
        } catch (...) {
            error = std::current_exception();
        }
        // Comparing with a filled optional also rejects a call that threw: present would then be
        // empty, which equals neither true nor false.
        if (outcome == 0 || outcome == 1)
            QCOMPARE(present, std::optional<bool>(outcome == 1));
        else
            QCOMPARE(statusOf(error), outcome);
        // Holds for the failing rows too, so a 401 or 500 is not tried a second time.
        QCOMPARE(sim.requestsTo("GET", path).size(), 1);
    }

    void requiredReadsRefuseNullAndNotFound()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim);
        // The same null that means "not offered" for an optional read is a decoding failure here.
        sim.script("GET", u"api/v1/hub"_s, answer(200, "null"));
        QVERIFY(isA<json::DecodeError>(failureOf(client.hubInfo())));
        sim.script("GET", u"api/v1/devices"_s, answer(404, R"({"error":"not_found"})"));
        QCOMPARE(statusOf(failureOf(client.devices())), 404);
    }

    // ---- AI run paging -------------------------------------------------------------------------

    void aiRunsPageWithTheLastIdAsCursor()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim);
        QStringList seen;
        std::optional<QString> cursor;
        // The loop normally ends at the empty page. The bound of 10 stops it if the cursor were
        // ignored and the first page came back again and again.
        for (int page = 0; page < 10; ++page) {
            const auto runs = awaitTask(client.aiRuns(2, cursor));
            if (runs.isEmpty())
                break;
            QVERIFY(runs.size() <= 2);
            for (const HubAiRun &r : runs)
                seen.append(r.id);
            // The last id of this page is where the next one starts. The break above has already
            // dealt with an empty page, so last() has an element to return.
            cursor = runs.last().id;
        }
        QCOMPARE(seen, (QStringList{u"run-0005"_s, u"run-0004"_s, u"run-0003"_s, u"run-0002"_s, u"run-0001"_s}));
        const auto queries = sim.requestsTo("GET", u"api/v1/ai/runs"_s);
        // Five runs in pages of two: 5 and 4, 3 and 2, then 1 alone, then an empty page. The short
        // third page does not end the loop, so a fourth request goes out.
        QCOMPARE(queries.size(), 4);
        QCOMPARE(queries[0].query, u"limit=2"_s);
        QCOMPARE(queries[1].query, u"limit=2&before=run-0004"_s);
        // The cursor of the final request is the one run on the short page.
        QCOMPARE(queries[3].query, u"limit=2&before=run-0001"_s);
    }

    void aiRunCursorIsEscaped_data()
    {
        QTest::addColumn<QString>("cursor");
        QTest::addColumn<QString>("query");
        QTest::newRow("space") << u"run 7"_s << u"limit=1&before=run%207"_s;
        // Unescaped, the "&" would begin a second limit parameter. The plus is escaped too,
        // because many query parsers read a bare "+" as a space.
        QTest::newRow("ampersand, equals, plus") << u"a&limit=999+b=c"_s << u"limit=1&before=a%26limit%3D999%2Bb%3Dc"_s;
        QTest::newRow("hash and slash") << u"x#y/z"_s << u"limit=1&before=x%23y%2Fz"_s;
        // The escape is of the UTF-8 bytes: "ä" is the two bytes C3 A4.
        QTest::newRow("non-ASCII") << u"läuft"_s << u"limit=1&before=l%C3%A4uft"_s;
        // An empty id is still a cursor that was given, so the parameter goes out with no value
        // and is not left out.
        QTest::newRow("empty") << QString() << u"limit=1&before="_s;
    }
    // The cursor reaches the hub as exactly the id it gave, and never as another parameter.
    void aiRunCursorIsEscaped()
    {
        QFETCH(QString, cursor);
        QFETCH(QString, query);
        HubSim sim;
        QVERIFY(sim.start());
        // A run with this id, then one older run: the page after it is that older run.
        QJsonArray runs = sim.state().value(u"aiRuns"_s).toArray();
        // A copy of the newest run, run-0005, with nothing but its id changed. Put in front, it
        // has run-0005 as the next older run.
        QJsonObject odd = runs.at(0).toObject();
        odd.insert(u"id"_s, cursor);
        runs.prepend(odd);
        // toArray gave a copy, so the changed list has to be put back for the simulator to serve
        // it.
        sim.state().insert(u"aiRuns"_s, runs);

        const auto page = awaitTask(clientFor(sim).aiRuns(1, cursor));
        QCOMPARE(sim.requests().first().query, query);
        QCOMPARE(page.size(), 1);
        // With an empty cursor the simulator answers as for a first page, so the run that comes
        // back is the one added in front, whose id is empty.
        QCOMPARE(page.first().id, cursor.isEmpty() ? QString() : u"run-0005"_s);
    }

    void aiRunExchanges()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto exchanges = awaitTask(clientFor(sim).aiRunExchanges(u"run-0005"_s));
        QCOMPARE(exchanges.size(), 2);
        // The numbering of exchanges starts at 1, not 0.
        QCOMPARE(exchanges[0].seq, 1);
        QCOMPARE(statusOf(failureOf(clientFor(sim).aiRunExchanges(u"run-9999"_s))), 404);
    }
};

// The test needs an event loop for its network calls but no window system. The include below
// brings in the moc output, which a Q_OBJECT class declared in a .cpp file needs.
QTEST_GUILESS_MAIN(TestHubAPICalls)
#include "tst_hubapi_calls.moc"
