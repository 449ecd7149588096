/*
 * Decodes hub records from literal JSON text and checks which texts are accepted, which values
 * come out and what is written back. Most HubInfo cases splice a single capability into one
 * minimal text, so the outcome turns on that capability. The table test reduces a decode to
 * accepted or refused, and the later tests look at values, equality, hashes and ids. The tests
 * share only constant text, so they can run in any order.
 */
#include "records/hubinfo.h"
#include "records/hubs.h"
#include "records/status.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Has to end in the closing brace with nothing after it, because withField() cuts off the last
// byte to add a field.
const QByteArray kMinimal = R"({"hubId":"h1","name":"Home","version":"1.0","apiVersion":2,"claimed":true})";

// Takes a bare member such as "chat":{} without comma or outer braces, and gives
// {"hubId":"h1",...,"claimed":true,"chat":{}}. The key must not be one kMinimal has, or the object
// would hold it twice.
QByteArray withField(const QByteArray &field)
{
    QByteArray text = kMinimal;
    text.chop(1);
    return text + "," + field + "}";
}

} // namespace

class TestHubInfo : public QObject
{
    Q_OBJECT
private slots:
    // Rows differ in how strict a capability is: a fault inside chat, radio or zigbee refuses the
    // whole record, while one inside aiRuns or photos only loses that detail.
    // forgivingCapabilities() checks what is left.
    void hubInfoDecoding_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("minimal") << kMinimal << true;
        QTest::newRow("without claimed") << QByteArray(R"({"hubId":"h1","name":"Home","version":"1.0","apiVersion":2})") << false;
        QTest::newRow("apiVersion as string") << QByteArray(R"({"hubId":"h1","name":"Home","version":"1.0","apiVersion":"2","claimed":true})") << false;
        // Keys match by exact case: HubInfo reads hubId and KnownHub reads hubID, so here the
        // required hubId is missing.
        QTest::newRow("hubID spelled like KnownHub") << QByteArray(R"({"hubID":"h1","name":"Home","version":"1.0","apiVersion":2,"claimed":true})") << false;
        QTest::newRow("chat images maxCount string") << withField(R"("chat":{"images":{"maxCount":"4"}})") << false;
        QTest::newRow("empty chat") << withField(R"("chat":{})") << true;
        QTest::newRow("wifi reason without available") << withField(R"("wifiNetworks":{"reason":"not-installed"})") << false;
        QTest::newRow("pairing not an object") << withField(R"("pairing":true)") << false;
        QTest::newRow("aiRuns forgiving") << withField(R"("aiRuns":{"before":"yes","maxLimit":50})") << true;
        QTest::newRow("aiRuns true") << withField(R"("aiRuns":true)") << true;
        // Two details at once: 3 is not a string, and 9007199254740993 is 2^53 + 1, the smallest
        // positive integer a double cannot hold.
        QTest::newRow("photos bad kinds") << withField(R"("photos":{"kinds":["room",3],"minFreeBytes":9007199254740993})") << true;
        QTest::newRow("zigbee problem without summary") << withField(R"("zigbee":{"enabled":true,"connected":false,"problem":{"kind":"x"}})") << false;
        // A null problem reads as no problem, while the object in the row above is refused for
        // lacking its summary.
        QTest::newRow("zigbee problem null") << withField(R"("zigbee":{"enabled":true,"connected":false,"problem":null})") << true;
        QTest::newRow("zigbee without connected") << withField(R"("zigbee":{"enabled":true})") << false;
        QTest::newRow("standDown count string") << withField(R"("radio":{"budget":"b","mode":"auto","matter":false,"canRunBoth":false,"standDown":{"count":"2"}})") << false;
        QTest::newRow("standDown at string") << withField(R"("radio":{"budget":"b","mode":"auto","matter":false,"canRunBoth":false,"standDown":{"at":"x"}})") << false;
    }
    void hubInfoDecoding()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        // Set only once decode() has returned, so a DecodeError leaves it false and both outcomes
        // meet at the one QCOMPARE.
        bool decoded = false;
        try {
            json::decode<HubInfo>(text);
            decoded = true;
        } catch (const json::DecodeError &) {
        }
        QCOMPARE(decoded, ok);
    }

    void capabilitiesAbsentWithoutKeys()
    {
        const auto info = json::decode<HubInfo>(kMinimal);
        QVERIFY(!info.zigbee && !info.radio && !info.pairing && !info.wifiNetworks && !info.apiKeys);
        QVERIFY(!info.chat && !info.roomPictures && !info.photos && !info.aiRuns && !info.build);
    }

    void forgivingCapabilities()
    {
        const auto runs = json::decode<HubInfo>(withField(R"("aiRuns":{"before":"yes","maxLimit":50})")).aiRuns;
        QVERIFY(runs.has_value());
        QVERIFY(!runs->before.has_value());
        QCOMPARE(runs->maxLimit, std::optional<qint64>(50));

        // A bare true means present with no details: the optional is filled and both members
        // inside are empty. The null below gives no optional at all.
        const auto truthy = json::decode<HubInfo>(withField(R"("aiRuns":true)")).aiRuns;
        QVERIFY(truthy.has_value());
        QVERIFY(!truthy->before && !truthy->maxLimit);

        QVERIFY(!json::decode<HubInfo>(withField(R"("aiRuns":null)")).aiRuns.has_value());

        const auto photos = json::decode<HubInfo>(withField(R"("photos":{"kinds":["room",3],"minFreeBytes":9007199254740993})")).photos;
        QVERIFY(photos.has_value());
        // One bad element drops the whole list; "room" is not kept on its own. Without a list,
        // keeps() answers true.
        QVERIFY(!photos->kinds.has_value());
        QVERIFY(photos->keeps(u"chat"_s));
        QCOMPARE(photos->minFreeBytes, std::optional<qint64>(Q_INT64_C(9007199254740993)));
    }

    void roundTripAndNestedEquality()
    {
        const QByteArray full = R"({"hubId":"h1","name":"Home","version":"1.0","build":"b7","apiVersion":2,"claimed":false,)"
                                R"("zigbee":{"enabled":true,"connected":false,"problem":{"kind":"firmware-too-old","summary":"Old","detail":"d"},"permitJoin":{"active":true,"remainingSeconds":120}},)"
                                R"("radio":{"budget":"dual","mode":"both","matter":true,"canRunBoth":false,"modes":[],"standDown":{},"pressure":{"since":1700000000,"willStandDown":true}},)"
                                R"("pairing":{"signInCodes":false},"wifiNetworks":{"available":false,"reason":"no-networkmanager"},"apiKeys":{"grantable":["a.b"]},)"
                                R"("chat":{"images":{"maxCount":4}},"roomPictures":{"maxPhotos":3},"photos":{"kinds":["room"]},"aiRuns":{"before":true,"maxLimit":200}})";
        const auto info = json::decode<HubInfo>(full);
        QCOMPARE(json::decode<HubInfo>(json::encode(info)), info);
        QCOMPARE(info.radio->pressure->since, std::optional<double>(1700000000.0));
        QVERIFY(info.radio->modes.has_value() && info.radio->modes->isEmpty());
        // standDown is {} here, so unlike in statusRecords() this answer comes without a
        // suspension.
        QVERIFY(info.radio->needsAttention());

        // The change sits two levels inside the copy. Copies must not share their nested records,
        // or info would change along with other and the two would stay equal. The dereferences
        // hold because the full text has chat.images.maxCount.
        auto other = info;
        other.chat->images->maxCount = 5;
        QVERIFY(other != info);
        QVERIFY(qHash(other) != qHash(info));
    }

    void statusRecords()
    {
        const auto frame = json::decode<HubStatusFrame>(R"({"type":"hubStatus"})");
        QVERIFY(!frame.zigbee && !frame.radio);

        const auto standDown = json::decode<HubRadioStandDown>("{}");
        QCOMPARE(json::encode(standDown), QByteArray("{}"));

        HubRadio radio{u"single"_s, u"auto"_s, false, true, std::nullopt, std::nullopt, std::nullopt};
        QCOMPARE(json::encode(radio), QByteArray(R"({"budget":"single","mode":"auto","matter":false,"canRunBoth":true})"));
        auto withModes = radio;
        // An empty list is a value of its own, so it must not compare equal to an absent one.
        withModes.modes = QStringList();
        QVERIFY(withModes != radio);

        // Suspended and unacknowledged needs attention; acknowledged or absent suspension does not.
        radio.standDown = json::decode<HubRadioStandDown>(R"({"suspended":true})");
        // acknowledged is missing from the text and counts as not acknowledged.
        QVERIFY(radio.needsAttention());
        radio.standDown->acknowledged = true;
        QVERIFY(!radio.needsAttention());
    }

    void knownHubCoding()
    {
        const QByteArray text = R"({"hubID":"h1","name":"Home","host":"10.0.0.7","port":8420,"memberName":"Laptop","createdAt":"2025-03-01T12:30:45Z","extra":1})";
        const auto hub = json::decode<KnownHub>(text);
        QCOMPARE(hub.port, 8420);
        QCOMPARE(json::encode(hub),
                 QByteArray(R"({"hubID":"h1","name":"Home","host":"10.0.0.7","port":8420,"memberName":"Laptop","createdAt":"2025-03-01T12:30:45Z"})"));
        // Each turn parses the text afresh and removes one key, so the other five are there and
        // the refusal is due to that key alone.
        for (const char *key : {"hubID", "name", "host", "port", "memberName", "createdAt"}) {
            QCborMap m = json::parse(text).toMap();
            m.remove(QString::fromLatin1(key));
            QVERIFY_THROWS_EXCEPTION(json::DecodeError, json::decode<KnownHub>(json::write(QCborValue(m))));
        }
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, json::decode<KnownHub>(QByteArray(text).replace("8420", "\"8420\"")));
        // Written to whole seconds, so a fraction would not survive the way back: refused.
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, json::decode<KnownHub>(QByteArray(text).replace("45Z", "45.250Z")));
        // Written in UTC and to the years 1 to 9999: a time that leaves them in UTC is refused.
        for (const char *outside : {"0001-01-01T00:30:00+01:00", "9999-12-31T23:30:00-01:00"})
            QVERIFY_THROWS_EXCEPTION(json::DecodeError,
                                     json::decode<KnownHub>(QByteArray(text).replace("2025-03-01T12:30:45Z", outside)));
        // The outermost times that still fit: 01:00 at +01:00 is midnight UTC, the first second of
        // year 1, and 22:59:59 at -01:00 is 23:59:59 UTC, the last of year 9999. The refused pair
        // above lands half an hour outside, at 23:30 the day before and 00:30 the day after.
        for (const auto &[inside, written] : {std::pair{"0001-01-01T01:00:00+01:00", "0001-01-01T00:00:00Z"},
                                              std::pair{"9999-12-31T22:59:59-01:00", "9999-12-31T23:59:59Z"}}) {
            const auto edge = json::decode<KnownHub>(QByteArray(text).replace("2025-03-01T12:30:45Z", inside));
            QVERIFY(json::encode(edge).contains(written));
            QCOMPARE(json::decode<KnownHub>(json::encode(edge)), edge);
        }

        auto renamed = hub;
        renamed.name = u"Other"_s;
        QVERIFY(renamed != hub);
        // A rename changes equality but not id(), so code can follow one hub across renames.
        QCOMPARE(renamed.id(), hub.id());
    }

    void discoveredHubIdentity()
    {
        DiscoveredHub hub{u"Vantory Hub"_s, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        // With no hubID the name stands in as the id; once a hubID is set it wins, so the id
        // changes when the hubID becomes known.
        QCOMPARE(hub.id(), u"Vantory Hub"_s);
        auto withId = hub;
        withId.hubID = u"h1"_s;
        QCOMPARE(withId.id(), u"h1"_s);
        auto withPort = withId;
        withPort.port = 8420;
        QVERIFY(withPort != withId);
        QCOMPARE(withPort.id(), withId.id());
        QVERIFY(qHash(withPort) != qHash(withId));
    }
};

QTEST_GUILESS_MAIN(TestHubInfo)
#include "tst_hubinfo.moc"
