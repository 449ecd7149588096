/*
 * Tests the JSON kit itself through two small records declared here. json::decode() parses text
 * and hands a Reader to the record's decodeJson(), which fills the record or throws a DecodeError
 * naming the place; json::encode() runs encodeJson() against a Writer and gives compact text.
 * Other tests go below the records and use json::parse(), json::write() and Writer directly.
 * Because the records put their keys in a fixed order, whole encodings can be compared byte for
 * byte.
 */
#include "records/json.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A small record that uses every kind of field the kit offers.
struct Sample
{
    // Begins the path of an error inside the record, as in Sample.count. Text that is not one
    // valid JSON value never gets this far and is reported as answer.
    static constexpr auto jsonName = "Sample";
    QString name;
    qint64 count = 0;
    double ratio = 0;
    bool on = false;
    std::optional<QString> note;
    std::optional<bool> flag;
    std::optional<QList<qint64>> numbers;
    std::optional<int> small;

    // Each required() throws when its key is missing, null or of the wrong type, so a half-filled
    // Sample is never returned. optional() takes a missing or null key as absent, but still throws
    // on a wrong type.
    static Sample decodeJson(json::Reader &r)
    {
        Sample s;
        r.required("name"_L1, s.name);
        r.required("count"_L1, s.count);
        r.required("ratio"_L1, s.ratio);
        r.required("on"_L1, s.on);
        r.optional("note"_L1, s.note);
        r.optional("flag"_L1, s.flag);
        r.optional("numbers"_L1, s.numbers);
        r.optional("small"_L1, s.small);
        return s;
    }
    // The order of the put() calls is the order of the keys in the output, which
    // roundTripKeepsOrderAndLeavesAbsentOut() compares as text. An empty optional writes no key.
    void encodeJson(json::Writer &w) const
    {
        w.put("name"_L1, name);
        w.put("count"_L1, count);
        w.put("ratio"_L1, ratio);
        w.put("on"_L1, on);
        w.put("note"_L1, note);
        w.put("flag"_L1, flag);
        w.put("numbers"_L1, numbers);
        w.put("small"_L1, small);
    }
    friend bool operator==(const Sample &, const Sample &) = default;
};
CORVEL_JSON_HASH(Sample)

struct Outer
{
    static constexpr auto jsonName = "Outer";
    QList<Sample> items;
    static Outer decodeJson(json::Reader &r) { return {r.required<QList<Sample>>("items"_L1)}; }
    void encodeJson(json::Writer &w) const { w.put("items"_L1, items); }
    friend bool operator==(const Outer &, const Outer &) = default;
};

const QByteArray kBase = R"({"name":"a","count":1,"ratio":0.5,"on":true})";

} // namespace

class TestJson : public QObject
{
    Q_OBJECT
private slots:
    void decodeRules_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("errorPath");

        QTest::newRow("all required") << kBase << true << QString();
        QTest::newRow("extra key ignored") << QByteArray(R"({"name":"a","count":1,"ratio":0.5,"on":true,"zzz":[1,{}]})") << true << QString();
        QTest::newRow("required missing") << QByteArray(R"({"count":1,"ratio":0.5,"on":true})") << false << u"Sample.name"_s;
        QTest::newRow("required null") << QByteArray(R"({"name":null,"count":1,"ratio":0.5,"on":true})") << false << u"Sample.name"_s;
        QTest::newRow("string as number") << QByteArray(R"({"name":1,"count":1,"ratio":0.5,"on":true})") << false << u"Sample.name"_s;
        QTest::newRow("integer with fraction") << QByteArray(R"({"name":"a","count":1.5,"ratio":0.5,"on":true})") << false << u"Sample.count"_s;
        QTest::newRow("integer as string") << QByteArray(R"({"name":"a","count":"1","ratio":0.5,"on":true})") << false << u"Sample.count"_s;
        // A whole number is taken for a double, though the count row above refuses a fraction for
        // an integer.
        QTest::newRow("double given as integer") << QByteArray(R"({"name":"a","count":1,"ratio":2,"on":true})") << true << QString();
        QTest::newRow("bool as number") << QByteArray(R"({"name":"a","count":1,"ratio":0.5,"on":1})") << false << u"Sample.on"_s;
        QTest::newRow("optional null reads absent") << QByteArray(R"({"name":"a","count":1,"ratio":0.5,"on":true,"note":null})") << true << QString();
        QTest::newRow("optional wrong type fails") << QByteArray(R"({"name":"a","count":1,"ratio":0.5,"on":true,"note":5})") << false << u"Sample.note"_s;
        QTest::newRow("array element wrong type") << QByteArray(R"({"name":"a","count":1,"ratio":0.5,"on":true,"numbers":[1,"2"]})") << false << u"Sample.numbers[1]"_s;
        // A null element is refused, not skipped, and the index in the path counts from 0.
        QTest::newRow("array element null") << QByteArray(R"({"name":"a","count":1,"ratio":0.5,"on":true,"numbers":[1,null]})") << false << u"Sample.numbers[1]"_s;
        // 4294967296 is 2^32; cut to 32 bits it would quietly become 0.
        QTest::newRow("int out of 32-bit range") << QByteArray(R"({"name":"a","count":1,"ratio":0.5,"on":true,"small":4294967296})") << false << u"Sample.small"_s;
        // 2^63, one more than the largest qint64.
        QTest::newRow("integer beyond 64 bits") << QByteArray(R"({"name":"a","count":9223372036854775808,"ratio":0.5,"on":true})") << false << u"Sample.count"_s;
        QTest::newRow("not an object") << QByteArray("[1]") << false << u"Sample"_s;
        QTest::newRow("malformed") << QByteArray(R"({"name":"a",)") << false << u"answer"_s;
        QTest::newRow("two values") << QByteArray("{} {}") << false << u"answer"_s;
        // Put between brackets this would read [{}],[{}], where each bracket has its partner; the
        // text has to be refused as it stands.
        QTest::newRow("bracket smuggling") << QByteArray("{}],[{}") << false << u"answer"_s;
        QTest::newRow("empty body") << QByteArray("") << false << u"answer"_s;
        // null is valid JSON, so the failure belongs to Sample and not to answer. decodeOptional()
        // takes the same body as absent.
        QTest::newRow("null body") << QByteArray("null") << false << u"Sample"_s;
    }

    void decodeRules()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(QString, errorPath);
        try {
            json::decode<Sample>(text);
            QVERIFY2(ok, "decoded but should have failed");
        } catch (const json::DecodeError &e) {
            // An unexpected failure prints the error's own sentence. The path is compared only
            // after ok is known to be false, so accepted rows can leave errorPath empty.
            QVERIFY2(!ok, qPrintable(e.sentence()));
            QCOMPARE(e.path(), errorPath);
            QVERIFY(!e.sentence().isEmpty());
        }
    }

    void nestedFailureFailsTheWhole()
    {
        // The second item lacks count, ratio and on. One bad element must fail the list, not
        // shorten it to the one good item; the line after shows that the good item alone decodes.
        QVERIFY_THROWS_EXCEPTION(json::DecodeError,
                                 json::decode<Outer>(R"({"items":[)" + kBase + R"(,{"name":"b"}]})"));
        QCOMPARE(json::decode<Outer>(R"({"items":[)" + kBase + "]}").items.size(), 1);
    }

    void nullBodyIsAbsentForOptionalAnswers()
    {
        QVERIFY(!json::decodeOptional<Sample>("null").has_value());
        QVERIFY(!json::decodeOptional<Sample>("  null \n").has_value());
        QVERIFY(json::decodeOptional<Sample>(kBase).has_value());
    }

    void sixtyFourBitIntegersAreExact()
    {
        // 2^53 + 1 lies between two doubles, so a detour through double would give
        // 9007199254740992.
        const auto s = json::decode<Sample>(R"({"name":"a","count":9007199254740993,"ratio":0.5,"on":true})");
        QCOMPARE(s.count, Q_INT64_C(9007199254740993));
        QVERIFY(json::encode(s).contains("9007199254740993"));
        // The lowest qint64, -2^63. Its digits without the sign exceed the largest qint64, so
        // reading them as a qint64 first and negating afterwards would not work.
        const auto m = json::decode<Sample>(R"({"name":"a","count":-9223372036854775808,"ratio":0.5,"on":true})");
        QCOMPARE(m.count, std::numeric_limits<qint64>::min());
    }

    void roundTripKeepsOrderAndLeavesAbsentOut()
    {
        // flag is set to false while note and small are empty: the false must be written and the
        // empty ones must leave nothing.
        Sample s{u"a"_s, 3, 0.25, false, std::nullopt, false, QList<qint64>{1, 2}, std::nullopt};
        const QByteArray text = json::encode(s);
        QCOMPARE(text, QByteArray(R"({"name":"a","count":3,"ratio":0.25,"on":false,"flag":false,"numbers":[1,2]})"));
        QCOMPARE(json::decode<Sample>(text), s);
    }

    void optionalBooleanKeepsThreeValues()
    {
        const auto absent = json::decode<Sample>(kBase);
        const auto no = json::decode<Sample>(R"({"name":"a","count":1,"ratio":0.5,"on":true,"flag":false})");
        const auto yes = json::decode<Sample>(R"({"name":"a","count":1,"ratio":0.5,"on":true,"flag":true})");
        QVERIFY(!absent.flag.has_value());
        QCOMPARE(no.flag, std::optional<bool>(false));
        QVERIFY(absent != no);
        QVERIFY(no != yes);
        QVERIFY(!json::encode(absent).contains("flag"));
    }

    void equalRecordsHashEqually()
    {
        const auto a = json::decode<Sample>(kBase);
        // Same values with the keys reversed: the order in the text must not reach equality or the
        // hash.
        auto b = json::decode<Sample>(R"({"on":true,"ratio":0.5,"count":1,"name":"a"})");
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.note = u"x"_s;
        QVERIFY(a != b);
        QVERIFY(qHash(a) != qHash(b));
    }

    void threeStatePatchFields()
    {
        json::Writer left, cleared, set;
        // The outer optional says whether the key is written and the inner one whether it has a
        // value. A plain nullopt leaves the outer one empty, so no key; an empty
        // std::optional<QString> fills the outer one, so the key is written as null.
        left.putPatch<QString>("roomId"_L1, std::nullopt);
        cleared.putPatch<QString>("roomId"_L1, std::optional<QString>());
        set.putPatch<QString>("roomId"_L1, std::optional<QString>(u"r1"_s));
        QCOMPARE(json::write(QCborValue(left.map())), QByteArray("{}"));
        QCOMPARE(json::write(QCborValue(cleared.map())), QByteArray(R"({"roomId":null})"));
        QCOMPARE(json::write(QCborValue(set.map())), QByteArray(R"({"roomId":"r1"})"));
    }

    void writerEscapesAndFormats_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("quote and backslash") << u"a\"b\\c"_s << QByteArray("\"a\\\"b\\\\c\"");
        QTest::newRow("controls") << u"a\nb\tc\u0001"_s << QByteArray("\"a\\nb\\tc\\u0001\"");
        QTest::newRow("non-ascii stays") << u"Küche 🏠"_s << QByteArray("\"Küche 🏠\"");
        QTest::newRow("slash stays") << u"a/b"_s << QByteArray("\"a/b\"");
        // The reader takes a surrogate without its partner; the writer must give back the same escape.
        QTest::newRow("lone high surrogate") << QString(QChar(0xd800)) << QByteArray("\"\\ud800\"");
        QTest::newRow("lone low surrogate") << u"a"_s + QChar(0xdc00) + u"b"_s << QByteArray("\"a\\udc00b\"");
        QTest::newRow("pair in the wrong order") << QString(QChar(0xdc00)) + QChar(0xd800) << QByteArray("\"\\udc00\\ud800\"");
        // U+20AC and U+FFFF lie on either side of the surrogate range, D800 to DFFF, and are
        // written as they are.
        QTest::newRow("three-byte character") << u"\u20ac\uffff"_s << QByteArray("\"\u20ac\uffff\"");
    }
    void writerEscapesAndFormats()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(json::write(QCborValue(text)), expected);
        QCOMPARE(json::parse(expected).toString(), text);
    }

    void prettySortedOutput()
    {
        // Keys are inserted in reverse, b before a and z before y, so the expected text can only
        // come from sorting. The empty map has to stay {} without a line break.
        QCborMap inner;
        inner.insert(u"b"_s, 1);
        inner.insert(u"a"_s, QCborArray{true, 1.5});
        QCborMap outer;
        outer.insert(u"z"_s, inner);
        outer.insert(u"y"_s, QCborMap());
        const QByteArray text = json::write(QCborValue(outer), {2, true, true});
        QCOMPARE(text, QByteArray("{\n  \"y\" : {},\n  \"z\" : {\n    \"a\" : [\n      true,\n      1.5\n    ],\n    \"b\" : 1\n  }\n}"));
    }

    void nonFiniteDoubleFailsToEncode()
    {
        // JSON has no way to write NaN, so encoding has to throw instead of giving text that no
        // longer says what the record held.
        Sample s{u"a"_s, 1, std::numeric_limits<double>::quiet_NaN(), true, {}, {}, {}, {}};
        QVERIFY_THROWS_EXCEPTION(json::EncodeError, json::encode(s));
    }

    void hugeBodyDecodes()
    {
        QByteArray text = R"({"items":[)";
        // 20000 items of 44 bytes, with a comma before each but the first, come to about 900 KB.
        for (int i = 0; i < 20000; ++i)
            text += (i ? "," : "") + kBase;
        text += "]}";
        QCOMPARE(json::decode<Outer>(text).items.size(), 20000);
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
