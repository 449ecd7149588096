// The traffic inspector's rules as tables: which frames a filter and a search keep, the status
// line, the explanations for hubs without traffic, and a row's summary, name, pretty payload and
// notes.

#include "hubtabs/mqttinspector.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Kind = HubSocket::StateKind;

namespace {

// Every frame gets the same time, so seq is what sets their ids apart. The id is made last because
// it is derived from both at and seq; a test that changes at afterwards keeps the old id.
HubMqttFrame frame(qint64 seq, const QString &channel, const QString &topic = u"t"_s,
                   const QString &payload = {})
{
    HubMqttFrame f;
    f.seq = seq;
    f.at = u"2026-12-17T10:00:00Z"_s;
    f.channel = channel;
    f.topic = topic;
    f.payload = payload;
    f.id = HubMqttFrame::makeID(f.at, f.seq);
    return f;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls each name ending in
// _data first to fill the table for the slot it belongs to. A renamed pair must keep matching
// names, or the fetches find no data.
class TestMqttInspector : public QObject
{
    Q_OBJECT
private slots:
    void filterRawValues();
    void filterKeepsChannels_data();
    void filterKeepsChannels();
    void search_data();
    void search();
    void visibleFramesKeepOrder();
    void statusLine_data();
    void statusLine();
    void unavailable_data();
    void unavailable();
    void payloadSummary_data();
    void payloadSummary();
    void rowName_data();
    void rowName();
    void prettyPayload_data();
    void prettyPayload();
    void notes();
    void truncationNote_data();
    void truncationNote();
    void copyAllText();
};

void TestMqttInspector::filterRawValues()
{
    QStringList raws;
    QStringList labels;
    for (MqttChannelFilter f : mqttinspector::allFilters()) {
        raws.append(mqttinspector::rawValue(f));
        labels.append(mqttinspector::label(f));
        // Each raw value must lead back to its own filter.
        QVERIFY(mqttinspector::filterFromRaw(mqttinspector::rawValue(f)) == f);
    }
    // The order counts too: filterKeepsChannels joins the raw values in the order allFilters()
    // gives them, so a reordering there changes its expected strings.
    QCOMPARE(raws, (QStringList{u"all"_s, u"devices"_s, u"bridge"_s, u"other"_s}));
    QCOMPARE(labels, (QStringList{u"All"_s, u"Devices"_s, u"Bridge"_s, u"Other"_s}));
    // The lookup is exact. The label "All" is not the raw value "all", and an empty string yields
    // no filter instead of a default.
    QVERIFY(!mqttinspector::filterFromRaw(u"All"_s));
    QVERIFY(!mqttinspector::filterFromRaw(QString()));
}

void TestMqttInspector::filterKeepsChannels_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("kept"); // the filters that keep it, by raw value

    QTest::addRow("zigbee-device") << u"zigbee-device"_s << u"all devices"_s;
    QTest::addRow("vantory") << u"vantory"_s << u"all devices"_s;
    QTest::addRow("zigbee-bridge") << u"zigbee-bridge"_s << u"all bridge"_s;
    QTest::addRow("other") << u"other"_s << u"all other"_s;
    // Channels are compared letter for letter. Another case, a trailing space or an unknown word
    // fits none of the three narrower filters, not even "other", so such a frame shows only under
    // "all".
    QTest::addRow("capital letters") << u"Zigbee-Device"_s << u"all"_s;
    QTest::addRow("OTHER") << u"OTHER"_s << u"all"_s;
    QTest::addRow("empty") << QString() << u"all"_s;
    QTest::addRow("another word") << u"matter"_s << u"all"_s;
    QTest::addRow("space after") << u"other "_s << u"all"_s;
}

void TestMqttInspector::filterKeepsChannels()
{
    QFETCH(QString, channel);
    QFETCH(QString, kept);
    QStringList keeping;
    for (MqttChannelFilter f : mqttinspector::allFilters()) {
        if (mqttinspector::keeps(f, channel))
            keeping.append(mqttinspector::rawValue(f));
        // An empty search keeps everything, so the list function must agree with keeps() for the
        // same filter: one frame in, one or none out.
        QCOMPARE(mqttinspector::visibleFrames({frame(1, channel)}, f, QString()).size(),
                 mqttinspector::keeps(f, channel) ? 1 : 0);
    }
    QCOMPARE(keeping.join(u' '), kept);
}

void TestMqttInspector::search_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("kept");

    QTest::addRow("empty") << QString() << u"a"_s << u"b"_s << true;
    QTest::addRow("spaces only") << u"   "_s << u"a"_s << u"b"_s << true;
    // A search that is blank after trimming counts as no search, and the trimming covers the tab
    // and the no-break space as well as the plain space.
    QTest::addRow("tab and no-break space only") << u"\t\u00a0"_s << u"a"_s << u"b"_s << true;
    QTest::addRow("two spaces around, topic in another case")
        << u"  Temp  "_s << u"home/TEMPERATURE"_s << u"{}"_s << true;
    QTest::addRow("payload only") << u"temp"_s << u"home/lamp"_s << u"{\"temp\":21}"_s << true;
    QTest::addRow("neither") << u"temp"_s << u"home/lamp"_s << u"{\"state\":\"ON\"}"_s << false;
    QTest::addRow("tab trimmed") << u"\ttemp\t"_s << u"temp"_s << QString() << true;
    QTest::addRow("em space and ideographic space trimmed") << u"\u2003temp\u3000"_s << u"temp"_s << QString() << true;
    // Trimming stops at line breaks: the line feed remains part of the search text, and "\ntemp"
    // does not occur in "temp". The next row shows why that is useful, since a search can span two
    // lines of a payload.
    QTest::addRow("line feed stays") << u"\ntemp"_s << u"temp"_s << QString() << false;
    QTest::addRow("line feed found in a payload") << u"on\nok"_s << u"x"_s << u"M104 on\nok"_s << true;
    QTest::addRow("carriage return stays") << u"temp\r"_s << u"temp"_s << QString() << false;
    // Only the ends are trimmed. One space inside the search doesn't match two in the topic.
    QTest::addRow("inner spaces kept") << u"lamp 1"_s << u"lamp  1"_s << QString() << false;
    QTest::addRow("letters beyond ASCII") << u"KÜCHE"_s << u"x"_s << u"{\"room\":\"Küche\"}"_s << true;
    QTest::addRow("empty topic and payload") << u"a"_s << QString() << QString() << false;
    // The capital sigma has two small forms, and the payload ends in the final one. Plain
    // lowercasing of single letters would give σ against ς and miss; case folding brings both to
    // σ.
    QTest::addRow("final sigma") << u"ΟΔΟΣ"_s << u"x"_s << u"οδος"_s << true;
    // These two letters are a case pair that needs two UTF-16 units each, so folding has to work
    // on whole code points. Folding unit by unit would leave them different.
    QTest::addRow("letters outside the basic plane") << u"\U00010400"_s << u"x"_s << u"a\U00010428b"_s << true;
    // Folding maps one character to one character. Full folding would expand ß to ss and make this
    // row match.
    QTest::addRow("sharp s is not ss") << u"STRASSE"_s << u"x"_s << u"straße"_s << false;
}

void TestMqttInspector::search()
{
    QFETCH(QString, search);
    QFETCH(QString, topic);
    QFETCH(QString, payload);
    QFETCH(bool, kept);
    const HubMqttFrame built = frame(1, u"other"_s, topic, payload);
    const auto visible = mqttinspector::visibleFrames({built}, MqttChannelFilter::All, search);
    QCOMPARE(visible.size(), kept ? 1 : 0);
    // A frame from the hub carries its payload folded for searching: the same verdict.
    QByteArray text;
    built.appendJson(text);
    const auto decoded = json::decode<HubMqttFrame>(text);
    // Without this check the second search could run without a folded payload and merely repeat
    // the first one.
    QVERIFY(decoded.hasFoldedPayload);
    // The round trip through JSON must give an equal frame, so a differing search result could not
    // be blamed on changed content.
    QCOMPARE(decoded, built);
    QCOMPARE(mqttinspector::visibleFrames({decoded}, MqttChannelFilter::All, search).size(), kept ? 1 : 0);
}

void TestMqttInspector::visibleFramesKeepOrder()
{
    const QList<HubMqttFrame> frames{
        frame(1, u"vantory"_s, u"a/temp"_s),
        frame(2, u"zigbee-bridge"_s, u"b/temp"_s),
        frame(3, u"zigbee-device"_s, u"c"_s, u"{\"temp\":1}"_s),
        frame(4, u"zigbee-device"_s, u"d"_s),
        frame(5, u"Zigbee-Device"_s, u"e/temp"_s),
    };
    QList<qint64> seqs;
    // Frame 2 has the word in its topic but the wrong channel, frame 4 has the channel but not the
    // word, and frame 5 fails on its capital letters. Frame 3 stays through its payload alone,
    // which leaves 1 and 3.
    for (const auto &f : mqttinspector::visibleFrames(frames, MqttChannelFilter::Devices, u" temp "_s))
        seqs.append(f.seq);
    QCOMPARE(seqs, (QList<qint64>{1, 3}));
    seqs.clear();
    // With the channel no longer narrowing the list, only frame 4 drops out, as neither its topic
    // nor its payload has the word. The result keeps the input order.
    for (const auto &f : mqttinspector::visibleFrames(frames, MqttChannelFilter::All, u"TEMP"_s))
        seqs.append(f.seq);
    QCOMPARE(seqs, (QList<qint64>{1, 2, 3, 5}));
}

void TestMqttInspector::statusLine_data()
{
    QTest::addColumn<Kind>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<qint64>("skipped");
    QTest::addColumn<int>("visible");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("action");

    const QString connecting = u"Connecting to the hub’s event stream…"_s;
    QTest::addRow("idle") << Kind::Idle << QString() << false << qint64(0) << 0 << connecting << true << QString();
    // Until the stream is live, the pause flag and both counts have no effect: the label is the
    // same as for idle, and no action is offered.
    QTest::addRow("connecting, paused") << Kind::Connecting << QString() << true << qint64(3) << 5 << connecting << true << QString();
    QTest::addRow("live, none") << Kind::Live << QString() << false << qint64(0) << 0 << u"Live — 0 messages"_s << true << u"Pause"_s;
    // The skipped count is ignored while not paused, so 4 doesn't appear. One message takes the
    // singular form.
    QTest::addRow("live, one") << Kind::Live << QString() << false << qint64(4) << 1 << u"Live — 1 message"_s << true << u"Pause"_s;
    QTest::addRow("live, many") << Kind::Live << QString() << false << qint64(0) << 2000 << u"Live — 2000 messages"_s << true << u"Pause"_s;
    // With nothing skipped the count is left out altogether. Once something was skipped, the label
    // gives that number and not the 9 visible rows.
    QTest::addRow("paused, none skipped") << Kind::Live << QString() << true << qint64(0) << 9 << u"Paused"_s << false << u"Resume"_s;
    QTest::addRow("paused, one skipped") << Kind::Live << QString() << true << qint64(1) << 9 << u"Paused — 1 message skipped"_s << false << u"Resume"_s;
    QTest::addRow("paused, twelve skipped") << Kind::Live << QString() << true << qint64(12) << 9 << u"Paused — 12 messages skipped"_s << false << u"Resume"_s;
    QTest::addRow("retrying") << Kind::Retrying << u"The hub closed the connection."_s << false << qint64(0) << 3
                              << u"Reconnecting — The hub closed the connection."_s << true << QString();
    // The connection state outranks the pause: the label tells of the reconnecting, the line stays
    // busy, and there is no Resume until the stream is live again.
    QTest::addRow("retrying while paused") << Kind::Retrying << u"x"_s << true << qint64(2) << 3
                                           << u"Reconnecting — x"_s << true << QString();
    // The message stands alone, without a prefix, and this is the one state besides a paused live
    // stream in which the line isn't busy.
    QTest::addRow("failed") << Kind::Failed << u"The hub didn’t accept this computer’s access."_s << true << qint64(2) << 3
                            << u"The hub didn’t accept this computer’s access."_s << false << QString();
}

void TestMqttInspector::statusLine()
{
    QFETCH(Kind, state);
    QFETCH(QString, message);
    QFETCH(bool, paused);
    QFETCH(qint64, skipped);
    QFETCH(int, visible);
    QFETCH(QString, label);
    QFETCH(bool, busy);
    QFETCH(QString, action);
    const auto line = mqttinspector::statusLine(state, message, paused, skipped, visible);
    QCOMPARE(line.label, label);
    QCOMPARE(line.busy, busy);
    QCOMPARE(line.action, action);
}

void TestMqttInspector::unavailable_data()
{
    QTest::addColumn<Kind>("state");
    QTest::addColumn<QVariant>("offered"); // null: the hub named no streams
    QTest::addColumn<bool>("traffic");
    QTest::addColumn<QString>("sentence"); // empty: none

    const QString older = u"This hub is older than the traffic inspector. Update it from the Overview tab, and this tab starts working."_s;
    const QString noAdapter = u"This hub isn’t running the MQTT adapter, so there is no broker for Corvel to watch. Turn it on with ADAPTER_MQTT=1 in the hub’s settings and restart it."_s;
    // A live hub that named no streams at all gets a different sentence from one that named some
    // without mqtt. In the other states no sentence is given, because the missing list proves
    // nothing before the stream is live.
    QTest::addRow("live, no streams named") << Kind::Live << QVariant() << false << older;
    QTest::addRow("live, without mqtt") << Kind::Live << QVariant(QStringList{u"zigbee"_s, u"ai"_s}) << false << noAdapter;
    // An empty list inside a QVariant is not a null QVariant, so the test passes on a list that is
    // present but empty. That counts as a hub without the adapter, not as an older one.
    QTest::addRow("live, empty list") << Kind::Live << QVariant(QStringList()) << false << noAdapter;
    QTest::addRow("connecting, no streams") << Kind::Connecting << QVariant() << false << QString();
    QTest::addRow("retrying, without mqtt") << Kind::Retrying << QVariant(QStringList{u"zigbee"_s}) << false << QString();
    // Whether traffic is offered depends on the names alone, so it holds even for a failed
    // connection.
    QTest::addRow("failed, with mqtt") << Kind::Failed << QVariant(QStringList{u"mqtt"_s}) << true << QString();
    QTest::addRow("live, with mqtt") << Kind::Live << QVariant(QStringList{u"zigbee"_s, u"mqtt"_s}) << true << QString();
}

void TestMqttInspector::unavailable()
{
    QFETCH(Kind, state);
    QFETCH(QVariant, offered);
    QFETCH(bool, traffic);
    QFETCH(QString, sentence);
    const std::optional<QStringList> names = offered.isNull() ? std::nullopt : std::optional(offered.toStringList());
    QCOMPARE(mqttinspector::offersTraffic(names), traffic);
    if (traffic)
        return; // the sentence is asked for only without traffic
    // No message and an expected empty string are made equal here, so the table can use an empty
    // column for "none".
    QCOMPARE(mqttinspector::unavailableMessage(state, names).value_or(QString()), sentence);
}

void TestMqttInspector::payloadSummary_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("summary");

    QTest::addRow("object, keys sorted") << uR"({"state":"ON","brightness":254})"_s << u"brightness=254 · state=ON"_s;
    QTest::addRow("six keys, no count") << uR"({"f":6,"e":5,"d":4,"c":3,"b":2,"a":1})"_s
                                        << u"a=1 · b=2 · c=3 · d=4 · e=5 · f=6"_s;
    // At most six pairs are shown, taken after sorting, and the rest become a number: 7 keys give
    // +1, 8 give +2. Exactly six get no number.
    QTest::addRow("seven keys") << uR"({"g":7,"f":6,"e":5,"d":4,"c":3,"b":2,"a":1})"_s
                                << u"a=1 · b=2 · c=3 · d=4 · e=5 · f=6 · +1"_s;
    QTest::addRow("eight keys") << uR"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8})"_s
                                << u"a=1 · b=2 · c=3 · d=4 · e=5 · f=6 · +2"_s;
    // Nested values are reduced to a bracket mark, so the summary stays on one level. Booleans
    // read as 1 and 0, while null keeps its word.
    QTest::addRow("nested, null and booleans") << uR"({"list":[1],"map":{"x":1},"none":null,"on":true,"off":false})"_s
                                               << u"list=[…] · map={…} · none=null · off=0 · on=1"_s;
    // The large number is 2^53 + 1, which a double cannot hold; going through one would print a
    // last digit of 2. Integers must therefore keep their full precision on the way from the text
    // to the summary.
    QTest::addRow("numbers") << uR"({"t":21.4,"big":9007199254740993,"neg":-3})"_s
                             << u"big=9007199254740993 · neg=-3 · t=21.4"_s;
    // A line feed within a string value is kept, unlike one in a payload shown raw, where it
    // becomes a space.
    QTest::addRow("string with a line feed stays") << uR"({"s":"a\nb"})"_s << u"s=a\nb"_s;
    QTest::addRow("empty object") << u"{}"_s << QString();
    // Keys sort by character code, not alphabetically, so B comes before a.
    QTest::addRow("upper case keys sort first") << uR"({"b":1,"B":2,"a":3})"_s << u"B=2 · a=3 · b=1"_s;
    // Only a top-level object is split into pairs. Arrays, bare values and text that doesn't parse
    // are shown raw, with line feeds turned into spaces.
    QTest::addRow("top-level array is raw") << u"[1,\n2]"_s << u"[1, 2]"_s;
    QTest::addRow("bare string is not JSON") << u"\"on\""_s << u"\"on\""_s;
    QTest::addRow("bare number is not JSON") << u"42"_s << u"42"_s;
    // Only the line feed is replaced. The carriage return before it stays, so "b\r\nc" becomes
    // "b\r c".
    QTest::addRow("text with line feeds") << u"a\nb\r\nc"_s << u"a b\r c"_s;
    QTest::addRow("cut JSON is raw") << uR"({"a":1,"b":)"_s << uR"({"a":1,"b":)"_s;
    QTest::addRow("empty") << QString() << QString();
    // The summary itself has no length limit; the shortening happens in rowName().
    QTest::addRow("nothing is cut") << QString(300, u'x') << QString(300, u'x');
}

void TestMqttInspector::payloadSummary()
{
    QFETCH(QString, payload);
    QFETCH(QString, summary);
    QCOMPARE(mqttinspector::payloadSummary(payload), summary);
}

// A row as a screen reader reads it: what the header shows, in words, with the summary cut short.
void TestMqttInspector::rowName_data()
{
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<bool>("retained");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("name");
    const QString start = u"10:00:01, "_s;
    QTest::addRow("incoming") << false << false << u"state=ON"_s << start + u"incoming, home/lamp, state=ON"_s;
    QTest::addRow("outgoing, retained") << true << true << u"state=ON"_s
                                        << start + u"outgoing, home/lamp, retained, state=ON"_s;
    // An empty summary leaves no trailing comma behind.
    QTest::addRow("no summary") << false << true << QString() << start + u"incoming, home/lamp, retained"_s;
    QTest::addRow("80 characters stay") << false << false << QString(80, u'x')
                                        << start + u"incoming, home/lamp, "_s + QString(80, u'x');
    // The limit is 80 UTF-16 units: 40 a's, the space and 39 b's make 80, and the ellipsis is
    // added on top. A summary of exactly 80 stays whole, as the row before shows.
    QTest::addRow("a whole payload is cut") << false << false << QString(40, u'a') + u' ' + QString(300, u'b')
                                            << start + u"incoming, home/lamp, "_s + QString(40, u'a') + u' '
                                                   + QString(39, u'b') + u'…';
    // Each emoji takes two units, so a cut after 80 would keep half of the first one. The cut
    // moves back to 79 instead, which avoids a broken character in the name.
    QTest::addRow("not between a pair") << false << false << QString(79, u'x') + u"😀😀"_s
                                        << start + u"incoming, home/lamp, "_s + QString(79, u'x') + u'…';
}

void TestMqttInspector::rowName()
{
    QFETCH(bool, outgoing);
    QFETCH(bool, retained);
    QFETCH(QString, summary);
    QFETCH(QString, name);
    QCOMPARE(mqttinspector::rowName(u"10:00:01"_s, outgoing, u"home/lamp"_s, retained, summary), name);
}

void TestMqttInspector::prettyPayload_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QStringList>("lines");

    // Keys are sorted at every level, so b comes before state and x before y. Each array element
    // gets a line of its own, and the indent grows by two spaces per level.
    QTest::addRow("object sorted, indented, spaced colon")
        << uR"({"state":"ON","b":{"y":[1,2],"x":null}})"_s
        << QStringList{u"{"_s, uR"(  "b" : {)"_s, uR"(    "x" : null,)"_s, uR"(    "y" : [)"_s, u"      1,"_s,
                       u"      2"_s, u"    ]"_s, u"  },"_s, uR"(  "state" : "ON")"_s, u"}"_s};
    QTest::addRow("array") << u"[1,\"a\"]"_s << QStringList{u"["_s, u"  1,"_s, uR"(  "a")"_s, u"]"_s};
    // Text is split at line feeds without trimming, so the leading spaces survive and the final
    // line feed yields an empty last line.
    QTest::addRow("text lines kept as they are") << u"M104 S210\n  ok\n"_s << QStringList{u"M104 S210"_s, u"  ok"_s, QString()};
    QTest::addRow("bare value is raw") << u"true"_s << QStringList{u"true"_s};
    // There is always at least one line, even for an empty payload.
    QTest::addRow("empty payload is one empty line") << QString() << QStringList{QString()};
    // A payload that doesn't parse is split as text, which keeps the line break it arrived with.
    QTest::addRow("cut JSON is raw") << u"{\"a\":\n1"_s << QStringList{u"{\"a\":"_s, u"1"_s};
}

void TestMqttInspector::prettyPayload()
{
    QFETCH(QString, payload);
    QFETCH(QStringList, lines);
    QCOMPARE(mqttinspector::prettyPayload(payload), lines);
}

void TestMqttInspector::notes()
{
    QCOMPARE(mqttinspector::copyPayloadLabel(false), u"Copy payload"_s);
    QCOMPARE(mqttinspector::copyPayloadLabel(true), u"Copy what the hub kept"_s);
    // The note quotes the label of the copy button, so its wording must follow the same flag as
    // copyPayloadLabel(): false names "Copy payload", true names "Copy what the hub kept".
    QCOMPARE(mqttinspector::moreLinesNote(1, false), u"… 1 more lines — “Copy payload” takes all of them"_s);
    QCOMPARE(mqttinspector::moreLinesNote(12, true), u"… 12 more lines — “Copy what the hub kept” takes all of them"_s);
}

void TestMqttInspector::truncationNote_data()
{
    QTest::addColumn<QVariant>("payloadBytes");
    QTest::addColumn<QString>("kept");

    // Sizes are in units of 1024 bytes: 183407 / 1024 is about 179.1, shown as 179, and the 1024
    // kept characters make 1 KB. Units of 1000 would give 183.
    QTest::addRow("with the size") << QVariant(qint64(183407)) << u"kept 1 KB of 179 KB"_s;
    QTest::addRow("without the size") << QVariant() << u"kept the start of this message"_s;
}

void TestMqttInspector::truncationNote()
{
    QFETCH(QVariant, payloadBytes);
    QFETCH(QString, kept);
    HubMqttFrame f = frame(1, u"zigbee-bridge"_s, u"t"_s, QString(1024, u'x'));
    f.truncated = true;
    // The original size is optional. Left unset, the note falls back to wording without numbers.
    if (!payloadBytes.isNull())
        f.payloadBytes = payloadBytes.toLongLong();
    QCOMPARE(mqttinspector::truncationNote(f),
             u"Too big for the inspector — the hub "_s + kept
                 + u". That makes it invalid JSON, so it is shown raw, and “Copy what the hub kept” "
                   "hands over exactly that much and no more. Zigbee2MQTT’s own pages have the whole thing."_s);
}

void TestMqttInspector::copyAllText()
{
    QCOMPARE(mqttinspector::copyAllText({}), QString());
    HubMqttFrame a = frame(1, u"other"_s, u"x/y"_s, u"{\"a\":1}"_s);
    // A time that can't be parsed must come out unchanged, so the copied text uses the string as
    // the frame holds it.
    a.at = u"not a time"_s;
    const HubMqttFrame b = frame(2, u"other"_s, u"z"_s, u"l1\nl2"_s);
    // Each frame becomes time, topic and payload with single spaces between them, and frames are
    // joined by a line feed with none at the end. Payloads are copied as they are, so the second
    // frame takes two lines.
    QCOMPARE(mqttinspector::copyAllText({a, b}),
             u"not a time x/y {\"a\":1}\n2026-12-17T10:00:00Z z l1\nl2"_s);
}

// The rules work on plain values, so an application object without a GUI is enough and no display
// is needed. The moc include after it is required because the Q_OBJECT class is defined in a
// source file, not in a header.
QTEST_GUILESS_MAIN(TestMqttInspector)
#include "tst_mqttinspector.moc"
