/*
 * Checks the records for device mappings: the stored entry and the answers to importing, rejecting
 * and repairing one. The decode rows settle which fields must be present and which path a refusal
 * names. The rest deals with text derived from a decoded record: an entry's display name, the
 * export file name made from it, and a shortened list of problems. Most of these name cases start
 * from the one sample entry and overwrite single fields, so the sample has to keep decoding for
 * them to mean anything.
 */
#include "records/schemas.h"

#include "recordcheck.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// Holds no vendor, model, problems or updatedAt, so tests can start from an entry where these are
// absent. Its hash is 20 characters long, more than the 12 that names use.
const QByteArray kEntry =
    R"({"adapter":"zigbee","exposesHash":"0123456789abcdef0123","status":"ok","source":"ai","endpoints":2,"deviceIds":["d1"],"createdAt":"2025-01-01T00:00:00Z"})";
} // namespace

// The key entries decodes a list of mapping entries, so its error paths start at answer[n]; the
// remaining keys decode one record each.
class TestSchemaRecords : public QObject
{
    Q_OBJECT

    const QHash<QString, DecodeCheck> checks{
        {u"HubMappingEntry"_s, checkDecode<HubMappingEntry>},
        {u"entries"_s, checkDecode<QList<HubMappingEntry>>},
        {u"HubMappingImport"_s, checkDecode<HubMappingImport>},
        {u"HubMappingRejection"_s, checkDecode<HubMappingRejection>},
        {u"HubMappingRepair"_s, checkDecode<HubMappingRepair>},
    };

private slots:
    // A row with an empty path has to decode. Where the path is filled in, the decode must fail at
    // that very field.
    void decode_data()
    {
        addDecodeColumns();

        QTest::newRow("bare entry") << u"HubMappingEntry"_s << kEntry << QString() << kEntry;
        // Zero endpoints and an empty deviceIds list are valid values, not signs of missing data.
        QTest::newRow("entry in full")
            << u"HubMappingEntry"_s
            << QByteArray(R"({"adapter":"zigbee","exposesHash":"h","vendor":"Acme","model":"B1","status":"rejected","source":"imported","problems":["p"],"endpoints":0,"deviceIds":[],"createdAt":"t","updatedAt":"u"})")
            << QString() << QByteArray();
        // The empty problems list has to come back as [] and must not be dropped, since an absent
        // list is a different value.
        QTest::newRow("empty problems kept") << u"HubMappingEntry"_s
                                             << QByteArray(R"({"adapter":"a","exposesHash":"h","status":"s","source":"s","problems":[],"endpoints":1,"deviceIds":[],"createdAt":"t"})")
                                             << QString()
                                             << QByteArray(R"({"adapter":"a","exposesHash":"h","status":"s","source":"s","problems":[],"endpoints":1,"deviceIds":[],"createdAt":"t"})");
        QTest::newRow("entry without deviceIds")
            << u"entries"_s << QByteArray(R"([{"adapter":"a","exposesHash":"h","status":"s","source":"s","endpoints":1,"createdAt":"t"}])")
            << u"answer[0].deviceIds"_s << QByteArray();
        // The text 1 is not converted to a number.
        QTest::newRow("endpoints as text")
            << u"HubMappingEntry"_s
            << QByteArray(R"({"adapter":"a","exposesHash":"h","status":"s","source":"s","endpoints":"1","deviceIds":[],"createdAt":"t"})")
            << u"HubMappingEntry.endpoints"_s << QByteArray();

        QTest::newRow("import") << u"HubMappingImport"_s
                                << QByteArray(R"({"ok":true,"exposesHash":"h","hashMismatch":true,"appliedTo":["d1","d2"]})") << QString()
                                << QByteArray();
        // An import answer must say whether the hashes disagreed. Reading a missing flag as false
        // would report a match that nobody confirmed.
        QTest::newRow("import without hashMismatch") << u"HubMappingImport"_s
                                                     << QByteArray(R"({"ok":true,"exposesHash":"h","appliedTo":[]})")
                                                     << u"HubMappingImport.hashMismatch"_s << QByteArray();
        QTest::newRow("rejection") << u"HubMappingRejection"_s << QByteArray(R"({"error":"invalid","problems":["a","b"]})")
                                   << QString() << QByteArray();
        // An entry may leave problems out, but a rejection may not: without them there would be
        // nothing to tell the user.
        QTest::newRow("rejection without problems") << u"HubMappingRejection"_s << QByteArray(R"({"error":"invalid"})")
                                                    << u"HubMappingRejection.problems"_s << QByteArray();
        // A repair that did not succeed decodes like any other; ok is data and does not decide
        // which fields are needed.
        QTest::newRow("repair") << u"HubMappingRepair"_s << QByteArray(R"({"ok":false,"exposesHash":"h","appliedTo":[]})")
                                << QString() << QByteArray();
        QTest::newRow("repair without appliedTo") << u"HubMappingRepair"_s << QByteArray(R"({"ok":true,"exposesHash":"h"})")
                                                  << u"HubMappingRepair.appliedTo"_s << QByteArray();
    }

    void decode()
    {
        CORVEL_FETCH_AND_VERIFY_DECODE(checks);
    }

    void problemsAbsentDiffersFromEmpty()
    {
        auto absent = json::decode<HubMappingEntry>(kEntry);
        auto empty = absent;
        // An empty list is assigned, so the field is now present. Assigning {} would clear the
        // optional and leave both entries equal.
        empty.problems = QStringList();
        QVERIFY(!absent.problems);
        QVERIFY(absent != empty);
    }

    // The display name joins the non-empty parts of vendor and model with a space, or falls back
    // to the first 12 characters of the hash. The file name is made from that text between a fixed
    // prefix and .json.
    void names_data()
    {
        QTest::addColumn<QVariant>("vendor");
        QTest::addColumn<QVariant>("model");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("fileName");

        const QString hash = u"0123456789abcdef0123"_s;
        QTest::newRow("vendor and model") << QVariant(u"Acme Lights"_s) << QVariant(u"Bulb E27"_s) << hash << u"Acme Lights Bulb E27"_s
                                          << u"vantory-mapping-Acme-Lights-Bulb-E27.json"_s;
        QTest::newRow("neither") << QVariant() << QVariant() << hash << u"0123456789ab"_s << u"vantory-mapping-0123456789ab.json"_s;
        QTest::newRow("empty vendor, no model") << QVariant(u""_s) << QVariant() << hash << u"0123456789ab"_s
                                                << u"vantory-mapping-0123456789ab.json"_s;
        // An empty vendor is skipped along with its space, so the name is B1 and not a space
        // followed by B1.
        QTest::newRow("model only") << QVariant(u""_s) << QVariant(u"B1"_s) << hash << u"B1"_s << u"vantory-mapping-B1.json"_s;
        QTest::newRow("vendor only") << QVariant(u"Acme"_s) << QVariant() << hash << u"Acme"_s << u"vantory-mapping-Acme.json"_s;
        QTest::newRow("separators") << QVariant(u"Acme"_s) << QVariant(u"A/B:C D"_s) << hash << u"Acme A/B:C D"_s
                                    << u"vantory-mapping-Acme-A-B-C-D.json"_s;
        // Only emptiness is tested, not blankness: a single space is used as the name and becomes
        // one dash after the one that ends the prefix.
        QTest::newRow("blank vendor counts") << QVariant(u" "_s) << QVariant() << hash << u" "_s << u"vantory-mapping--.json"_s;
        // A hash shorter than 12 characters is used whole, without padding.
        QTest::newRow("short hash") << QVariant() << QVariant() << u"abc"_s << u"abc"_s << u"vantory-mapping-abc.json"_s;
        // Slashes turn into dashes and the dots stay. Behind the prefix they cannot form a parent
        // directory, so the result remains one file name.
        QTest::newRow("climbing out") << QVariant(u"../../.ssh"_s) << QVariant(u"x"_s) << hash << u"../../.ssh x"_s
                                      << u"vantory-mapping-..-..-.ssh-x.json"_s;
        QTest::newRow("backslash") << QVariant(u"a\\b"_s) << QVariant() << hash << u"a\\b"_s << u"vantory-mapping-a-b.json"_s;
        // Each control character, the NUL and the line separator included, becomes its own dash in
        // the file name, while the display name keeps them as they are.
        QTest::newRow("control characters") << QVariant(u"a\nb\tc\u0000d"_s) << QVariant(u"e\u2028f"_s) << hash
                                            << u"a\nb\tc\u0000d e\u2028f"_s << u"vantory-mapping-a-b-c-d-e-f.json"_s;
        // Each of these characters takes two UTF-16 units, so 13 of them make 26 units. Twelve
        // characters are 24 units; cutting at 12 units would leave only six.
        QTest::newRow("hash cut between characters")
            << QVariant() << QVariant() << QString(u"\U0001F600"_s).repeated(13) << QString(u"\U0001F600"_s).repeated(12)
            << u"vantory-mapping-"_s + QString(u"\U0001F600"_s).repeated(12) + u".json"_s;
    }

    void names()
    {
        QFETCH(QVariant, vendor);
        QFETCH(QVariant, model);
        QFETCH(QString, hash);
        QFETCH(QString, displayName);
        QFETCH(QString, fileName);
        auto entry = json::decode<HubMappingEntry>(kEntry);
        // An invalid variant becomes an absent field and a valid empty one an empty text, so the
        // rows can tell the two apart.
        entry.vendor = vendor.isValid() ? std::optional<QString>(vendor.toString()) : std::nullopt;
        entry.model = model.isValid() ? std::optional<QString>(model.toString()) : std::nullopt;
        entry.exposesHash = hash;
        QCOMPARE(entry.displayName(), displayName);
        QCOMPARE(entry.exportFileName(), fileName);
        // These two hold for all rows, whatever the expected text says: no slash anywhere and no
        // leading dot, which would make a hidden file on Unix.
        QVERIFY(!entry.exportFileName().contains(u'/'));
        QVERIFY(!entry.exportFileName().startsWith(u'.'));
    }

    // Of four problems only the first three are joined, with no hint that more exist. An empty
    // list gives an empty text without a stray separator.
    void rejectionText()
    {
        const auto r = json::decode<HubMappingRejection>(R"({"error":"e","problems":["one","two","three","four"]})");
        QCOMPARE(r.problemsText(), u"one; two; three"_s);
        QCOMPARE(json::decode<HubMappingRejection>(R"({"error":"e","problems":[]})").problemsText(), QString());
    }
};

QTEST_GUILESS_MAIN(TestSchemaRecords)
#include "tst_records_schemas.moc"
