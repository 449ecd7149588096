/*
 * Turns a message number into the JSON text of one simulated MQTT frame. The constructor does the
 * slow work once for each table row: it pads or cuts the payload, escapes it and joins it with the
 * fixed members into a prepared piece. frameText then picks a piece by the message number and adds
 * the number, the time and, where the topic has a gap, the topic number. Pieces keep the order of
 * the table, and frameText changes nothing in the object.
 */
#include "mqtttraffic.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>

namespace {

enum class Kind { Object, Array, Text, Lines, Empty, Cut };

struct Shape
{
    const char *channel;
    const char *topic; // "%1" takes a number from 0 to 15
    bool out;
    bool retained;
    Kind kind;
    const char *payload; // UTF-8; for Cut, one element of the list the hub cut short
};

// clang-format off
constexpr std::array<Shape, 12> kShapes{{
    {"zigbee-device", "vantory/zigbee/Reading lamp %1", false, false, Kind::Object,
     R"({"brightness":254,"color_temp":370,"linkquality":87,"state":"ON"})"},
    {"zigbee-device", "vantory/zigbee/Reading lamp %1/set", true, false, Kind::Object,
     R"({"state":"OFF","transition":2})"},
    {"zigbee-device", "vantory/zigbee/Kitchen sensor %1/availability", false, true, Kind::Text, "online"},
    {"zigbee-device", "vantory/zigbee/Kitchen sensor %1", false, false, Kind::Object,
     R"({"temperature":21.4,"humidity":48.2,"battery":97,"occupancy":false,"illuminance":312,"alarm":null,)"
     R"("zones":[1,2],"update":{"state":"idle"},"last_seen":"2026-12-16T08:00:00Z","linkquality":120})"},
    {"vantory", "vantory/devices/desk-board-%1/state", false, false, Kind::Object,
     "{\"room\":\"K\xc3\xbc" "che\",\"relay\":true,\"uptime\":86400,\"voltage\":229.6}"},
    {"vantory", "vantory/devices/desk-board-%1/set", true, false, Kind::Object, R"({"relay":false})"},
    {"zigbee-bridge", "vantory/zigbee/bridge/state", false, true, Kind::Object, R"({"state":"online"})"},
    {"zigbee-bridge", "vantory/zigbee/bridge/devices", false, true, Kind::Cut,
     R"({"friendly_name":"Device %1","ieee_address":"0x00158d0000%1","type":"Router","supported":true,)"
     R"("definition":{"model":"E27 bulb","vendor":"Acme Lights","exposes":[{"type":"light","features":["state","brightness"]}]}})"},
    {"zigbee-bridge", "vantory/zigbee/bridge/logging", false, false, Kind::Lines,
     "Interview of 'Kitchen sensor' started\nInterview of 'Kitchen sensor' succeeded\nDevice 'Kitchen sensor' is supported"},
    {"other", "garden/weather-%1/readings", false, false, Kind::Array, "[21.5,21.7,22.0,22.4]"},
    {"other", "workshop/printer-%1/log", false, false, Kind::Lines, "M104 S210\nok T:209.8 /210.0\nM109 S210\nok"},
    {"other", "garden/sprinkler-%1/schedule", true, true, Kind::Empty, ""},
}};
// clang-format on

// How many bytes a cut message keeps when no size is asked for, and how big the whole one was.
constexpr int kNaturalKept = 1024;
constexpr qint64 kNaturalWhole = 183407;

// Repeats a 15-byte phrase past the wanted length and cuts the rest, so 20 bytes give "sample
// reading sampl". The phrase is plain ASCII, so the cut can't split a character.
QByteArray filler(qsizetype length)
{
    static const QByteArray words("sample reading ");
    QByteArray out;
    out.reserve(length);
    while (out.size() < length)
        out += words;
    out.truncate(length);
    return out;
}

// The payload of `shape` grown to about `target` bytes in its own kind; a smaller target keeps it.
QByteArray fitted(const Shape &shape, int target)
{
    const QByteArray natural(shape.payload);
    const qsizetype missing = target - natural.size();
    if (missing <= 0)
        return natural;
    switch (shape.kind) {
    case Kind::Object: {
        const QByteArray key = ",\"notes\":\"\"";
        // The closing brace comes off, a "notes" member goes in and the brace returns; the
        // member's own 11 bytes count towards the target. The 15-byte {"relay":false} with target
        // 100 gets 74 bytes of filler and ends at exactly 100, while target 20 gives 26.
        return natural.chopped(1) + ",\"notes\":\"" + filler(std::max<qsizetype>(0, missing - key.size())) + "\"}";
    }
    case Kind::Array:
        return natural.chopped(1) + ",\"" + filler(std::max<qsizetype>(0, missing - 3)) + "\"]";
    case Kind::Text:
        return natural + ' ' + filler(missing - 1);
    case Kind::Lines:
    case Kind::Empty: {
        QByteArray out = natural;
        while (out.size() < target) {
            if (!out.isEmpty())
                out += '\n';
            // A line takes up to 60 bytes: an empty payload with target 100 becomes 60 bytes, a
            // newline and 39 more. The lower limit of 1 keeps the text from ending in a bare
            // newline, at the price of one byte over the target.
            out += filler(std::min<qsizetype>(60, std::max<qsizetype>(1, target - out.size())));
        }
        return out;
    }
    case Kind::Cut:
        break;
    }
    return natural;
}

// The start of the list a cut message holds, `kept` bytes of it.
QByteArray cutList(const Shape &shape, int kept)
{
    QByteArray out = "[";
    // The size is tested before an element is added, so the last one may run past `kept` and is
    // cut by the truncate below; no closing bracket is written.
    for (int i = 0; out.size() < kept; ++i) {
        if (i > 0)
            out += ',';
        out += QByteArray(shape.payload).replace("%1", QByteArray::number(i));
    }
    out.truncate(kept);
    return out;
}

QByteArray jsonString(const QByteArray &utf8)
{
    // QJsonDocument takes an array or an object at the top, so the text goes in as a one-element
    // array and the two brackets come off again, leaving a quoted, escaped string.
    const QByteArray array = QJsonDocument(QJsonArray{QString::fromUtf8(utf8)}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

SimMqttTraffic::SimMqttTraffic(int payloadBytes)
{
    for (const Shape &shape : kShapes) {
        QByteArray payload;
        qint64 whole = 0;
        if (shape.kind == Kind::Cut) {
            const int kept = payloadBytes > 0 ? payloadBytes : kNaturalKept;
            payload = cutList(shape, kept);
            // Four times the kept bytes keeps the whole larger than the part: 1024 kept reports
            // 183407, 100000 kept reports 400000.
            whole = std::max<qint64>(kNaturalWhole, qint64(kept) * 4);
        } else {
            payload = fitted(shape, payloadBytes);
            whole = payload.size();
        }
        const QByteArray topic(shape.topic);
        const qsizetype mark = topic.indexOf("%1");
        Piece piece;
        piece.numbered = mark >= 0;
        piece.topicHead = ",\"topic\":\"" + (piece.numbered ? topic.left(mark) : topic);
        // mark + 2 skips the "%1". Topic and channel go in without escaping, so the table must
        // hold no quotes or backslashes in them; the last brace closes the object that frameText
        // opens.
        piece.topicTail = (piece.numbered ? topic.mid(mark + 2) : QByteArray()) + "\",\"channel\":\"" + shape.channel
                          + "\",\"direction\":\"" + (shape.out ? "out" : "in") + "\",\"payload\":" + jsonString(payload)
                          + ",\"truncated\":" + (shape.kind == Kind::Cut ? "true" : "false")
                          + ",\"payloadBytes\":" + QByteArray::number(whole)
                          + ",\"retained\":" + (shape.retained ? "true" : "false") + "}";
        m_pieces.append(piece);
    }
}

int SimMqttTraffic::shapeCount()
{
    return int(kShapes.size());
}

QStringList SimMqttTraffic::channels()
{
    QStringList out;
    for (const Shape &shape : kShapes) {
        const QString channel = QString::fromLatin1(shape.channel);
        if (!out.contains(channel))
            out.append(channel);
    }
    return out;
}

QByteArray SimMqttTraffic::frameText(qint64 seq, const QByteArray &at) const
{
    const qint64 count = m_pieces.size();
    // A negative seq has a negative remainder in C++, so the count is added and the remainder
    // taken again: seq -1 gives 11, the last of the 12 shapes.
    const Piece &piece = m_pieces.at(qsizetype(((seq % count) + count) % count));
    QByteArray out;
    out.reserve(piece.topicHead.size() + piece.topicTail.size() + at.size() + 40);
    out += "{\"seq\":" + QByteArray::number(seq) + ",\"at\":\"" + at + '"' + piece.topicHead;
    // With 12 shapes and 16 numbers a numbered shape meets four of them: the first has 0, 12, 8
    // and 4 at seq 0, 12, 24 and 36, and the topics repeat after 48 messages.
    if (piece.numbered)
        out += QByteArray::number(((seq % 16) + 16) % 16);
    out += piece.topicTail;
    return out;
}

QJsonObject SimMqttTraffic::frame(qint64 seq, const QString &at) const
{
    return QJsonDocument::fromJson(frameText(seq, at.toUtf8())).object();
}
