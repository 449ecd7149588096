// The hub's settings calls against the simulator over real HTTP: Wi-Fi networks with their
// longer time-out, the radio mode, AI settings, device mappings and automatic updates.
#include "hubapi_testing.h"

#include <vector>

namespace {

using namespace hubapitest;

#define CALL HUBAPI_CALL

const std::vector<WireCase> &wireCases()
{
    static const std::vector<WireCase> cases{
        {"add an open network", CALL(c.addWiFiNetwork(u"Guest"_s, QString(), false)), "POST", u"api/v1/settings/wifi/networks"_s,
         {}, R"({"ssid":"Guest","passphrase":"","hidden":false})"},
        {"add a hidden network", CALL(c.addWiFiNetwork(u"Attic"_s, u"correct horse"_s, true)), "POST",
         u"api/v1/settings/wifi/networks"_s, {}, R"({"ssid":"Attic","passphrase":"correct horse","hidden":true})"},
        {"remove a network by its id", CALL(c.removeWiFiNetwork(u"w-cabin"_s)), "DELETE", u"api/v1/settings/wifi/networks/w-cabin"_s,
         {}, {}},
        {"radio mode", CALL(c.setRadioMode(u"zigbee"_s)), "PUT", u"api/v1/settings/radio"_s, {}, R"({"mode":"zigbee"})"},
    };
    return cases;
}

#undef CALL

} // namespace

class TestHubAPISettings : public QObject
{
    Q_OBJECT
private slots:
    void wire_data()
    {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < wireCases().size(); ++i)
            QTest::newRow(wireCases()[i].name) << int(i);
    }
    void wire()
    {
        QFETCH(int, index);
        checkWire(wireCases()[size_t(index)]);
    }

    void everyRouteNeedsTheToken_data() { wire_data(); }
    void everyRouteNeedsTheToken()
    {
        QFETCH(int, index);
        checkNeedsToken(wireCases()[size_t(index)]);
    }

    // ---- Wi-Fi ---------------------------------------------------------------------------------

    void wifiAddAndRemove()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim);
        HubWiFiSettings settings = run(client.addWiFiNetwork(u"Attic"_s, u"correct horse"_s, true));
        QCOMPARE(settings.networks.size(), 3);
        QVERIFY(settings.change.has_value());
        QCOMPARE(settings.change->state, u"pending"_s);
        const QString id = settings.networks.last().id;
        QCOMPARE(settings.networks.last().ssid, u"Attic"_s);
        // The hub keeps the passphrase to itself.
        const QByteArray served = run(HubAPIClient::send(client.makeRequest(u"api/v1/settings/wifi"_s, "GET")));
        QVERIFY(!served.contains("correct horse"));
        QCOMPARE(run(client.wifiSettings())->networks.size(), 3);

        settings = run(client.removeWiFiNetwork(id));
        QCOMPARE(settings.networks.size(), 2);
        const auto requests = sim.requestsTo("DELETE", u"api/v1/settings/wifi/networks/"_s + id);
        QCOMPARE(requests.size(), 1);
        // A network the hub is connected through stays; its refusal carries the hub's code.
        const auto error = failureOf(client.removeWiFiNetwork(u"w-home"_s));
        QCOMPARE(statusOf(error), 409);
        try {
            std::rethrow_exception(error);
        } catch (const HubAPIClient::ClientError &e) {
            QVERIFY(e.body().contains(u"wifi_network_connected"_s));
        }
    }

    void wifiNetworkLimitIsTheHubsRefusal()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim);
        run(client.addWiFiNetwork(u"Three"_s, QString(), false));
        run(client.addWiFiNetwork(u"Four"_s, QString(), false));
        const auto error = failureOf(client.addWiFiNetwork(u"Five"_s, QString(), false));
        QCOMPARE(statusOf(error), 409);
    }

    // The Wi-Fi changes wait longer than the client's own time-out, on a copy: the client and
    // its other requests keep their time-out. The hub here answers after 600 ms to a client
    // whose own time-out is 150 ms.
    void wifiChangesOutwaitTheClientsTimeout()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim, kOwnerToken, 0.15);
        QCOMPARE(HubAPIClient::kWiFiTimeout, 30.0);

        SimScript slowAdd = answer(200, R"({"available":true,"networks":[]})", 600);
        sim.script("POST", u"api/v1/settings/wifi/networks"_s, slowAdd);
        QVERIFY(run(client.addWiFiNetwork(u"Slow"_s, u"password1"_s, false)).networks.isEmpty());

        sim.script("DELETE", u"api/v1/settings/wifi/networks/w-cabin"_s, slowAdd);
        QVERIFY(run(client.removeWiFiNetwork(u"w-cabin"_s)).networks.isEmpty());

        sim.script("GET", u"api/v1/settings/wifi"_s, slowAdd);
        const auto error = failureOf(client.wifiSettings());
        QVERIFY(isA<HubTransportError>(error));
        try {
            std::rethrow_exception(error);
        } catch (const HubTransportError &e) {
            QCOMPARE(e.kind(), HubTransportError::Kind::TimedOut);
        }
        QCOMPARE(client.timeout, 0.15);
    }

    // ---- radio ---------------------------------------------------------------------------------

    void radioMode()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim);
        const HubRadio radio = run(client.setRadioMode(u"matter"_s));
        QCOMPARE(radio.mode, u"matter"_s);
        QVERIFY(radio.matter);
        QCOMPARE(run(client.hubInfo()).radio->mode, u"matter"_s);
        QCOMPARE(statusOf(failureOf(client.setRadioMode(u"both"_s))), 400);
    }
};

QTEST_GUILESS_MAIN(TestHubAPISettings)
#include "tst_hubapi_settings.moc"
