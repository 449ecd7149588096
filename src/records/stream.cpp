#include "records/stream.h"

#include "records/text.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

QString HubMqttFrame::makeID(const QString &at, qint64 seq)
{
    return at + QLatin1Char('#') + QString::number(seq);
}

namespace {

// The words a hub uses for a frame's channel and direction, as text that needs no memory of its
// own: at full rate every frame would otherwise allocate (and some other thread free) two more
// strings, each with a reference count that every copy of the frame touches.
const QString &sharedWord(const QString &word)
{
    static const QString words[] = {u"zigbee-device"_s, u"zigbee-bridge"_s, u"vantory"_s, u"other"_s, u"in"_s, u"out"_s};
    for (const QString &w : words) {
        if (w == word)
            return w;
    }
    return word;
}

} // namespace

HubMqttFrame HubMqttFrame::decodeJson(json::Reader &r)
{
    HubMqttFrame f;
    r.required("seq"_L1, f.seq);
    r.required("at"_L1, f.at);
    r.required("topic"_L1, f.topic);
    r.required("channel"_L1, f.channel);
    r.required("direction"_L1, f.direction);
    f.channel = sharedWord(f.channel);
    f.direction = sharedWord(f.direction);
    r.required("payload"_L1, f.payload);
    r.required("truncated"_L1, f.truncated);
    r.optional("payloadBytes"_L1, f.payloadBytes);
    r.required("retained"_L1, f.retained);
    // An "id" key of the hub's is ignored: the identity is always our own.
    f.id = makeID(f.at, f.seq);
    f.foldedPayload = caseFoldedText(f.payload);
    f.hasFoldedPayload = true;
    return f;
}

void HubMqttFrame::encodeJson(json::Writer &w) const
{
    w.put("seq"_L1, seq);
    w.put("at"_L1, at);
    w.put("topic"_L1, topic);
    w.put("channel"_L1, channel);
    w.put("direction"_L1, direction);
    w.put("payload"_L1, payload);
    w.put("truncated"_L1, truncated);
    w.put("payloadBytes"_L1, payloadBytes);
    w.put("retained"_L1, retained);
}

void HubMqttFrame::appendJson(QByteArray &out) const
{
    // Keys in the order encodeJson() puts them; a change there must be made here too (a test
    // compares the two).
    out += "{\"seq\":";
    out += QByteArray::number(seq);
    out += ",\"at\":";
    json::appendString(out, at);
    out += ",\"topic\":";
    json::appendString(out, topic);
    out += ",\"channel\":";
    json::appendString(out, channel);
    out += ",\"direction\":";
    json::appendString(out, direction);
    out += ",\"payload\":";
    json::appendString(out, payload);
    out += truncated ? ",\"truncated\":true" : ",\"truncated\":false";
    if (payloadBytes) {
        out += ",\"payloadBytes\":";
        out += QByteArray::number(*payloadBytes);
    }
    out += retained ? ",\"retained\":true}" : ",\"retained\":false}";
}

std::optional<QString> HubMqttFrame::payloadSizeText() const
{
    if (!payloadBytes)
        return std::nullopt;
    const QString total = byteCountText(*payloadBytes);
    if (!truncated)
        return total;
    return byteCountText(payload.toUtf8().size()) + " of "_L1 + total;
}

QString HubZigbeeEvent::id() const
{
    return at + QLatin1Char('|') + ieee + QLatin1Char('|') + type;
}

HubZigbeeEvent HubZigbeeEvent::decodeJson(json::Reader &r)
{
    HubZigbeeEvent e;
    r.required("at"_L1, e.at);
    r.required("type"_L1, e.type);
    r.required("ieee"_L1, e.ieee);
    r.optional("name"_L1, e.name);
    return e;
}

void HubZigbeeEvent::encodeJson(json::Writer &w) const
{
    w.put("at"_L1, at);
    w.put("type"_L1, type);
    w.put("ieee"_L1, ieee);
    w.put("name"_L1, name);
}

QString byteCountText(qint64 bytes)
{
    const QLocale locale;
    constexpr double kib = 1024.0;
    constexpr double mib = 1024.0 * 1024.0;
    if (bytes < 0)
        bytes = 0;
    if (bytes < 1024)
        return locale.toString(bytes) + (bytes == 1 ? " byte"_L1 : " bytes"_L1);
    // Kilobytes as whole numbers; megabytes with one decimal where it says something.
    const double kb = std::round(double(bytes) / kib);
    if (kb < 1024.0)
        return locale.toString(qint64(kb)) + " KB"_L1;
    const double mb = double(bytes) / mib;
    const double rounded = std::round(mb * 10.0) / 10.0;
    const bool whole = std::fmod(rounded, 1.0) == 0.0;
    return locale.toString(rounded, 'f', whole ? 0 : 1) + " MB"_L1;
}
