/*
 * Checks that JSON about devices, rooms, zones and activity decodes into records, that a missing
 * or mistyped field is refused under its exact path, and that the records' equality, hashing and
 * helper methods behave. Most cases are rows: decode_data() fills a table, then decode() runs once
 * per row and hands the shared checks table to the verifying macro. Qt Test pairs a slot with the
 * one of the same name ending in _data and calls that one first. The other slots decode short
 * texts themselves and depend on no earlier slot.
 */
#include "records/devices.h"

#include "recordcheck.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// The closing brace is left for device() to add, so this text is not valid JSON by itself. Its
// five fields are enough for a device to decode.
const QByteArray kDevice = R"({"id":"d1","name":"Lamp","online":true,"adapter":"zigbee","needsReview":false)";
// The extra text is pasted straight after needsReview, so it must begin with a comma. With no
// argument the result is the bare device.
QByteArray device(const char *more = "")
{
    return kDevice + more + "}";
}
} // namespace

// Keys of checks are what rows name in their first value, so both must be spelled alike.
// Lower-case keys decode a list, whose error paths start at answer[n]; the others decode one
// record, whose paths start with the type name.
class TestDeviceRecords : public QObject
{
    Q_OBJECT

    const QHash<QString, DecodeCheck> checks{
        {u"HubDeviceSummary"_s, checkDecode<HubDeviceSummary>},
        {u"devices"_s, checkDecode<QList<HubDeviceSummary>>},
        {u"HubDeviceRecognition"_s, checkDecode<HubDeviceRecognition>},
        {u"HubRoom"_s, checkDecode<HubRoom>},
        {u"HubZone"_s, checkDecode<HubZone>},
        {u"HubActivityEntry"_s, checkDecode<HubActivityEntry>},
        {u"activity"_s, checkDecode<QList<HubActivityEntry>>},
    };

private slots:
    // A row holds the checks key, the JSON, the path of the field to be refused and the JSON
    // expected for the result. An empty path marks input that has to decode.
    void decode_data()
    {
        addDecodeColumns();

        QTest::newRow("bare device") << u"HubDeviceSummary"_s << device() << QString() << device();
        QTest::newRow("device in full")
            << u"HubDeviceSummary"_s
            << QByteArray(R"({"id":"d1","externalId":"0x00158d0001","name":"Lamp","roomId":"r1","online":false,"adapter":"zigbee","needsReview":true,"recognition":{"source":"ai","uncovered":["x"],"unmapped":[],"exposesHash":"abc"},"offlineElsewhere":{"network":"Cabin"}})")
            << QString() << QByteArray();
        // There is no silent default of false: leaving needsReview out is an error.
        QTest::newRow("device without needsReview")
            << u"HubDeviceSummary"_s << QByteArray(R"({"id":"d1","name":"Lamp","online":true,"adapter":"zigbee"})")
            << u"HubDeviceSummary.needsReview"_s << QByteArray();
        // Element 0 is sound and element 1 lacks needsReview, hence index 1, counted from zero.
        // The list fails as a whole instead of dropping the bad element.
        QTest::newRow("one bad device fails the list")
            << u"devices"_s << QByteArray("[" + device() + R"(,{"id":"d2","name":"x","online":true,"adapter":"a"}])")
            << u"answer[1].needsReview"_s << QByteArray();
        QTest::newRow("offline elsewhere, network unknown")
            << u"HubDeviceSummary"_s << device(R"(,"offlineElsewhere":{})") << QString() << device(R"(,"offlineElsewhere":{})");
        // Null in an optional field counts as absent, so the result is the bare device with no
        // offlineElsewhere key.
        QTest::newRow("offline elsewhere null") << u"HubDeviceSummary"_s << device(R"(,"offlineElsewhere":null)") << QString()
                                                << device();
        // Being optional covers absence and null only; a value of the wrong type is still refused.
        QTest::newRow("offline elsewhere as text") << u"HubDeviceSummary"_s << device(R"(,"offlineElsewhere":"Cabin")")
                                                   << u"HubDeviceSummary.offlineElsewhere"_s << QByteArray();
        QTest::newRow("online as number") << u"HubDeviceSummary"_s
                                          << QByteArray(R"({"id":"d1","name":"L","online":1,"adapter":"z","needsReview":false})")
                                          << u"HubDeviceSummary.online"_s << QByteArray();
        QTest::newRow("recognition with empty lists")
            << u"HubDeviceRecognition"_s << QByteArray(R"({"source":"static","uncovered":[],"unmapped":[]})") << QString()
            << QByteArray(R"({"source":"static","uncovered":[],"unmapped":[]})");
        QTest::newRow("recognition without uncovered")
            << u"HubDeviceRecognition"_s << QByteArray(R"({"source":"static","unmapped":[]})")
            << u"HubDeviceRecognition.uncovered"_s << QByteArray();
        // A device may omit recognition, but once it is there it must be complete. The path grows
        // from the outer record inwards.
        QTest::newRow("recognition inside a device, broken")
            << u"HubDeviceSummary"_s << device(R"(,"recognition":{"source":"ai","uncovered":[]})")
            << u"HubDeviceSummary.recognition.unmapped"_s << QByteArray();

        QTest::newRow("room") << u"HubRoom"_s << QByteArray(R"({"id":"r1","name":"Kitchen","zoneId":"z1"})") << QString()
                              << QByteArray();
        QTest::newRow("room without zone") << u"HubRoom"_s << QByteArray(R"({"id":"r1","name":"Kitchen"})") << QString()
                                           << QByteArray();
        QTest::newRow("room without name") << u"HubRoom"_s << QByteArray(R"({"id":"r1"})") << u"HubRoom.name"_s << QByteArray();
        QTest::newRow("zone") << u"HubZone"_s << QByteArray(R"({"id":"z1","name":"Upstairs"})") << QString() << QByteArray();
        QTest::newRow("zone with numeric id") << u"HubZone"_s << QByteArray(R"({"id":1,"name":"Upstairs"})") << u"HubZone.id"_s
                                              << QByteArray();

        // The second entry has x as its time and still decodes, so the time is carried as text and
        // not parsed.
        QTest::newRow("activity entries")
            << u"activity"_s
            << QByteArray(R"([{"id":7,"at":"2025-01-01T10:00:00.123Z","kind":"member.joined","message":"Ada joined."},{"id":8,"at":"x","kind":"device.added","message":"m"}])")
            << QString() << QByteArray();
        QTest::newRow("activity id as text")
            << u"HubActivityEntry"_s << QByteArray(R"({"id":"7","at":"t","kind":"k","message":"m"})") << u"HubActivityEntry.id"_s
            << QByteArray();
        // Cutting 7.5 down to 7 would give this entry the number of another one.
        QTest::newRow("activity id with a fraction")
            << u"HubActivityEntry"_s << QByteArray(R"({"id":7.5,"at":"t","kind":"k","message":"m"})") << u"HubActivityEntry.id"_s
            << QByteArray();
    }

    void decode()
    {
        CORVEL_FETCH_AND_VERIFY_DECODE(checks);
    }

    void offlineElsewhereEmptyDiffersFromAbsent()
    {
        const auto empty = json::decode<HubDeviceSummary>(device(R"(,"offlineElsewhere":{})"));
        const auto absent = json::decode<HubDeviceSummary>(device());
        QVERIFY(empty.offlineElsewhere.has_value());
        QVERIFY(!empty.offlineElsewhere->network.has_value());
        QVERIFY(!absent.offlineElsewhere.has_value());
        QVERIFY(empty != absent);
        // Unequal values may share a hash by the general contract, so this asks for more: presence
        // of the empty object has to change the hash.
        QVERIFY(qHash(empty) != qHash(absent));
    }

    // Identity follows the number alone while equality also looks at the message, so the two must
    // not be swapped for each other.
    void sameActivityNumberIsSameEntry()
    {
        const auto a = json::decode<HubActivityEntry>(R"({"id":7,"at":"t","kind":"k","message":"one"})");
        const auto b = json::decode<HubActivityEntry>(R"({"id":7,"at":"t","kind":"k","message":"two"})");
        QCOMPARE(a.identity(), b.identity());
        QVERIFY(a != b);
    }

    // The access rows show a match on the prefixes member., apikey. and role. with the dot
    // included: role.updated counts, roles does not. Case matters too.
    void activityKinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("access");
        QTest::addColumn<bool>("joined");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("joined") << u"member.joined"_s << true << true << false;
        QTest::newRow("signed in") << u"member.signed-in"_s << true << false << true;
        QTest::newRow("key made") << u"apikey.created"_s << true << false << false;
        QTest::newRow("role changed") << u"role.updated"_s << true << false << false;
        QTest::newRow("device added") << u"device.added"_s << false << false << false;
        QTest::newRow("case matters") << u"Member.joined"_s << false << false << false;
        QTest::newRow("prefix without dot") << u"roles"_s << false << false << false;
    }

    void activityKinds()
    {
        QFETCH(QString, kind);
        QFETCH(bool, access);
        QFETCH(bool, joined);
        QFETCH(bool, signedIn);
        // Values go in by position as id, at, kind and message, so reordering the fields of the
        // record would break this line.
        HubActivityEntry e{1, u"t"_s, kind, u"m"_s};
        QCOMPARE(e.changesAccess(), access);
        QCOMPARE(e.isMemberJoined(), joined);
        QCOMPARE(e.isMemberSignedIn(), signedIn);
    }

    void recognitionCoverage()
    {
        auto r = json::decode<HubDeviceRecognition>(R"({"source":"weird-new","uncovered":[],"unmapped":[]})");
        QVERIFY(r.coversEverything());
        QCOMPARE(r.source, u"weird-new"_s);
        // One unmapped name is enough to end full coverage, even with uncovered still empty.
        r.unmapped << u"color"_s;
        QVERIFY(!r.coversEverything());
    }
};

// Supplies a main() without a GUI application. The .moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDeviceRecords)
#include "tst_records_devices.moc"
