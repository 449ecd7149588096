// What moves on by itself, driven by the simulator's clock: the permit-join window, Wi-Fi changes
// and automatic updates; with the refusals that belong to them.
#include "simfixture.h"
#include "simhttp.h"

using namespace simhttp;

namespace {

// Checks the parts of the hub that change with time: each test sends a request over HTTP, moves
// the simulator's clock with advance(), and reads the state back through the same API. Nothing
// here waits for real seconds, so counters and timestamps can be compared exactly. The small
// helpers fetch one part of an answer each, and what they return is a snapshot that has to be
// fetched again after the clock has moved. Some tests edit sim.state() directly to reach a
// situation the API does not offer them.
QJsonObject permitJoinOf(HubSim &sim)
{
    return call(sim, "GET", u"api/v1/hub"_s, QString()).json().value(u"zigbee"_s).toObject().value(u"permitJoin"_s).toObject();
}

QJsonObject network(const QString &ssid, const QString &passphrase)
{
    return QJsonObject{{u"ssid"_s, ssid}, {u"passphrase"_s, passphrase}, {u"hidden"_s, false}};
}

QJsonObject wifiOf(HubSim &sim)
{
    return call(sim, "GET", u"api/v1/settings/wifi"_s).json();
}

// Keeps the order of the hub's list, so comparing the result also checks that a new network is put
// at the end.
QStringList ssids(const QJsonObject &wifi)
{
    QStringList out;
    for (const QJsonValue &n : wifi.value(u"networks"_s).toArray())
        out.append(n.toObject().value(u"ssid"_s).toString());
    return out;
}

// The answer has "last", the latest attempt, and "window", the time span for installing. "last"
// can be missing, which reads as an empty object.
QJsonObject automaticOf(HubSim &sim)
{
    return call(sim, "GET", u"api/v1/system/update"_s).json().value(u"automatic"_s).toObject();
}

} // namespace

class TestHubSimClock : public QObject
{
    Q_OBJECT
private slots:
    void permitJoinCountsDownAndCloses()
    {
        HubSim sim;
        QVERIFY(sim.start());
        // A request for 600 seconds is granted as 254, and the answer names the granted time, not
        // the one asked for.
        const Reply opened = post(sim, u"api/v1/zigbee/permit-join"_s, {{u"seconds"_s, 600}});
        QCOMPARE(opened.status, 200);
        QCOMPARE(opened.json(), (QJsonObject{{u"permitJoin"_s, true}, {u"seconds"_s, 254}}));
        QCOMPARE(permitJoinOf(sim), (QJsonObject{{u"active"_s, true}, {u"remainingSeconds"_s, 254}}));
        // 254 - 100 leaves 154, and advancing by exactly that much must close the window: at 0
        // seconds left it is no longer active.
        sim.clock().advance(100 * 1000);
        QCOMPARE(permitJoinOf(sim).value(u"remainingSeconds"_s).toInt(), 154);
        sim.clock().advance(154 * 1000);
        QCOMPARE(permitJoinOf(sim), (QJsonObject{{u"active"_s, false}, {u"remainingSeconds"_s, 0}}));

        // Closing early, and a window opened again, count from the new request.
        post(sim, u"api/v1/zigbee/permit-join"_s, {{u"seconds"_s, 60}});
        // Zero seconds is a valid request that closes the window, unlike the negative and
        // fractional values below, which get a 400.
        QCOMPARE(post(sim, u"api/v1/zigbee/permit-join"_s, {{u"seconds"_s, 0}}).json().value(u"permitJoin"_s), QJsonValue(false));
        // This passes the moment at which the 60-second window would have run out; the window
        // closed early has to stay closed.
        sim.clock().advance(60 * 1000);
        QCOMPARE(permitJoinOf(sim).value(u"active"_s), QJsonValue(false));
        QCOMPARE(post(sim, u"api/v1/zigbee/permit-join"_s, {{u"seconds"_s, -1}}).status, 400);
        QCOMPARE(post(sim, u"api/v1/zigbee/permit-join"_s, {{u"seconds"_s, 1.5}}).status, 400);
    }

    void joiningDevicesEnterTheList()
    {
        HubSim sim;
        QVERIFY(sim.start());
        post(sim, u"api/v1/zigbee/permit-join"_s, {{u"seconds"_s, 120}});
        // Ten seconds into the open window a device has joined by itself, and it stands last in
        // the list.
        sim.clock().advance(10 * 1000);
        const QJsonArray devices = call(sim, "GET", u"api/v1/devices"_s).array();
        QCOMPARE(devices.size(), 4);
        QCOMPARE(devices.last().toObject().value(u"name"_s).toString(), u"Hallway motion sensor"_s);
        QCOMPARE(devices.last().toObject().value(u"externalId"_s).toString(), u"0x00158d0009a1b2c3"_s);
    }

    void wifiChangeIsPendingThenFinished_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addRow("joined") << u"joined"_s;
        QTest::addRow("failed") << u"failed"_s;
    }
    void wifiChangeIsPendingThenFinished()
    {
        QFETCH(QString, outcome);
        HubSim sim;
        // The outcome is set before the request that meets it. setWiFiOutcome() returns false for
        // a word it does not know, so a misspelt row fails here instead of testing some other
        // outcome.
        QVERIFY(SimFixture::setWiFiOutcome(sim, outcome));
        QVERIFY(sim.start());
        const Reply added = post(sim, u"api/v1/settings/wifi/networks"_s, network(u"Attic"_s, u"correct horse"_s));
        // The 200 says only that the hub took the change on. Whether the network was joined shows
        // later, in "lastChange", in both rows.
        QCOMPARE(added.status, 200);
        QCOMPARE(added.json().value(u"change"_s).toObject().value(u"state"_s).toString(), u"pending"_s);
        QVERIFY(wifiOf(sim).value(u"pending"_s).toBool());
        // A second change meanwhile waits its turn.
        const Reply second = post(sim, u"api/v1/settings/wifi/networks"_s, network(u"Shed"_s, u"password1"_s));
        QCOMPARE(second.status, 409);
        QCOMPARE(second.error(), u"wifi_change_pending"_s);
        // Removing a network waits behind the same pending change as adding one. The network
        // itself can be removed, as the last line of this test shows, so the pending change is the
        // sole reason for this refusal.
        QCOMPARE(call(sim, "DELETE", u"api/v1/settings/wifi/networks/w-cabin"_s).error(), u"wifi_change_pending"_s);

        sim.clock().advance(5 * 1000);
        const QJsonObject wifi = wifiOf(sim);
        QVERIFY(!wifi.value(u"pending"_s).toBool());
        const QJsonObject last = wifi.value(u"lastChange"_s).toObject();
        // The id ties the finished change to the request that began it, so the result cannot be
        // taken for that of the refused second request.
        QCOMPARE(last.value(u"id"_s), added.json().value(u"change"_s).toObject().value(u"id"_s));
        QCOMPARE(last.value(u"ssid"_s).toString(), u"Attic"_s);
        if (outcome == u"joined"_s) {
            QCOMPARE(last.value(u"state"_s).toString(), u"applied"_s);
            QCOMPARE(ssids(wifi), (QStringList{u"Maple-Home"_s, u"Cabin 5G"_s, u"Attic"_s}));
        } else {
            QCOMPARE(last.value(u"state"_s).toString(), u"failed"_s);
            QCOMPARE(last.value(u"error"_s).toString(), u"wifi_change_failed"_s);
            QVERIFY(!last.value(u"detail"_s).toString().isEmpty());
            // A failed join leaves the list as it was before the request.
            QCOMPARE(ssids(wifi), (QStringList{u"Maple-Home"_s, u"Cabin 5G"_s}));
        }
        // Searches the whole answer, "lastChange" and its texts included, because the hub must not
        // repeat the password in any field.
        QVERIFY(!QJsonDocument(wifi).toJson().contains("correct horse"));
        QCOMPARE(call(sim, "DELETE", u"api/v1/settings/wifi/networks/w-cabin"_s).status, 200);
    }

    void wifiRefusals_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("passphrase");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("detail");
        const QString length = u"A Wi-Fi password is 8 to 63 characters long."_s;
        QTest::addRow("8 bytes") << u"A"_s << u"12345678"_s << 200 << QString() << QString();
        QTest::addRow("63 bytes") << u"A"_s << QString(63, u'p') << 200 << QString() << QString();
        QTest::addRow("7 bytes") << u"A"_s << u"1234567"_s << 400 << u"invalid_passphrase"_s << length;
        QTest::addRow("64 non-hex") << u"A"_s << QString(64, u'p') << 400 << u"invalid_passphrase"_s << length;
        // 64 characters are accepted when all of them are hex digits, in either case, since that
        // is the written form of a 256-bit WPA key. The same length in other characters, or 65 hex
        // digits, is refused.
        QTest::addRow("64 hex digits") << u"A"_s << QString(32, u'a') + QString(32, u'F') << 200 << QString() << QString();
        QTest::addRow("65 hex digits") << u"A"_s << QString(65, u'a') << 400 << u"invalid_passphrase"_s << length;
        // The length counts in UTF-8 bytes. Here 32 characters of two bytes make 64, over the
        // limit and not hex; the 30 characters of the next row make 60 and fit.
        QTest::addRow("32 two-byte characters") << u"A"_s << QString(32, QChar(0xe9)) << 400 << u"invalid_passphrase"_s << length;
        QTest::addRow("30 two-byte characters") << u"A"_s << QString(30, QChar(0xe9)) << 200 << QString() << QString();
        QTest::addRow("empty") << u"A"_s << QString() << 400 << u"invalid_passphrase"_s
                               << u"The hub only joins networks that have a password."_s;
        // The euro sign takes three bytes in UTF-8, so 11 of them make 33, one over the limit,
        // although the name has only 11 characters.
        QTest::addRow("name of 33 bytes") << QString(11, QChar(0x20ac)) << u"password1"_s << 400 << u"invalid_ssid"_s
                                          << u"A Wi-Fi name is at most 32 bytes long."_s;
        QTest::addRow("known name") << u"Cabin 5G"_s << u"password1"_s << 409 << u"wifi_network_exists"_s << QString();
    }
    void wifiRefusals()
    {
        QFETCH(QString, ssid);
        QFETCH(QString, passphrase);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, detail);
        HubSim sim;
        QVERIFY(sim.start());
        const Reply reply = post(sim, u"api/v1/settings/wifi/networks"_s, network(ssid, passphrase));
        QCOMPARE(reply.status, status);
        // Accepted rows expect empty texts, and a missing key also reads as an empty string, so
        // the same comparisons serve both kinds of row.
        QCOMPARE(reply.error(), error);
        QCOMPARE(reply.json().value(u"detail"_s).toString(), detail);
    }

    void wifiLimitsAndUnavailability()
    {
        HubSim sim;
        QVERIFY(sim.start());
        QCOMPARE(post(sim, u"api/v1/settings/wifi/networks"_s, network(u"Three"_s, u"password3"_s)).status, 200);
        // Lets the change finish. Without this the next request would be refused as
        // wifi_change_pending and never reach the limit.
        sim.clock().advance(5 * 1000);
        QCOMPARE(post(sim, u"api/v1/settings/wifi/networks"_s, network(u"Four"_s, u"password4"_s)).status, 200);
        sim.clock().advance(5 * 1000);
        // The hub starts with two networks, so "Three" and "Four" bring it to four, and the fifth
        // is refused.
        QCOMPARE(post(sim, u"api/v1/settings/wifi/networks"_s, network(u"Five"_s, u"password5"_s)).error(), u"wifi_network_limit"_s);
        QCOMPARE(call(sim, "DELETE", u"api/v1/settings/wifi/networks/w-home"_s).error(), u"wifi_network_connected"_s);

        // toObject() returns a copy, so the edited object has to be inserted into the state again
        // before the hub sees it.
        QJsonObject wifi = sim.state().value(u"wifi"_s).toObject();
        wifi.insert(u"available"_s, false);
        wifi.insert(u"reason"_s, u"not-installed"_s);
        sim.state().insert(u"wifi"_s, wifi);
        const Reply refused = post(sim, u"api/v1/settings/wifi/networks"_s, network(u"Six"_s, u"password6"_s));
        QCOMPARE(refused.status, 409);
        // The list is still full at this point, so the missing Wi-Fi support is reported ahead of
        // the network limit.
        QCOMPARE(refused.error(), u"wifi_unsupported"_s);
        QCOMPARE(refused.json().value(u"reason"_s).toString(), u"not-installed"_s);
    }

    void wifiSystemRefusesAtOnce()
    {
        HubSim sim;
        QVERIFY(SimFixture::setWiFiOutcome(sim, u"refused"_s));
        // The unknown word is turned down and leaves the earlier choice in force, as the 502 below
        // shows.
        QVERIFY(!SimFixture::setWiFiOutcome(sim, u"maybe"_s));
        QVERIFY(sim.start());
        const Reply refused = post(sim, u"api/v1/settings/wifi/networks"_s, network(u"Attic"_s, u"correct horse"_s));
        // The refusal comes with the answer itself. No change is left pending, so the clock need
        // not move before the list is read.
        QCOMPARE(refused.status, 502);
        QCOMPARE(refused.error(), u"wifi_change_failed"_s);
        QVERIFY(!refused.json().value(u"detail"_s).toString().isEmpty());
        QCOMPARE(ssids(wifiOf(sim)), (QStringList{u"Maple-Home"_s, u"Cabin 5G"_s}));
        QVERIFY(!wifiOf(sim).value(u"pending"_s).toBool());
    }

    // Without words, for a hub whose system gives none: the refusal code alone, and nothing else
    // of the state changes. Members without "hub.wifi" and old hubs are refused before that.
    void wifiRefusalsWithoutWords()
    {
        HubSim sim;
        QVERIFY(SimFixture::setWiFiOutcome(sim, u"refused-quietly"_s));
        QVERIFY(sim.start());
        const Reply quiet = post(sim, u"api/v1/settings/wifi/networks"_s, network(u"Attic"_s, u"correct horse"_s));
        QCOMPARE(quiet.status, 502);
        // Compares the whole body, so an extra "detail" or any other key would fail. Removing a
        // network must give the very same body.
        QCOMPARE(quiet.json(), (QJsonObject{{u"error"_s, u"wifi_change_failed"_s}}));
        QCOMPARE(call(sim, "DELETE", u"api/v1/settings/wifi/networks/w-cabin"_s).json(), quiet.json());
        QCOMPARE(ssids(wifiOf(sim)), (QStringList{u"Maple-Home"_s, u"Cabin 5G"_s}));

        // Turns the running hub into an old one. The request that met a 502 above now gets a 404,
        // so the missing route is decided before the scripted outcome plays a part.
        SimFixture::oldHub(sim);
        QCOMPARE(call(sim, "GET", u"api/v1/settings/wifi"_s).status, 404);
        QCOMPARE(post(sim, u"api/v1/settings/wifi/networks"_s, network(u"Attic"_s, u"correct horse"_s)).status, 404);
    }

    void updateRunsThroughItsStates()
    {
        HubSim sim;
        QVERIFY(sim.start());
        QCOMPARE(automaticOf(sim).value(u"last"_s).toObject().value(u"reason"_s).toString(), u"in_use"_s);
        // Each 30 seconds bring one move: postponed again at 30, waiting at 60, installed at 90.
        sim.clock().advance(30 * 1000);
        QJsonObject last = automaticOf(sim).value(u"last"_s).toObject();
        QCOMPARE(last.value(u"outcome"_s).toString(), u"postponed"_s);
        // The outcome alone would not show that a new attempt took place, so its time is compared
        // with the clock.
        QCOMPARE(last.value(u"at"_s).toString(), sim.clock().nowText());
        sim.clock().advance(30 * 1000);
        last = automaticOf(sim).value(u"last"_s).toObject();
        QCOMPARE(last.value(u"outcome"_s).toString(), u"waiting"_s);
        QCOMPARE(last.value(u"until"_s).toString(), sim.clock().now().addSecs(30).toString(Qt::ISODate));
        // Read before the installation, because that moves the window on by a day and the old
        // start is needed for the comparison.
        const QString windowFrom = automaticOf(sim).value(u"window"_s).toObject().value(u"from"_s).toString();
        sim.clock().advance(30 * 1000);
        const QJsonObject installed = automaticOf(sim);
        // After the installation "last" is gone altogether, and the hub reports version 1.8.3.
        QVERIFY(!installed.contains(u"last"_s));
        QCOMPARE(installed.value(u"window"_s).toObject().value(u"from"_s).toString(),
                 QDateTime::fromString(windowFrom, Qt::ISODate).addDays(1).toString(Qt::ISODate));
        QCOMPARE(call(sim, "GET", u"api/v1/hub"_s, QString()).json().value(u"version"_s).toString(), u"1.8.3"_s);
    }

    void updatesSwitchedOffStandStill()
    {
        HubSim sim;
        QVERIFY(sim.start());
        QCOMPARE(call(sim, "PUT", u"api/v1/system/update/automatic"_s, kOwner, QJsonObject{{u"enabled"_s, false}}).status, 200);
        // With updates on, 90 seconds are enough to install, so 300 would show any progress. The
        // outcome and the version have to stay as they were.
        sim.clock().advance(300 * 1000);
        QCOMPARE(automaticOf(sim).value(u"last"_s).toObject().value(u"outcome"_s).toString(), u"postponed"_s);
        QCOMPARE(call(sim, "GET", u"api/v1/hub"_s, QString()).json().value(u"version"_s).toString(), u"1.8.2"_s);
        call(sim, "PUT", u"api/v1/system/update/automatic"_s, kOwner, QJsonObject{{u"enabled"_s, true}});
        sim.clock().advance(30 * 1000);
        // Once switched on again, the update makes its next attempt within one 30-second step, and
        // the attempt bears the current time.
        QCOMPARE(automaticOf(sim).value(u"last"_s).toObject().value(u"at"_s).toString(), sim.clock().nowText());
    }

    void agentRefusesWithoutADevice()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const Reply offline = post(sim, u"api/v1/devices/d-plug/remap"_s, {});
        QCOMPARE(offline.status, 409);
        QCOMPARE(offline.error(), u"no_device"_s);
        // The JSON values are copies at each level: the sensor goes back into the array, and the
        // array back into the state, or the hub would still see it online.
        QJsonArray devices = sim.state().value(u"devices"_s).toArray();
        QJsonObject sensor = devices.at(1).toObject();
        sensor.insert(u"online"_s, false);
        devices.replace(1, sensor);
        sim.state().insert(u"devices"_s, devices);
        // The mapping is addressed by the hash of the device just taken offline, so the repair
        // finds no online device to work with.
        const QString hash = sensor.value(u"recognition"_s).toObject().value(u"exposesHash"_s).toString();
        const Reply repair = post(sim, u"api/v1/device-mappings/"_s + hash + u"/repair"_s, {});
        QCOMPARE(repair.status, 409);
        QCOMPARE(repair.error(), u"no_device"_s);
        SimFixture::setAIVariant(sim, u"disabled"_s);
        // The device is still offline, yet the error changes, so a switched-off AI is reported
        // before a missing device.
        QCOMPARE(post(sim, u"api/v1/device-mappings/"_s + hash + u"/repair"_s, {}).error(), u"ai_disabled"_s);
    }
};

QTEST_GUILESS_MAIN(TestHubSimClock)
#include "tst_hubsim_clock.moc"
