// The hub's settings calls against the simulator over real HTTP: Wi-Fi networks with their
// longer time-out, the radio mode, AI settings, device mappings and automatic updates.
#include "hubapi_testing.h"

#include <vector>

namespace {

using namespace hubapitest;

// The simulator knows both hashes from the start: mappingUploadRoundTrip shows this one applied to
// d-lamp and the next one to d-sensor. The tests there depend on that pairing.
const QString kLampHash = u"3f9a0c7e5b1d48a2c6e9f0b3a7d5e1c48b2f6a9d0e3c7b5a1f4d8e2c6b9a0f3e"_s;
const QString kSensorHash = u"a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90"_s;
// A mapping file as a user might have it: its own spacing and key order, which must reach the hub
// unchanged.
const QByteArray kUserMapping = "{\n  \"vendor\" : \"Acme Lights\",\n  \"endpoints\": [ {\"name\": \"light\", \"controls\": [\"state\"]} ]\n}\n";

// Lets a table row fill in a patch within a single expression. A plain function pointer is enough,
// since a lambda without captures converts to one, even with an auto parameter; a lambda that
// captures something would not compile here.
HubAPIClient::AISettingsPatch patch(void (*set)(HubAPIClient::AISettingsPatch &))
{
    // Starts with no field named. What set leaves alone is not sent, as the empty patch row shows
    // with its body {}.
    HubAPIClient::AISettingsPatch p;
    set(p);
    return p;
}

// A hub that joins networks without a password (the simulator refuses them by default).
void acceptOpenNetworks(HubSim &sim)
{
    // toObject gives a copy. The flag is added to it and the whole object is put back, which keeps
    // the simulator's other Wi-Fi state.
    QJsonObject wifi = sim.state().value(u"wifi"_s).toObject();
    wifi.insert(u"openNetworks"_s, true);
    sim.state().insert(u"wifi"_s, wifi);
}

// As in the other table, the expressions use a client c that the macro supplies.
#define CALL HUBAPI_CALL

const std::vector<WireCase> &wireCases()
{
    // Two more fields may follow the body: whether it is compared as raw bytes, and a function
    // that prepares the simulator before the call. The open network row needs the second, because
    // its empty passphrase would be refused otherwise; the mapping upload needs the first, because
    // its spacing is part of what is checked.
    static const std::vector<WireCase> cases{
        {"add an open network", CALL(c.addWiFiNetwork(u"Guest"_s, QString(), false)), "POST", u"api/v1/settings/wifi/networks"_s,
         {}, R"({"ssid":"Guest","passphrase":"","hidden":false})", false, acceptOpenNetworks},
        {"add a hidden network", CALL(c.addWiFiNetwork(u"Attic"_s, u"correct horse"_s, true)), "POST",
         u"api/v1/settings/wifi/networks"_s, {}, R"({"ssid":"Attic","passphrase":"correct horse","hidden":true})"},
        {"remove a network by its id", CALL(c.removeWiFiNetwork(u"w-cabin"_s)), "DELETE", u"api/v1/settings/wifi/networks/w-cabin"_s,
         {}, {}},
        {"radio mode", CALL(c.setRadioMode(u"zigbee"_s)), "PUT", u"api/v1/settings/radio"_s, {}, R"({"mode":"zigbee"})"},

        {"ai settings", CALL(c.aiSettings()), "GET", u"api/v1/settings/ai"_s, {}, {}},
        {"ai: request logging only", CALL(c.updateAISettings(patch([](auto &p) { p.recordExchanges = true; }))), "PATCH",
         u"api/v1/settings/ai"_s, {}, R"({"recordExchanges":true})"},
        {"ai: recognition off", CALL(c.updateAISettings(patch([](auto &p) { p.enabled = false; }))), "PATCH",
         u"api/v1/settings/ai"_s, {}, R"({"enabled":false})"},
        {"ai: remove a saved key", CALL(c.updateAISettings(patch([](auto &p) { p.clear = u"anthropic"_s; }))), "PATCH",
         u"api/v1/settings/ai"_s, {}, R"({"clear":"anthropic"})"},
        {"ai: save a key", CALL(c.updateAISettings(patch([](auto &p) { p.openaiApiKey = u"sk-test"_s; }))), "PATCH",
         u"api/v1/settings/ai"_s, {}, R"({"openaiApiKey":"sk-test"})"},
        {"ai: recognition model of another vendor",
         CALL(c.updateAISettings(patch([](auto &p) {
             // Two fields in one patch must both appear in the body. The other patch rows that
             // name something set a single field.
             p.openaiModel = u"gpt-mini"_s;
             p.mappingProvider = u"openai"_s;
         }))),
         "PATCH", u"api/v1/settings/ai"_s, {}, R"({"openaiModel":"gpt-mini","mappingProvider":"openai"})"},
        {"ai: assistant effort", CALL(c.updateAISettings(patch([](auto &p) { p.assistantEffort = u"high"_s; }))), "PATCH",
         u"api/v1/settings/ai"_s, {}, R"({"assistantEffort":"high"})"},
        {"ai: empty patch", CALL(c.updateAISettings({})), "PATCH", u"api/v1/settings/ai"_s, {}, "{}"},

        {"mappings", CALL(c.deviceMappings()), "GET", u"api/v1/device-mappings"_s, {}, {}},
        {"download a mapping", CALL(c.deviceMapping(kLampHash)), "GET", u"api/v1/device-mappings/"_s + kLampHash, {}, {}},
        {"upload a mapping as it is", CALL(c.uploadDeviceMapping(kLampHash, kUserMapping)), "PUT",
         u"api/v1/device-mappings/"_s + kLampHash, {}, kUserMapping, /*rawBody=*/true},
        {"delete a mapping", CALL(c.deleteDeviceMapping(kSensorHash)), "DELETE", u"api/v1/device-mappings/"_s + kSensorHash, {}, {}},
        {"update state", CALL(c.systemUpdate()), "GET", u"api/v1/system/update"_s, {}, {}},
        {"automatic updates off", CALL(c.setAutomaticUpdates(false)), "PUT", u"api/v1/system/update/automatic"_s, {},
         R"({"enabled":false})"},
        {"automatic updates on", CALL(c.setAutomaticUpdates(true)), "PUT", u"api/v1/system/update/automatic"_s, {},
         R"({"enabled":true})"},
        {"repair a mapping", CALL(c.repairDeviceMapping(kSensorHash)), "POST", u"api/v1/device-mappings/"_s + kSensorHash + u"/repair"_s,
         {}, "{}"},
    };
    return cases;
}

#undef CALL

} // namespace

// The table tests come first, then one group for each settings area. Scripted answers cover
// replies the simulator would not give by itself; the remaining tests run against its own state
// and clock.
class TestHubAPISettings : public QObject
{
    Q_OBJECT
private slots:
    void wire_data() { addWireRows(wireCases()); }
    void wire() { checkWire(currentWireCase(wireCases())); }

    // Shares the rows of wire_data, so a call added to the table is also tried with a paired token
    // and, below, without a valid one.
    void worksWithAPairedToken_data() { wire_data(); }
    void worksWithAPairedToken() { checkWithPairedToken(currentWireCase(wireCases())); }

    // Pairing is not in this table, so there is no exception to allow for here.
    void everyRouteNeedsTheToken_data() { wire_data(); }
    void everyRouteNeedsTheToken() { checkNeedsToken(currentWireCase(wireCases())); }

    // ---- Wi-Fi ---------------------------------------------------------------------------------

    void wifiAddAndRemove()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim);
        HubWiFiSettings settings = awaitTask(client.addWiFiNetwork(u"Attic"_s, u"correct horse"_s, true));
        // Two networks are there from the start and this one makes three.
        QCOMPARE(settings.networks.size(), 3);
        QVERIFY(settings.change.has_value());
        // The hub answers before it has applied the change, so the state is still pending at this
        // point.
        QCOMPARE(settings.change->state, u"pending"_s);
        // The hub chooses the id, so it is taken from the answer for the removal below.
        const QString id = settings.networks.last().id;
        QCOMPARE(settings.networks.last().ssid, u"Attic"_s);
        // The hub keeps the passphrase to itself.
        const QByteArray served = awaitTask(HubAPIClient::send(client.makeRequest(u"api/v1/settings/wifi"_s, "GET")));
        // Searches the raw answer. The decoded settings might simply drop a field they do not
        // know, and a leaked passphrase would then go unseen.
        QVERIFY(!served.contains("correct horse"));
        QCOMPARE(awaitTask(client.wifiSettings())->networks.size(), 3);

        // Moves the simulator's clock and not real time, so the test does not wait.
        sim.clock().advance(10 * 1000); // the hub has applied the change
        settings = awaitTask(client.removeWiFiNetwork(id));
        QCOMPARE(settings.networks.size(), 2);
        const auto requests = sim.requestsTo("DELETE", u"api/v1/settings/wifi/networks/"_s + id);
        // Found under the exact path with the id in it, which shows that the removal names the
        // network by id and not by its ssid.
        QCOMPARE(requests.size(), 1);
        // A network the hub is connected through stays; its refusal carries the hub's code.
        sim.clock().advance(10 * 1000);
        const auto error = failureOf(client.removeWiFiNetwork(u"w-home"_s));
        QCOMPARE(statusOf(error), 409);
        // The body can be reached only through the exception object, so the pointer is thrown
        // again and caught by type.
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
        awaitTask(client.addWiFiNetwork(u"Three"_s, u"password3"_s, false));
        // Lets the pending change finish before the next one, so that a change still under way
        // does not get mixed up with the limit.
        sim.clock().advance(10 * 1000);
        awaitTask(client.addWiFiNetwork(u"Four"_s, u"password4"_s, false));
        sim.clock().advance(10 * 1000);
        // Two networks from the start plus Three and Four make four, so this fifth one is refused.
        // The client does no counting of its own: the 409 comes from the hub.
        const auto error = failureOf(client.addWiFiNetwork(u"Five"_s, u"password5"_s, false));
        QCOMPARE(statusOf(error), 409);
    }

    // The Wi-Fi changes wait longer than the client's own time-out, on a copy: the client and
    // its other requests keep their time-out. The hub here answers after 600 ms to a client
    // whose own time-out is 150 ms.
    void wifiChangesOutwaitTheClientsTimeout()
    {
        HubSim sim;
        QVERIFY(sim.start());
        // The time-out is in seconds, so 0.15 is 150 ms.
        const auto client = clientFor(sim, kOwnerToken, 0.15);
        QCOMPARE(HubAPIClient::kWiFiTimeout, 30.0);

        // The last argument is the delay of 600 ms: four times the client's time-out, yet far
        // below the 30 seconds of the Wi-Fi calls. Both margins matter, or the test would prove
        // nothing or fail on a slow machine.
        SimScript slowAdd = answer(200, R"({"available":true,"networks":[]})", 600);
        sim.script("POST", u"api/v1/settings/wifi/networks"_s, slowAdd);
        // The empty list is the scripted one, so the late answer was really received.
        QVERIFY(awaitTask(client.addWiFiNetwork(u"Slow"_s, u"password1"_s, false)).networks.isEmpty());

        sim.script("DELETE", u"api/v1/settings/wifi/networks/w-cabin"_s, slowAdd);
        QVERIFY(awaitTask(client.removeWiFiNetwork(u"w-cabin"_s)).networks.isEmpty());

        // The counter-check: the same delay on a plain read must run into the client's own
        // time-out. Without it, the two calls above could pass just because the time-out was not
        // applied at all.
        sim.script("GET", u"api/v1/settings/wifi"_s, slowAdd);
        const auto error = failureOf(client.wifiSettings());
        QVERIFY(isA<HubTransportError>(error));
        try {
            std::rethrow_exception(error);
        } catch (const HubTransportError &e) {
            QCOMPARE(e.kind(), HubTransportError::Kind::TimedOut);
        }
        // The longer wait belongs to a copy, so this client still has the value it was made with.
        QCOMPARE(client.timeout, 0.15);
    }

    // ---- radio ---------------------------------------------------------------------------------

    void radioMode()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim);
        const HubRadio radio = awaitTask(client.setRadioMode(u"matter"_s));
        QCOMPARE(radio.mode, u"matter"_s);
        QVERIFY(radio.matter);
        // Read through another endpoint, so the mode was stored by the hub and not just repeated
        // in the answer.
        QCOMPARE(awaitTask(client.hubInfo()).radio->mode, u"matter"_s);
        // The mode is a plain string that the client sends as given. Refusing an unknown one is
        // left to the hub, which answers 400.
        QCOMPARE(statusOf(failureOf(client.setRadioMode(u"both"_s))), 400);
    }

    // ---- AI settings ---------------------------------------------------------------------------

    void aiSettingsChangeOnlyWhatTheyName()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim);
        // The state before the change, so that the fields not named can be compared without
        // writing the simulator's defaults into the test.
        const HubAISettings before = awaitTask(client.aiSettings());
        HubAPIClient::AISettingsPatch p;
        p.assistantModel = u"claude-haiku"_s;
        const HubAISettings after = awaitTask(client.updateAISettings(p));
        QCOMPARE(after.assistant->model, std::optional<QString>(u"claude-haiku"_s));
        // Effort lies in the same assistant object as the changed model. It must survive, so the
        // hub merges into that object and does not replace it.
        QCOMPARE(after.assistant->effort, before.assistant->effort);
        QCOMPARE(after.providers, before.providers);
        QCOMPARE(after.mapping, before.mapping);

        // A saved key comes back only as "a key is saved", never as its text.
        HubAPIClient::AISettingsPatch key;
        key.openaiApiKey = u"sk-secret-value"_s;
        // The saved key shows up as the hasKey flag. A missing flag counts as no key.
        QVERIFY(awaitTask(client.updateAISettings(key)).providers->openai->hasKey.value_or(false));
        // Searches the raw bytes, since decoded settings could hide a field they do not know.
        QVERIFY(!awaitTask(HubAPIClient::send(client.makeRequest(u"api/v1/settings/ai"_s, "GET"))).contains("sk-secret-value"));
    }

    // The AI settings read is not optional: 404 and null are failures, not "not offered".
    void aiSettingsReadIsRequired()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim);
        SimScript notFound = answer(404, R"({"error":"not_found"})");
        // Limits this script to one answer, so it is used up before the same path gets its second
        // script.
        notFound.times = 1;
        sim.script("GET", u"api/v1/settings/ai"_s, notFound);
        QCOMPARE(statusOf(failureOf(client.aiSettings())), 404);
        // Null with status 200 gets past the status check, so the failure has to come from
        // decoding.
        sim.script("GET", u"api/v1/settings/ai"_s, answer(200, "null"));
        QVERIFY(isA<json::DecodeError>(failureOf(client.aiSettings())));
    }

    // ---- device mappings -----------------------------------------------------------------------

    void mappingDownloadIsTheServedBytes()
    {
        HubSim sim;
        QVERIFY(sim.start());
        // Odd spacing, a tab and 1.50 make any rewriting visible: parsing this and writing it
        // again would normally give 1.5 and other spaces.
        const QByteArray served = "{ \"endpoints\" : [],\n\t\"odd\": 1.50 }\n";
        sim.script("GET", u"api/v1/device-mappings/"_s + kLampHash, answer(200, served));
        QCOMPARE(awaitTask(clientFor(sim).deviceMapping(kLampHash)), served);
        // Nothing is scripted for this hash, so the simulator's own 404 comes through and is not
        // returned as if it were a file.
        QCOMPARE(statusOf(failureOf(clientFor(sim).deviceMapping(u"unknown"_s))), 404);
    }

    void mappingUpload_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("outcome"); // 1 accepted, 2 rejected, else the status thrown (-1: not a ClientError)
        QTest::addColumn<QStringList>("problems");
        // hashMismatch is true and the upload still counts as accepted: it is information for the
        // caller, not a refusal.
        QTest::newRow("accepted") << 200 << QByteArray(R"({"ok":true,"exposesHash":"h","hashMismatch":true,"appliedTo":["d-1"]})") << 1
                                  << QStringList();
        // This 422 lists problems, so it becomes a result that the caller can show and not an
        // exception.
        QTest::newRow("rejected with problems") << 422 << QByteArray(R"({"error":"mapping_invalid","problems":["a","b"]})") << 2
                                                << QStringList{u"a"_s, u"b"_s};
        // Without a list of problems there is nothing to make a rejection from, so the 422 is
        // thrown like other refusals.
        QTest::newRow("422 without problems") << 422 << QByteArray(R"({"error":"mapping_invalid"})") << 422 << QStringList();
        QTest::newRow("422 not JSON") << 422 << QByteArray("nope") << 422 << QStringList();
        // The body has problems, but the status is 400. Both the 422 and the list are needed for a
        // rejected result.
        QTest::newRow("400 stays a refusal") << 400 << QByteArray(R"({"error":"invalid_json","problems":["x"]})") << 400
                                             << QStringList();
        // A success status with fields missing is neither accepted nor rejected; it fails in
        // decoding.
        QTest::newRow("2xx that is no import") << 200 << QByteArray(R"({"ok":true})") << -1 << QStringList();
    }
    void mappingUpload()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, outcome);
        QFETCH(QStringList, problems);
        HubSim sim;
        QVERIFY(sim.start());
        sim.script("PUT", u"api/v1/device-mappings/h"_s, answer(status, body));
        std::optional<HubAPIClient::MappingUploadResult> result;
        std::exception_ptr error;
        try {
            result = awaitTask(clientFor(sim).uploadDeviceMapping(u"h"_s, kUserMapping));
        } catch (...) {
            error = std::current_exception();
        }
        if (outcome == 1) {
            // Tests that there is a result before looking into it. If the call threw, result is
            // empty and the test stops here.
            QVERIFY(result && result->isAccepted());
            QCOMPARE(result->imported->appliedTo, QStringList{u"d-1"_s});
            QVERIFY(result->imported->hashMismatch);
        } else if (outcome == 2) {
            QVERIFY(result && !result->isAccepted());
            QCOMPARE(result->problems, problems);
        } else if (outcome == -1) {
            QVERIFY(isA<json::DecodeError>(error));
        } else {
            QCOMPARE(statusOf(error), outcome);
            try {
                std::rethrow_exception(error);
            } catch (const HubAPIClient::ClientError &e) {
                // Even where the body was tried as JSON and did not fit, the exception must still
                // carry it unchanged.
                QCOMPARE(e.body(), QString::fromUtf8(body)); // the hub's own text, kept whole
            }
        }
    }

    // Against the simulator's own rules: a usable file is filed, a file without endpoints is
    // kept but refused with the hub's problems.
    void mappingUploadRoundTrip()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim);
        const auto accepted = awaitTask(client.uploadDeviceMapping(kLampHash, kUserMapping));
        QVERIFY(accepted.isAccepted());
        QCOMPARE(accepted.imported->appliedTo, QStringList{u"d-lamp"_s});
        QVERIFY(!accepted.imported->hashMismatch);
        // Compared as JSON and not byte for byte, so this asks the simulator to keep the content
        // but not the spacing. The exact bytes are covered by mappingDownloadIsTheServedBytes.
        QCOMPARE(parseJson(awaitTask(client.deviceMapping(kLampHash))), parseJson(kUserMapping));

        // The file is valid JSON but has no endpoints, so the refusal comes from the hub's own
        // rules.
        const auto rejected = awaitTask(client.uploadDeviceMapping(u"newhash"_s, R"({"vendor":"X"})"));
        QVERIFY(!rejected.isAccepted());
        QCOMPARE(rejected.problems, QStringList{u"The mapping has no endpoints."_s});
        const auto entries = awaitTask(client.deviceMappings());
        // The entries for the lamp, the sensor and "newhash" make three: the refused file is
        // listed too, and comes last.
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.last().status, u"rejected"_s);

        const auto repaired = awaitTask(client.repairDeviceMapping(kSensorHash));
        QVERIFY(repaired.ok);
        QCOMPARE(repaired.appliedTo, QStringList{u"d-sensor"_s});
        awaitTask(client.deleteDeviceMapping(kSensorHash));
        // Removing the sensor's mapping leaves the lamp's and the rejected one.
        QCOMPARE(awaitTask(client.deviceMappings()).size(), 2);
    }

    void mappingDeleteTakesAnyTwoHundred_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("204") << 204 << QByteArray();
        QTest::newRow("200 object") << 200 << QByteArray(R"({"ok":true})");
        QTest::newRow("200 not JSON") << 200 << QByteArray("deleted");
    }
    void mappingDeleteTakesAnyTwoHundred()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        HubSim sim;
        QVERIFY(sim.start());
        sim.script("DELETE", u"api/v1/device-mappings/h"_s, answer(status, body));
        // A null exception_ptr means that the call succeeded, whatever the body was. The third row
        // is not JSON, so the body must not be parsed.
        QVERIFY(!failureOf(clientFor(sim).deleteDeviceMapping(u"h"_s)));
    }

    // ---- automatic updates ---------------------------------------------------------------------

    void automaticUpdates()
    {
        HubSim sim;
        QVERIFY(sim.start());
        const auto client = clientFor(sim);
        const auto state = awaitTask(client.systemUpdate());
        // Two levels may be missing: the whole read, on a hub without the feature, and the
        // automatic part inside it. Both are checked before the test goes on.
        QVERIFY(state && state->automatic);
        QCOMPARE(state->automatic->enabled, std::optional<bool>(true));
        const auto off = awaitTask(client.setAutomaticUpdates(false));
        QVERIFY(off.has_value());
        QCOMPARE(off->enabled, std::optional<bool>(false));
        // The switch changes enabled alone, so the time window must be the one read before.
        QCOMPARE(off->window, state->automatic->window);
        QCOMPARE(awaitTask(client.systemUpdate())->automatic->enabled, std::optional<bool>(false));
    }

    void automaticUpdatesAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("outcome"); // 1 present, 0 absent, -1 decode failure
        // A missing key and a null both mean absent here, unlike in the change bodies, where the
        // two are kept apart.
        QTest::newRow("no automatic key") << QByteArray("{}") << 0;
        QTest::newRow("automatic null") << QByteArray(R"({"automatic":null})") << 0;
        // An empty object is present even though it says nothing about enabled.
        QTest::newRow("automatic empty") << QByteArray(R"({"automatic":{}})") << 1;
        QTest::newRow("automatic a string") << QByteArray(R"({"automatic":"on"})") << -1;
        // The null stands in place of the whole answer, not of the automatic part, so it is a
        // failure and not "absent".
        QTest::newRow("null answer") << QByteArray("null") << -1;
    }
    void automaticUpdatesAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, outcome);
        HubSim sim;
        QVERIFY(sim.start());
        sim.script("PUT", u"api/v1/system/update/automatic"_s, answer(200, body));
        std::optional<bool> present;
        std::exception_ptr error;
        try {
            // has_value is taken inside the try, so present stays empty when the call throws and
            // cannot pass for absent.
            present = awaitTask(clientFor(sim).setAutomaticUpdates(true)).has_value();
        } catch (...) {
            error = std::current_exception();
        }
        if (outcome < 0)
            QVERIFY(isA<json::DecodeError>(error));
        else
            QCOMPARE(present, std::optional<bool>(outcome == 1));
    }
};

// Gives this file a main of its own, so it builds into a test program separate from the one for
// the endpoint calls.
QTEST_GUILESS_MAIN(TestHubAPISettings)
#include "tst_hubapi_settings.moc"
