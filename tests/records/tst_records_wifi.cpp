/*
 * Checks the Wi-Fi records: which JSON they accept, when two of them are equal, and what they
 * derive from the bands and the network limit. The decode slot works through a table of JSON
 * texts, choosing the decoder by type name from the `checks` map, while the other slots decode
 * small literals and ask the resulting records directly. No state passes between the slots, so
 * they can be run one at a time.
 */
#include "records/wifi.h"

#include "recordcheck.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// A type name used in the first column of decode_data() needs an entry in `checks`, which maps it
// to the decoder for that record.
class TestWiFiRecords : public QObject
{
    Q_OBJECT

    const QHash<QString, DecodeCheck> checks{
        {u"HubWiFiSettings"_s, checkDecode<HubWiFiSettings>},
        {u"HubWiFiNetwork"_s, checkDecode<HubWiFiNetwork>},
        {u"HubWiFiChange"_s, checkDecode<HubWiFiChange>},
    };

private slots:
    void decode_data()
    {
        addDecodeColumns();

        // An empty list is a valid value and must be written back as [], not left out like an
        // absent field.
        QTest::newRow("empty list") << u"HubWiFiSettings"_s << QByteArray(R"({"available":true,"networks":[]})") << QString()
                                    << QByteArray(R"({"available":true,"networks":[]})");
        QTest::newRow("in full")
            << u"HubWiFiSettings"_s
            << QByteArray(R"({"available":true,"reason":"x","networks":[{"id":"n1","ssid":"Home","connected":true}],"updatedAt":"2025-01-01T00:00:00Z","bands":["2.4"],"maxNetworks":4,"pending":false,"lastChange":{"id":"c0","state":"done"},"change":{"id":"c1","action":"add","state":"pending","error":"e","detail":"d","ssid":"Cabin"}})")
            << QString() << QByteArray();
        // `networks` is required even when Wi-Fi is unavailable and a reason is given; a hub
        // without networks has to send an empty list.
        QTest::newRow("without networks") << u"HubWiFiSettings"_s << QByteArray(R"({"available":false,"reason":"no-networkmanager"})")
                                          << u"HubWiFiSettings.networks"_s << QByteArray();
        // The error path carries the index of the list element, so a bad entry in a long list can
        // be found.
        QTest::newRow("network without connected")
            << u"HubWiFiSettings"_s << QByteArray(R"({"available":true,"networks":[{"id":"n1","ssid":"Home"}]})")
            << u"HubWiFiSettings.networks[0].connected"_s << QByteArray();
        QTest::newRow("change without state")
            << u"HubWiFiSettings"_s << QByteArray(R"({"available":true,"networks":[],"change":{"id":"c1"}})")
            << u"HubWiFiSettings.change.state"_s << QByteArray();
        // `id` and `state` are enough for a change. The fields left out stay out when it is
        // written again.
        QTest::newRow("bare change") << u"HubWiFiChange"_s << QByteArray(R"({"id":"c1","state":"pending"})") << QString()
                                     << QByteArray(R"({"id":"c1","state":"pending"})");
        // A single text is not taken as a list of one band.
        QTest::newRow("bands as text") << u"HubWiFiSettings"_s << QByteArray(R"({"available":true,"networks":[],"bands":"2.4"})")
                                       << u"HubWiFiSettings.bands"_s << QByteArray();
        // Numbers aren't turned into text, so an id of 1 is an error and not "1".
        QTest::newRow("network id as number") << u"HubWiFiNetwork"_s << QByteArray(R"({"id":1,"ssid":"x","connected":false})")
                                              << u"HubWiFiNetwork.id"_s << QByteArray();
    }

    void decode()
    {
        CORVEL_FETCH_AND_VERIFY_DECODE(checks);
    }

    void orderAndIdentity()
    {
        const auto a = json::decode<HubWiFiSettings>(
            R"({"available":true,"networks":[{"id":"1","ssid":"A","connected":false},{"id":"2","ssid":"B","connected":true}]})");
        const auto b = json::decode<HubWiFiSettings>(
            R"({"available":true,"networks":[{"id":"2","ssid":"B","connected":true},{"id":"1","ssid":"A","connected":false}]})");
        // Both lists hold the same two networks, so the order alone makes the settings unequal.
        // Code that compares settings will see a reordering as a change.
        QVERIFY(a != b);

        const auto n1 = json::decode<HubWiFiNetwork>(R"({"id":"1","ssid":"A","connected":false})");
        const auto n2 = json::decode<HubWiFiNetwork>(R"({"id":"1","ssid":"Renamed","connected":false})");
        // Identity follows the id and ignores the name, while equality looks at the name too. That
        // lets a renamed network be recognised as the same entry with new content.
        QCOMPARE(n1.identity(), n2.identity());
        QVERIFY(n1 != n2);
    }

    void bandsAndLimits_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("only24");
        QTest::addColumn<bool>("full");
        QTest::newRow("no bands, no limit") << QByteArray(R"({"available":true,"networks":[]})") << false << false;
        // The answer is true when 2.4 is the sole band listed. A missing list gives false, as does
        // 2.4 next to another band, in whichever order they come.
        QTest::newRow("2.4 only") << QByteArray(R"({"available":true,"networks":[],"bands":["2.4"]})") << true << false;
        QTest::newRow("2.4 and 5") << QByteArray(R"({"available":true,"networks":[],"bands":["2.4","5"]})") << false << false;
        QTest::newRow("2.4 and 6") << QByteArray(R"({"available":true,"networks":[],"bands":["6","2.4"]})") << false << false;
        QTest::newRow("5 only") << QByteArray(R"({"available":true,"networks":[],"bands":["5"]})") << false << false;
        // One network with a limit of 1 is full; with a limit of 2, in the next row, it is not.
        // Without `maxNetworks`, as in the first row, the list doesn't count as full.
        QTest::newRow("at the limit")
            << QByteArray(R"({"available":true,"networks":[{"id":"1","ssid":"A","connected":false}],"maxNetworks":1})") << false << true;
        QTest::newRow("below the limit")
            << QByteArray(R"({"available":true,"networks":[{"id":"1","ssid":"A","connected":false}],"maxNetworks":2})") << false << false;
    }

    void bandsAndLimits()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, only24);
        QFETCH(bool, full);
        const auto s = json::decode<HubWiFiSettings>(text);
        // Both answers are checked on every row, so a new row has to state both expectations.
        QCOMPARE(s.joinsOnly24GHz(), only24);
        QCOMPARE(s.isFull(), full);
    }
};

QTEST_GUILESS_MAIN(TestWiFiRecords)
#include "tst_records_wifi.moc"
