// The words of the devices tab: a device's short status (also on the Zigbee join rows), the line
// under its name with where an offline one is, a schema's line in the library, and the sentences
// for the hub agent's refusals.

#include "hubtabs/devicewording.h"

#include "connection/hubapiclient.h"
#include "records/schemas.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Each slot here has a table. The rows hold plain strings, numbers and flags, and the test slot
// builds the device, library entry or error from them before comparing the wording as a whole
// string.
class TestDeviceWording : public QObject
{
    Q_OBJECT
private slots:
    void statusLabel_data();
    void statusLabel();
    void capitalisedWords_data();
    void capitalisedWords();
    void recognitionSummary_data();
    void recognitionSummary();
    void mappingSummary_data();
    void mappingSummary();
    void agentProblemMessage_data();
    void agentProblemMessage();
};

void TestDeviceWording::statusLabel_data()
{
    QTest::addColumn<bool>("needsReview");
    QTest::addColumn<QString>("source"); // empty: no recognition
    QTest::addColumn<QString>("adapter");
    QTest::addColumn<QString>("label");

    // needsReview is decided before the source is looked at, so even a "static" device reads
    // "Needs review".
    QTest::addRow("review wins over a recognition") << true << u"static"_s << u"zigbee"_s << u"Needs review"_s;
    QTest::addRow("review without a recognition") << true << QString() << u"zigbee"_s << u"Needs review"_s;
    QTest::addRow("static") << false << u"static"_s << u"zigbee"_s << u"Recognised"_s;
    QTest::addRow("custom fields") << false << u"custom-fields"_s << u"zigbee"_s << u"Recognised"_s;
    QTest::addRow("ai") << false << u"ai"_s << u"zigbee"_s << u"Mapped by AI"_s;
    QTest::addRow("imported") << false << u"imported"_s << u"zigbee"_s << u"From a file"_s;
    // "none" is a recognition that found nothing and has its own label. A device with no
    // recognition at all, as in the next row, shows its adapter instead.
    QTest::addRow("none") << false << u"none"_s << u"zigbee"_s << u"Not recognised"_s;
    QTest::addRow("no recognition") << false << QString() << u"zigbee"_s << u"Zigbee"_s;
    // An unfamiliar source falls back to the adapter, the same as no recognition, so a new value
    // from a hub never reaches the screen raw.
    QTest::addRow("a source this build does not know") << false << u"learned"_s << u"matter"_s << u"Matter"_s;
    // "AI" is not "ai": it counts as an unknown source, and the label comes from the adapter.
    QTest::addRow("sources are compared exactly") << false << u"AI"_s << u"wifi"_s << u"Wifi"_s;
    // The adapter goes through the same capitalising as capitalisedWords(): the first letter of
    // each word is raised and the rest lowered, which turns MQTT into Mqtt.
    QTest::addRow("adapter of several words") << false << QString() << u"MQTT bridge"_s << u"Mqtt Bridge"_s;
    QTest::addRow("empty adapter") << false << QString() << QString() << QString();
}

void TestDeviceWording::statusLabel()
{
    QFETCH(bool, needsReview);
    QFETCH(QString, source);
    QFETCH(QString, adapter);
    QFETCH(QString, label);
    HubDeviceSummary device;
    device.id = u"d1"_s;
    device.adapter = adapter;
    device.needsReview = needsReview;
    // The test is for null, not empty: QString() in the table means that the device has no
    // recognition record.
    if (!source.isNull()) {
        HubDeviceRecognition recognition;
        recognition.source = source;
        device.recognition = recognition;
    }
    QCOMPARE(HubDevicesTab::statusLabel(device), label);
}

void TestDeviceWording::capitalisedWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("words");
    QTest::addRow("one word") << u"zigbee"_s << u"Zigbee"_s;
    QTest::addRow("upper case") << u"ZIGBEE"_s << u"Zigbee"_s;
    // A hyphen starts a new word just as a space does, and is kept.
    QTest::addRow("hyphen") << u"matter-bridge"_s << u"Matter-Bridge"_s;
    // A digit does not start a new word, so the m in "z2m" stays small.
    QTest::addRow("digits") << u"z2m bridge"_s << u"Z2m Bridge"_s;
    // Raising the first letter has to work beyond ASCII.
    QTest::addRow("accented") << u"émetteur ir"_s << u"Émetteur Ir"_s;
}

void TestDeviceWording::capitalisedWords()
{
    QFETCH(QString, text);
    QFETCH(QString, words);
    QCOMPARE(HubDevicesTab::capitalisedWords(text), words);
}

void TestDeviceWording::recognitionSummary_data()
{
    QTest::addColumn<QString>("source"); // empty: no recognition
    QTest::addColumn<QString>("adapter");
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("elsewhere"); // 0: no record, 1: a record without a network, 2: on "Maple-Guest"
    QTest::addColumn<QString>("line");

    // Shared by the rows that differ only in being online or in where the device is, so that the
    // ending is all that changes between them.
    const QString ownDescription = u"Understood from its own description — no AI needed"_s;
    QTest::addRow("static") << u"static"_s << u"zigbee"_s << true << 0 << ownDescription;
    QTest::addRow("custom fields") << u"custom-fields"_s << u"zigbee"_s << true << 0
                                   << u"Understood, with some settings shown as generic controls"_s;
    QTest::addRow("ai") << u"ai"_s << u"zigbee"_s << true << 0
                        << u"Mapped by the hub’s agent, and reused for every device of this model"_s;
    QTest::addRow("imported") << u"imported"_s << u"zigbee"_s << true << 0
                              << u"Using a schema somebody uploaded to this hub"_s;
    QTest::addRow("none") << u"none"_s << u"zigbee"_s << true << 0 << u"The hub couldn’t place this device"_s;
    QTest::addRow("no recognition") << QString() << u"zigbee"_s << true << 0 << u"Zigbee device"_s;
    // An unknown source reads like no recognition: the adapter followed by "device". MQTT becomes
    // Mqtt here as well.
    QTest::addRow("unknown source, lowered letters") << u"learned"_s << u"MQTT"_s << true << 0 << u"Mqtt device"_s;
    // The device does carry a record of another network, but being online suppresses it and
    // nothing is appended.
    QTest::addRow("online, a record of elsewhere is not shown")
        << u"static"_s << u"zigbee"_s << true << 2 << ownDescription;
    // Offline without a record of elsewhere gives the plain ending; the first part of the line
    // stays as it is when online.
    QTest::addRow("offline, nothing known")
        << u"static"_s << u"zigbee"_s << false << 0 << ownDescription + u" · not answering"_s;
    // The record alone says the device is on another Wi-Fi. Its network name is optional, and the
    // wording changes when it is missing.
    QTest::addRow("offline on an unnamed Wi-Fi")
        << QString() << u"wifi"_s << false << 1 << u"Wifi device · on another Wi-Fi from the hub"_s;
    QTest::addRow("offline on a named Wi-Fi")
        << u"ai"_s << u"wifi"_s << false << 2
        << u"Mapped by the hub’s agent, and reused for every device of this model · on “Maple-Guest”, while the hub is on another Wi-Fi"_s;
}

void TestDeviceWording::recognitionSummary()
{
    QFETCH(QString, source);
    QFETCH(QString, adapter);
    QFETCH(bool, online);
    QFETCH(int, elsewhere);
    QFETCH(QString, line);
    HubDeviceSummary device;
    device.id = u"d1"_s;
    device.adapter = adapter;
    device.online = online;
    if (!source.isNull()) {
        HubDeviceRecognition recognition;
        recognition.source = source;
        device.recognition = recognition;
    }
    // 0 leaves offlineElsewhere unset, 1 sets a record whose network stays unset, and 2 fills in
    // the name. The first two give different endings, so they must not be merged.
    if (elsewhere > 0) {
        HubOfflineElsewhere where;
        if (elsewhere == 2)
            where.network = u"Maple-Guest"_s;
        device.offlineElsewhere = where;
    }
    QCOMPARE(HubDevicesTab::recognitionSummary(device), line);
    // Ties the two functions together: what offlineNote() returns for an offline device has to be
    // the ending of its summary. QCOMPARE leaves the slot on a mismatch, so at this point line
    // equals the real summary.
    if (!online)
        QVERIFY(line.endsWith(HubDevicesTab::offlineNote(device)));
}

void TestDeviceWording::mappingSummary_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("endpoints");
    QTest::addColumn<int>("devices");
    QTest::addColumn<QString>("line");

    // Each count picks its own singular or plural.
    QTest::addRow("one and one") << u"active"_s << 1 << 1 << u"1 endpoint · 1 device here"_s;
    QTest::addRow("several") << u"active"_s << 3 << 2 << u"3 endpoints · 2 devices here"_s;
    // Zero devices is put in words, whereas zero endpoints, in the next row, stays a number with
    // the plural.
    QTest::addRow("no devices") << u"active"_s << 2 << 0 << u"2 endpoints · no devices here right now"_s;
    QTest::addRow("no endpoints") << u"learning"_s << 0 << 1 << u"0 endpoints · 1 device here"_s;
    // "rejected" replaces the endpoint count with "Not in use", so the 4 must not show up; the
    // device part keeps its usual wording.
    QTest::addRow("rejected drops the endpoints") << u"rejected"_s << 4 << 1 << u"Not in use — 1 device here"_s;
    QTest::addRow("rejected without devices") << u"rejected"_s << 4 << 0 << u"Not in use — no devices here right now"_s;
    // The capital R makes this a different status, so the line is the ordinary one with both
    // counts.
    QTest::addRow("status compared exactly") << u"Rejected"_s << 1 << 3 << u"1 endpoint · 3 devices here"_s;
}

void TestDeviceWording::mappingSummary()
{
    QFETCH(QString, status);
    QFETCH(int, endpoints);
    QFETCH(int, devices);
    QFETCH(QString, line);
    HubMappingEntry entry;
    entry.exposesHash = u"h"_s;
    entry.status = status;
    entry.endpoints = endpoints;
    // Only the length of deviceIds matters to the line, so the ids are simply numbers.
    for (int i = 0; i < devices; ++i)
        entry.deviceIds.append(QString::number(i));
    QCOMPARE(HubDevicesTab::mappingSummary(entry), line);
}

void TestDeviceWording::agentProblemMessage_data()
{
    QTest::addColumn<int>("status"); // 0: no answer from the hub
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");

    // These three sentences are the answers to the codes a 409 can carry; other errors keep their
    // own sentence.
    const QString noKey = u"This hub has no AI key saved, so its agent can’t run. Add one on the AI tab."_s;
    const QString switchedOff = u"Device recognition is switched off on this hub. Turn it on again on the AI tab."_s;
    const QString noDevice =
        u"No device of that model is on the network right now, and the agent needs one to check a schema against."_s;
    QTest::addRow("no key") << 409 << uR"({"error":"ai_not_configured"})"_s << noKey;
    QTest::addRow("switched off") << 409 << uR"({"error":"ai_disabled"})"_s << switchedOff;
    QTest::addRow("no device") << 409 << uR"({"error":"no_device"})"_s << noDevice;
    // The order is that of the checks, not of the body: no_device stands first in the text, yet
    // ai_disabled decides the message.
    QTest::addRow("the first code in order wins")
        << 409 << uR"({"error":"no_device","detail":"ai_disabled"})"_s << switchedOff;
    // This body is not JSON, so the codes are found as plain text within it. With all three
    // present ai_not_configured wins, which makes the full order ai_not_configured, ai_disabled,
    // no_device.
    QTest::addRow("no key before everything") << 409 << u"no_device ai_disabled ai_not_configured"_s << noKey;
    // The expected text is taken from the error's own sentence(), so the row checks that it is
    // passed through and doesn't depend on its wording.
    QTest::addRow("409 without a code")
        << 409 << uR"({"error":"busy"})"_s
        << HubAPIClient::ClientError::badStatus(409, uR"({"error":"busy"})"_s).sentence();
    // The code is a known one, but codes count only under status 409, so the general sentence for
    // a 500 is expected.
    QTest::addRow("a code under another status")
        << 500 << uR"({"error":"ai_disabled"})"_s
        << HubAPIClient::ClientError::badStatus(500, uR"({"error":"ai_disabled"})"_s).sentence();
    // No reply means a transport error, a different type from the client error, and its own
    // sentence is used.
    QTest::addRow("no answer")
        << 0 << QString()
        << HubTransportError(HubTransportError::Kind::Refused, QNetworkReply::ConnectionRefusedError, {}).sentence();
}

void TestDeviceWording::agentProblemMessage()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, message);
    // agentProblemMessage() takes an exception_ptr, which also lets two unrelated error types
    // share one variable. Status 0 selects the refused connection, and the body is then unused.
    const std::exception_ptr error = status > 0
        ? std::make_exception_ptr(HubAPIClient::ClientError::badStatus(status, body))
        : std::make_exception_ptr(
            HubTransportError(HubTransportError::Kind::Refused, QNetworkReply::ConnectionRefusedError, {}));
    QCOMPARE(HubDevicesTab::agentProblemMessage(error), message);
}

QTEST_GUILESS_MAIN(TestDeviceWording)
#include "tst_devicewording.moc"
