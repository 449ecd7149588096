// The simulator refuses what the caller's role does not allow, as a hub does: one table of
// (viewer, request) → status, error code and missing permission, over real HTTP; then the
// answers without a token or with a method the path does not take, and the fixture options.
#include "simfixture.h"
#include "simhttp.h"

#include <QSet>

using namespace simhttp;

namespace {
// Stands as the mapping's path segment in the schema repair row.
const QString kSensorHash = u"a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90"_s;
}

// Checks HubSim's answers over real HTTP. Each run of a test builds its own simulators, so a
// removed member or a changed role in one row cannot alter the next. Fixture options are applied
// before start(), and the requests follow.
class TestHubSimAccess : public QObject
{
    Q_OBJECT
private slots:
    void refusalsByViewer_data()
    {
        // The columns must exist before the first row. Rows stream their values in the same order
        // and with the same types: token, method, path, body, status, error, permission. An empty
        // QString at the end means that the answer must not name an error or a permission.
        addRefusalColumns();

        // Devices.
        QTest::addRow("guest reads devices") << kGuest << QByteArray("GET") << u"api/v1/devices"_s << QByteArray() << 200 << QString() << QString();
        // A missing permission gives 403 "forbidden" and names the permission. The next row sends
        // the same request as a member and expects 200, so the role alone makes the difference.
        QTest::addRow("guest renames a device") << kGuest << QByteArray("PATCH") << u"api/v1/devices/d-lamp"_s << QByteArray(R"({"name":"x"})")
                                                << 403 << u"forbidden"_s << u"device.control"_s;
        QTest::addRow("member renames a device") << kMember << QByteArray("PATCH") << u"api/v1/devices/d-lamp"_s
                                                 << QByteArray(R"({"name":"x"})") << 200 << QString() << QString();
        QTest::addRow("guest opens joining") << kGuest << QByteArray("POST") << u"api/v1/zigbee/permit-join"_s
                                             << QByteArray(R"({"seconds":60})") << 403 << u"forbidden"_s << u"device.control"_s;
        // Repairing is guarded by device.control, like renaming and joining, although reading the
        // whole library is guarded differently below.
        QTest::addRow("guest repairs a schema") << kGuest << QByteArray("POST") << u"api/v1/device-mappings/"_s + kSensorHash + u"/repair"_s
                                                << QByteArray("{}") << 403 << u"forbidden"_s << u"device.control"_s;
        QTest::addRow("owner reads the schema library") << kOwner << QByteArray("GET") << u"api/v1/device-mappings"_s << QByteArray()
                                                        << 200 << QString() << QString();
        // An owner-only request is refused with "not_owner". That answer names no permission, so
        // the last column stays empty.
        QTest::addRow("admin reads the schema library") << kAdmin << QByteArray("GET") << u"api/v1/device-mappings"_s << QByteArray()
                                                        << 403 << u"not_owner"_s << QString();
        // People.
        QTest::addRow("guest reads members") << kGuest << QByteArray("GET") << u"api/v1/members"_s << QByteArray() << 200 << QString() << QString();
        QTest::addRow("member removes a member") << kMember << QByteArray("DELETE") << u"api/v1/members/m-ben"_s << QByteArray() << 403
                                                 << u"forbidden"_s << u"member.remove"_s;
        // A 204 has no body. Reply then parses an empty object, and both error() and permission()
        // come out as empty strings, which is what this row expects.
        QTest::addRow("admin removes a guest") << kAdmin << QByteArray("DELETE") << u"api/v1/members/m-ben"_s << QByteArray() << 204
                                               << QString() << QString();
        // The row above shows that an admin may remove members, so this refusal depends on the
        // target being an owner.
        QTest::addRow("admin removes the owner") << kAdmin << QByteArray("DELETE") << u"api/v1/members/m-owner"_s << QByteArray() << 403
                                                 << u"not_owner"_s << QString();
        // The caller's role would allow this, but the home would be left without an owner. That is
        // a conflict with the hub's state, hence 409 and not 403.
        QTest::addRow("owner removes the last owner") << kOwner << QByteArray("DELETE") << u"api/v1/members/m-owner"_s << QByteArray()
                                                      << 409 << u"cannot_remove_owner"_s << QString();
        QTest::addRow("member changes a role") << kMember << QByteArray("PATCH") << u"api/v1/members/m-ben"_s
                                               << QByteArray(R"({"roleId":"r-member"})") << 403 << u"forbidden"_s << u"role.manage"_s;
        // The owner role is guarded in both directions: an admin can neither give it here nor take
        // it away in the next row.
        QTest::addRow("admin makes an owner") << kAdmin << QByteArray("PATCH") << u"api/v1/members/m-ben"_s
                                              << QByteArray(R"({"roleId":"r-owner"})") << 403 << u"not_owner"_s << QString();
        QTest::addRow("admin demotes the owner") << kAdmin << QByteArray("PATCH") << u"api/v1/members/m-owner"_s
                                                 << QByteArray(R"({"roleId":"r-member"})") << 403 << u"not_owner"_s << QString();
        // Changing the role has its own code, "cannot_change_owner", apart from the
        // "cannot_remove_owner" of the removal row.
        QTest::addRow("owner demotes the last owner") << kOwner << QByteArray("PATCH") << u"api/v1/members/m-owner"_s
                                                      << QByteArray(R"({"roleId":"r-member"})") << 409 << u"cannot_change_owner"_s << QString();
        QTest::addRow("owner makes another owner") << kOwner << QByteArray("PATCH") << u"api/v1/members/m-ben"_s
                                                   << QByteArray(R"({"roleId":"r-owner"})") << 200 << QString() << QString();
        // The two-byte body "{}" is not empty, so checkRefusalRow sends it as a JSON object. An
        // empty QByteArray would send no body.
        QTest::addRow("member invites") << kMember << QByteArray("POST") << u"api/v1/invites"_s << QByteArray("{}") << 403 << u"forbidden"_s
                                        << u"member.invite"_s;
        // Inviting with the owner role falls under the same "not_owner" rule as assigning it. The
        // next row differs only in the role asked for and succeeds with 201.
        QTest::addRow("admin invites an owner") << kAdmin << QByteArray("POST") << u"api/v1/invites"_s << QByteArray(R"({"roleId":"r-owner"})")
                                                << 403 << u"not_owner"_s << QString();
        QTest::addRow("admin invites a guest") << kAdmin << QByteArray("POST") << u"api/v1/invites"_s << QByteArray(R"({"roleId":"r-guest"})")
                                               << 201 << QString() << QString();
        // Roles.
        QTest::addRow("member adds a role") << kMember << QByteArray("POST") << u"api/v1/roles"_s
                                            << QByteArray(R"({"name":"Cleaner","permissions":[]})") << 403 << u"forbidden"_s << u"role.manage"_s;
        // The spaces around the name do not make it a new one: it still clashes with an existing
        // role.
        QTest::addRow("admin adds a role named as another") << kAdmin << QByteArray("POST") << u"api/v1/roles"_s
                                                            << QByteArray(R"({"name":" member ","permissions":[]})") << 409
                                                            << u"role_name_taken"_s << QString();
        // The name check applies to renaming too, not just to adding.
        QTest::addRow("admin renames a role as another") << kAdmin << QByteArray("PATCH") << u"api/v1/roles/r-sitter"_s
                                                         << QByteArray(R"({"name":"Guest"})") << 409 << u"role_name_taken"_s << QString();
        // The code is "role_builtin", so the refusal is about the role being renamed and not about
        // the new name.
        QTest::addRow("admin renames a built-in role") << kAdmin << QByteArray("PATCH") << u"api/v1/roles/r-member"_s
                                                       << QByteArray(R"({"name":"Family"})") << 409 << u"role_builtin"_s << QString();
        // Keys, broker, Wi-Fi, AI, updates.
        QTest::addRow("guest lists keys") << kGuest << QByteArray("GET") << u"api/v1/api-keys"_s << QByteArray() << 403 << u"forbidden"_s
                                          << u"hub.apikeys"_s;
        // Read together with the next row: the same request gives 403 to a member and 200 to an
        // admin, which places hub.mqtt between the two roles.
        QTest::addRow("member reads broker credentials") << kMember << QByteArray("GET") << u"api/v1/settings/mqtt"_s << QByteArray() << 403
                                                         << u"forbidden"_s << u"hub.mqtt"_s;
        QTest::addRow("admin reads broker credentials") << kAdmin << QByteArray("GET") << u"api/v1/settings/mqtt"_s << QByteArray() << 200
                                                        << QString() << QString();
        QTest::addRow("member reads Wi-Fi") << kMember << QByteArray("GET") << u"api/v1/settings/wifi"_s << QByteArray() << 403
                                            << u"forbidden"_s << u"hub.wifi"_s;
        // An admin lacks hub.ai, and hub.update in the next row. These are ordinary permissions,
        // so the answer is "forbidden" with the name and not "not_owner".
        QTest::addRow("admin changes AI settings") << kAdmin << QByteArray("PATCH") << u"api/v1/settings/ai"_s
                                                   << QByteArray(R"({"enabled":false})") << 403 << u"forbidden"_s << u"hub.ai"_s;
        QTest::addRow("admin switches updates") << kAdmin << QByteArray("PUT") << u"api/v1/system/update/automatic"_s
                                                << QByteArray(R"({"enabled":false})") << 403 << u"forbidden"_s << u"hub.update"_s;
        QTest::addRow("owner switches updates") << kOwner << QByteArray("PUT") << u"api/v1/system/update/automatic"_s
                                                << QByteArray(R"({"enabled":false})") << 200 << QString() << QString();
    }
    // A failed check returns from checkRefusalRow() only. Nothing may be added after the call that
    // relies on the row having passed.
    void refusalsByViewer() { checkRefusalRow(); }

    void refusalsCarryTheirHeaders()
    {
        HubSim sim;
        QVERIFY(sim.start());
        // An empty token makes call() leave out the "Authorization" header altogether.
        Reply reply = call(sim, "GET", u"api/v1/devices"_s, QString());
        QCOMPARE(reply.status, 401);
        // call() stores header names in lower case, so the lookups here must be in lower case as
        // well.
        QCOMPARE(reply.headers.value("www-authenticate"), QByteArray("Bearer"));
        // An unknown token is answered like a missing one, with 401 and not 403.
        QCOMPARE(call(sim, "GET", u"api/v1/devices"_s, u"not-a-token"_s).status, 401);

        // With no token given, call() uses the owner's, so the 405 comes from the method and not
        // from a role. The "Allow" header must list the methods the path does take.
        reply = call(sim, "DELETE", u"api/v1/api-keys"_s);
        QCOMPARE(reply.status, 405);
        QCOMPARE(reply.headers.value("allow"), QByteArray("GET, POST"));
        QCOMPARE(call(sim, "GET", u"api/v1/nothing-here"_s).status, 404);
    }

    // A member removed from the home loses every token at once.
    void removedMembersTokensStop()
    {
        HubSim sim;
        QVERIFY(sim.start());
        // This first read shows that the guest token works, so the 401 after the removal can only
        // come from the removal. The three calls must keep their order and share one simulator.
        QCOMPARE(call(sim, "GET", u"api/v1/devices"_s, kGuest).status, 200);
        QCOMPARE(call(sim, "DELETE", u"api/v1/members/m-ben"_s).status, 204);
        QCOMPARE(call(sim, "GET", u"api/v1/devices"_s, kGuest).status, 401);
    }

    void oldHubHasNoNewerFeatures()
    {
        HubSim sim;
        SimFixture::oldHub(sim);
        QVERIFY(sim.start());
        // Hub information is readable without a token, so a client can learn what the hub offers
        // before it signs in.
        const QJsonObject info = call(sim, "GET", u"api/v1/hub"_s, QString()).json();
        QCOMPARE(info.value(u"hubId"_s).toString(), sim.hubId());
        // These keys must be absent, not merely false. The key is passed as the message so that a
        // failure tells which one was found.
        for (const char *key : {"pairing", "wifiNetworks", "apiKeys", "chat", "roomPictures", "photos", "aiRuns"})
            QVERIFY2(!info.contains(QString::fromLatin1(key)), key);
        // The calls go out as the owner, so a 404 means that the path does not exist on this hub,
        // not that a role was refused.
        for (const QString &path : {u"api/v1/api-keys"_s, u"api/v1/permissions"_s, u"api/v1/settings/wifi"_s, u"api/v1/settings/mqtt"_s,
                                    u"api/v1/system/update"_s})
            QCOMPARE(call(sim, "GET", path).status, 404);
        // The hub still serves its older paths, which rules out a simulator that answers 404 to
        // everything.
        QCOMPARE(call(sim, "GET", u"api/v1/devices"_s).status, 200);
    }

    void fixtureOptionsShapeTheHub()
    {
        HubSim sim;
        // Five options are laid on one simulator to show that they combine. The sizes given here,
        // 1000 devices, 60 rooms and 8 zones, return as exact counts below.
        SimFixture::setDeviceCount(sim, 1000);
        SimFixture::setRoomCount(sim, 60, 8);
        SimFixture::radioStandDown(sim);
        SimFixture::memoryPressure(sim);
        SimFixture::coordinatorProblem(sim);
        QVERIFY(sim.start());
        const QJsonArray devices = call(sim, "GET", u"api/v1/devices"_s).array();
        QCOMPARE(devices.size(), 1000);
        QSet<QString> ids;
        for (const QJsonValue &d : devices)
            ids.insert(d.toObject().value(u"id"_s).toString());
        // The set drops duplicates, so it reaches 1000 only when no two devices share an id.
        QCOMPARE(ids.size(), 1000);
        // Rooms over eight zones, some in none; offline devices of each kind of whereabouts.
        const QJsonArray rooms = call(sim, "GET", u"api/v1/rooms"_s).array();
        QCOMPARE(rooms.size(), 60);
        QCOMPARE(call(sim, "GET", u"api/v1/zones"_s).array().size(), 8);
        QSet<QString> roomIds;
        int zoneless = 0;
        for (const QJsonValue &r : rooms) {
            roomIds.insert(r.toObject().value(u"id"_s).toString());
            // Adds one for a room without the "zoneId" key. With 60 rooms and 6 such, 54 are in a
            // zone.
            zoneless += r.toObject().contains(u"zoneId"_s) ? 0 : 1;
        }
        QCOMPARE(zoneless, 6);
        int unnamedElsewhere = 0;
        int namedElsewhere = 0;
        for (const QJsonValue &d : devices) {
            const QJsonObject device = d.toObject();
            // A device may be in no room, but a room it names must be among those listed above.
            if (device.contains(u"roomId"_s))
                QVERIFY(roomIds.contains(device.value(u"roomId"_s).toString()));
            // A missing key gives an undefined value, which is not an object, so devices without
            // this field are passed over.
            const QJsonValue elsewhere = device.value(u"offlineElsewhere"_s);
            // The conditional picks the counter to raise: a device seen elsewhere counts as named
            // when its object holds "network", otherwise as unnamed.
            if (elsewhere.isObject())
                ++(elsewhere.toObject().contains(u"network"_s) ? namedElsewhere : unnamedElsewhere);
        }
        // Only the presence of both kinds is required, so the fixture may change how many of each
        // it makes.
        QVERIFY(unnamedElsewhere > 0);
        QVERIFY(namedElsewhere > 0);
        const QJsonObject info = call(sim, "GET", u"api/v1/hub"_s, QString()).json();
        const QJsonObject radio = info.value(u"radio"_s).toObject();
        // The stand-down and the memory pressure must appear side by side in one "radio" object,
        // so neither option may overwrite the other's part.
        QCOMPARE(radio.value(u"standDown"_s).toObject().value(u"reason"_s).toString(), u"out-of-memory"_s);
        QVERIFY(radio.value(u"pressure"_s).toObject().value(u"willStandDown"_s).toBool());
        const QJsonObject zigbee = info.value(u"zigbee"_s).toObject();
        QVERIFY(!zigbee.value(u"connected"_s).toBool());
        QCOMPARE(zigbee.value(u"problem"_s).toObject().value(u"kind"_s).toString(), u"firmware-too-old"_s);
    }

    void radioBoards()
    {
        HubSim stopped;
        // The false argument asks for a stand-down without a retry, unlike the default used in the
        // case above.
        SimFixture::radioStandDown(stopped, false);
        QVERIFY(stopped.start());
        const QJsonObject standDown =
            call(stopped, "GET", u"api/v1/hub"_s, QString()).json().value(u"radio"_s).toObject().value(u"standDown"_s).toObject();
        QCOMPARE(standDown.value(u"count"_s).toInt(), 2);
        // Compared as a QJsonValue because toBool() would also read a missing key as false. This
        // way the key has to be present and hold false.
        QCOMPARE(standDown.value(u"willRetry"_s), QJsonValue(false));
        QCOMPARE(standDown.value(u"suspended"_s), QJsonValue(true));

        HubSim both;
        SimFixture::bothRadiosBoard(both);
        QVERIFY(both.start());
        const QJsonObject info = call(both, "GET", u"api/v1/hub"_s, QString()).json();
        const QJsonObject radio = info.value(u"radio"_s).toObject();
        QVERIFY(radio.value(u"canRunBoth"_s).toBool());
        QVERIFY(radio.value(u"modes"_s).toArray().contains(u"both"_s));
        // Zigbee is not connected here either, but without a "problem": on this board that is a
        // normal state, unlike with coordinatorProblem().
        QVERIFY(!info.value(u"zigbee"_s).toObject().value(u"connected"_s).toBool());
        QVERIFY(!info.value(u"zigbee"_s).toObject().contains(u"problem"_s));
    }

    void aiVariants_data()
    {
        // Each row pairs a variant with the error a remap must meet. An empty error means that the
        // remap succeeds.
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("remapError");
        QTest::addRow("none") << u"none"_s << u"ai_not_configured"_s;
        QTest::addRow("legacy") << u"legacy"_s << u"ai_not_configured"_s;
        // Switched off has its own code, so a client can tell it from AI that was never set up.
        QTest::addRow("disabled") << u"disabled"_s << u"ai_disabled"_s;
        QTest::addRow("openai") << u"openai"_s << QString();
        // The paused variants still accept a remap. The pause shows only in the settings'
        // "lastError", checked below.
        QTest::addRow("paused") << u"paused"_s << QString();
        QTest::addRow("paused until") << u"paused-until"_s << QString();
        QTest::addRow("single") << u"single"_s << QString();
        QTest::addRow("portraits") << u"portraits"_s << QString();
        QTest::addRow("agent without provider") << u"agent-without-provider"_s << QString();
    }
    void aiVariants()
    {
        QFETCH(QString, variant);
        QFETCH(QString, remapError);
        HubSim sim;
        QVERIFY(SimFixture::setAIVariant(sim, variant));
        // An unknown name must be reported as false and must leave the variant set above in force,
        // since the checks that follow depend on it.
        QVERIFY(!SimFixture::setAIVariant(sim, u"weather"_s));
        QVERIFY(sim.start());
        const Reply remap = post(sim, u"api/v1/devices/d-lamp/remap"_s, {});
        // For "disabled" the row holds "ai_disabled", so 409 and that code are expected. For
        // "openai" it is empty, so 200 and no error.
        QCOMPARE(remap.status, remapError.isEmpty() ? 200 : 409);
        QCOMPARE(remap.error(), remapError);
        const QJsonObject settings = call(sim, "GET", u"api/v1/settings/ai"_s).json();
        QCOMPARE(settings.value(u"legacySubscriptionToken"_s).toBool(), variant == u"legacy"_s);
        const QJsonObject lastError = settings.value(u"status"_s).toObject().value(u"lastError"_s).toObject();
        // The prefix covers both "paused" and "paused-until". Only the second also has "resetAt",
        // which the next line checks.
        QCOMPARE(!lastError.isEmpty(), variant.startsWith(u"paused"_s));
        QCOMPARE(lastError.contains(u"resetAt"_s), variant == u"paused-until"_s);
        // The comparisons hold in both directions: the key must be missing for "single" and
        // present for the other variants.
        QCOMPARE(settings.contains(u"providers"_s), variant != u"single"_s);
        // "disabled" still counts as having a key, so switching AI off is kept apart from having
        // none.
        QCOMPARE(settings.value(u"hasKey"_s).toBool(), variant != u"none"_s && variant != u"legacy"_s);
        QCOMPARE(settings.contains(u"portraits"_s), variant == u"portraits"_s);
        // Just this one variant leaves the assistant's provider out, and a client has to cope with
        // its absence.
        QCOMPARE(settings.value(u"assistant"_s).toObject().contains(u"provider"_s), variant != u"agent-without-provider"_s);
    }

    // Changing the AI settings takes "hub.ai"; a key sent is never answered back.
    void aiSettingsChange()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const QByteArray key = "sk-proj-never-echoed-1234";
        const Reply saved = call(sim, "PATCH", u"api/v1/settings/ai"_s, kOwner,
                                 QJsonObject{{u"openaiApiKey"_s, QString::fromLatin1(key)}});
        QCOMPARE(saved.status, 200);
        // The raw body is searched, so the key would be found in whichever field it came back.
        QVERIFY(!saved.body.contains(key));
        // Shows that the key was taken in, so its absence from the answer does not mean it was
        // ignored.
        QVERIFY(saved.json().value(u"providers"_s).toObject().value(u"openai"_s).toObject().value(u"hasKey"_s).toBool());
        const Reply refused = call(sim, "PATCH", u"api/v1/settings/ai"_s, u"sim-token-admin"_s,
                                   QJsonObject{{u"enabled"_s, false}});
        // Only the status is checked here. The code and the permission of this refusal are covered
        // by the table's row for AI settings.
        QCOMPARE(refused.status, 403);
    }
};

// A QCoreApplication is enough: the network calls and their event loops need one, but no window is
// opened, so the tests run without a display.
QTEST_GUILESS_MAIN(TestHubSimAccess)
#include "tst_hubsim_access.moc"
