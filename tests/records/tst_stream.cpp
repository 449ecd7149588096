/*
 * Checks the records of the live stream, MQTT frames and Zigbee events, on their way from JSON to
 * fields and back. Most slots start from one complete frame and change or remove a single key, so
 * a failure points at that key. Frames are also written in two ways, by the general encoder and by
 * appendJson(), and both must give the same bytes. The remaining slots cover the size text shown
 * for a payload and the ids computed from other fields.
 */
#include "records/stream.h"

#include <QLocale>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The payload is itself JSON kept as text, and its unescaped form {"on":true} is 11 bytes long,
// matching payloadBytes. The key order matters too, as a later slot checks how an encoded line
// starts and ends.
const QByteArray fullFrame = "{\"seq\":7,\"at\":\"2024-05-01T10:00:00Z\",\"topic\":\"home/lamp\",\"channel\":\"broker\","
                             "\"direction\":\"in\",\"payload\":\"{\\\"on\\\":true}\",\"truncated\":false,\"payloadBytes\":11,\"retained\":true}";

QByteArray withoutKey(const QByteArray &json, const QString &key)
{
    // Editing the parsed map keeps the result valid JSON, which cutting the key out of the text
    // would not ensure.
    QCborMap map = json::parse(json).toMap();
    map.remove(key);
    return json::write(QCborValue(map));
}

} // namespace

class TestStreamRecords : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots. The fixed default locale keeps expected
    // numbers such as 1.5 MB from depending on the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void frameDecodesWithComputedID()
    {
        const HubMqttFrame f = json::decode<HubMqttFrame>(fullFrame);
        QCOMPARE(f.seq, 7);
        QCOMPARE(f.topic, u"home/lamp"_s);
        QCOMPARE(f.payloadBytes, std::optional<qint64>(11));
        QVERIFY(f.retained);
        // The id isn't in the input; decoding joins `at` and `seq` with a # sign.
        QCOMPARE(f.id, u"2024-05-01T10:00:00Z#7"_s);
        QVERIFY(!f.isOutgoing());
    }

    void frameIDIgnoresGivenIDAndKeepsSign()
    {
        QCborMap map = json::parse(fullFrame).toMap();
        // An id sent along must be ignored in favour of the computed one, or a sender could make
        // two frames look like the same one.
        map.insert(u"id"_s, u"forged"_s);
        map.insert(u"seq"_s, -1);
        const HubMqttFrame f = json::decode<HubMqttFrame>(json::write(QCborValue(map)));
        QCOMPARE(f.id, u"2024-05-01T10:00:00Z#-1"_s);
    }

    void frameNeedsEveryKeyButPayloadBytes_data()
    {
        QTest::addColumn<QString>("key");
        // payloadBytes is missing from this list because a frame may lack it.
        for (const char *k : {"seq", "at", "topic", "channel", "direction", "payload", "truncated", "retained"})
            QTest::addRow("%s", k) << QString::fromLatin1(k);
    }
    void frameNeedsEveryKeyButPayloadBytes()
    {
        QFETCH(QString, key);
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, json::decode<HubMqttFrame>(withoutKey(fullFrame, key)));
    }

    void frameRejectsWrongTypes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QCborValue>("value");
        // A fraction is an error and isn't rounded or cut to 7.
        QTest::newRow("seq with fraction") << u"seq"_s << QCborValue(7.5);
        QTest::newRow("seq as text") << u"seq"_s << QCborValue(u"7"_s);
        // Null isn't read as false for a required key. The optional payloadBytes does accept null,
        // as a slot further down shows, but not text.
        QTest::newRow("retained null") << u"retained"_s << QCborValue(nullptr);
        QTest::newRow("payloadBytes as text") << u"payloadBytes"_s << QCborValue(u"11"_s);
        QTest::newRow("payload as object") << u"payload"_s << QCborValue(QCborMap());
    }
    void frameRejectsWrongTypes()
    {
        QFETCH(QString, key);
        QFETCH(QCborValue, value);
        QCborMap map = json::parse(fullFrame).toMap();
        map.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, json::decode<HubMqttFrame>(json::write(QCborValue(map))));
    }

    void frameRoundTripsThroughOneLine()
    {
        HubMqttFrame f = json::decode<HubMqttFrame>(withoutKey(fullFrame, u"payloadBytes"_s));
        f.payload = u"line one\nline two \"quoted\" \u00e9"_s;
        const QByteArray line = json::encode(f);
        // The line break in the payload must come out escaped, because a raw one would split the
        // frame over two lines.
        QVERIFY(!line.contains('\n'));
        QVERIFY(!line.contains("payloadBytes"));
        // The id is left out when writing and computed again when reading, so the two frames below
        // can still be equal.
        QVERIFY(!line.contains("\"id\""));
        // The first 8 bytes hold the opening brace, the key and its value, which pins `seq` as the
        // first key.
        QCOMPARE(line.left(8), QByteArray("{\"seq\":7"));
        QVERIFY(line.endsWith("\"retained\":true}"));
        const HubMqttFrame back = json::decode<HubMqttFrame>(line);
        QCOMPARE(back, f);
        QCOMPARE(qHash(back), qHash(f));
    }

    // The journal's direct writer must give the same bytes as the record's encoder, so lines
    // written before and after it read alike.
    void directLineEqualsEncoding_data()
    {
        QTest::addColumn<HubMqttFrame>("frame");
        const HubMqttFrame base = json::decode<HubMqttFrame>(fullFrame);
        QTest::addRow("full") << base;
        HubMqttFrame f = json::decode<HubMqttFrame>(withoutKey(fullFrame, u"payloadBytes"_s));
        f.truncated = true;
        f.retained = false;
        QTest::addRow("no payloadBytes, truncated") << f;
        // Going back to `base` keeps the changes of one row out of the next. The id keeps its old
        // value when `seq` changes, which does no harm here as it isn't written.
        f = base;
        f.seq = -42;
        f.payloadBytes = -1;
        QTest::addRow("negative numbers") << f;
        f = base;
        // Mixes characters that have short escapes with control characters that don't, plus DEL,
        // which lies outside the control range JSON requires to be escaped.
        f.payload = u"quote \" backslash \\ controls \n\r\t\b\f\x01\x1f del \x7f"_s;
        QTest::addRow("escapes") << f;
        f = base;
        // The characters take two, three and four bytes in UTF-8, the last being a surrogate pair
        // in the QString.
        f.topic = u"h\u00e9llo/\u20ac/\U0001F600"_s;
        f.payload = QString(QChar(0xd800)) + u"lone"_s + QChar(0xdc00);
        QTest::addRow("non-ASCII and lone surrogates") << f;
        f = base;
        f.at.clear();
        f.topic.clear();
        f.payload.clear();
        QTest::addRow("empty strings") << f;
    }
    void directLineEqualsEncoding()
    {
        QFETCH(HubMqttFrame, frame);
        // The text already in the buffer shows that appendJson() adds to it and doesn't replace
        // it.
        QByteArray line = "prefix";
        frame.appendJson(line);
        QCOMPARE(line, "prefix" + json::encode(frame));
    }

    void nullPayloadBytesReadsAsAbsent()
    {
        QCborMap map = json::parse(fullFrame).toMap();
        map.insert(u"payloadBytes"_s, QCborValue(nullptr));
        QCOMPARE(json::decode<HubMqttFrame>(json::write(QCborValue(map))).payloadBytes, std::nullopt);
    }

    void payloadSizeText_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<std::optional<qint64>>("total");
        QTest::addColumn<std::optional<QString>>("expected");
        // Without the full size there is no total to compare the kept part with, so no text is
        // given.
        QTest::newRow("cut without size") << u"abc"_s << true << std::optional<qint64>() << std::optional<QString>();
        QTest::newRow("whole") << u"abc"_s << false << std::optional<qint64>(3) << std::optional<QString>(u"3 bytes"_s);
        QTest::newRow("one byte") << u"a"_s << false << std::optional<qint64>(1) << std::optional<QString>(u"1 byte"_s);
        // The kept part is measured from the payload, 2048 bytes or 2 KB, and the total comes from
        // payloadBytes: 10485760 / 1024 / 1024 = 10 MB.
        QTest::newRow("cut") << QString(2048, u'a') << true << std::optional<qint64>(10485760)
                             << std::optional<QString>(u"2 KB of 10 MB"_s);
        // 100 characters of two bytes each make 200 bytes; counting characters would give 100.
        QTest::newRow("kept counts UTF-8 bytes") << QString(100, QChar(0x00e9)) << true << std::optional<qint64>(4096)
                                                 << std::optional<QString>(u"200 bytes of 4 KB"_s);
        // MB is the largest unit, so 5 × 1024 gives 5120. The payload isn't truncated, so
        // payloadBytes alone is shown although the text is one character long. The LL suffix keeps
        // the product from overflowing an int.
        QTest::newRow("gigabytes stay megabytes") << u"a"_s << false << std::optional<qint64>(5LL * 1024 * 1024 * 1024)
                                                  << std::optional<QString>(u"5120 MB"_s);
        QTest::newRow("fraction of a megabyte") << u"a"_s << false << std::optional<qint64>(1572864)
                                                << std::optional<QString>(u"1.5 MB"_s);
    }
    void payloadSizeText()
    {
        QFETCH(QString, payload);
        QFETCH(bool, truncated);
        QFETCH(std::optional<qint64>, total);
        QFETCH(std::optional<QString>, expected);
        HubMqttFrame f;
        f.payload = payload;
        f.truncated = truncated;
        f.payloadBytes = total;
        QCOMPARE(f.payloadSizeText(), expected);
    }

    void zigbeeEventIDAndEquality()
    {
        const QByteArray json = "{\"at\":\"2024-05-01T10:00:00Z\",\"type\":\"interviewed\",\"ieee\":\"0x00124b0001\",\"name\":\"Lamp\"}";
        const HubZigbeeEvent a = json::decode<HubZigbeeEvent>(json);
        HubZigbeeEvent b = a;
        b.name = u"Kitchen lamp"_s;
        // The id is made of time, address and type. The name isn't part of it, so the renamed copy
        // keeps its id while comparing unequal.
        QCOMPARE(a.id(), u"2024-05-01T10:00:00Z|0x00124b0001|interviewed"_s);
        QCOMPARE(a.id(), b.id());
        QVERIFY(a != b);
        QCOMPARE(json::decode<HubZigbeeEvent>(json::encode(a)), a);
        QVERIFY_THROWS_EXCEPTION(json::DecodeError,
                                 json::decode<HubZigbeeEvent>("{\"at\":\"x\",\"type\":\"interviewed\"}"));
        // A null name is read as absent, not as an error.
        QCOMPARE(json::decode<HubZigbeeEvent>("{\"at\":\"x\",\"type\":\"t\",\"ieee\":\"i\",\"name\":null}").name, std::nullopt);
    }
};

// A GUI isn't needed for these records, so the tests can run on a machine without a display.
QTEST_GUILESS_MAIN(TestStreamRecords)
#include "tst_stream.moc"
