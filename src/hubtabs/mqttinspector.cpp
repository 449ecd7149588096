/*
 * Decides which MQTT frames a list shows and words what is said about them, keeping no state
 * between calls. A search is trimmed and turned into a key once, and that key is then tried on
 * each frame that has passed the channel test. Payload text takes a separate path: it is parsed as
 * JSON, and a container is rewritten as a one-line summary or as indented lines, while text that
 * does not parse falls back to its raw form. The status and availability sentences depend only on
 * the arguments passed in.
 */
#include "hubtabs/mqttinspector.h"

#include "records/json.h"
#include "records/text.h"

#include <QCborArray>
#include <QCborMap>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace mqttinspector {

QList<MqttChannelFilter> allFilters()
{
    return {MqttChannelFilter::All, MqttChannelFilter::Devices, MqttChannelFilter::Bridge, MqttChannelFilter::Other};
}

QString rawValue(MqttChannelFilter filter)
{
    switch (filter) {
    case MqttChannelFilter::All: return u"all"_s;
    case MqttChannelFilter::Devices: return u"devices"_s;
    case MqttChannelFilter::Bridge: return u"bridge"_s;
    case MqttChannelFilter::Other: return u"other"_s;
    }
    return {};
}

// Searches allFilters() and compares through rawValue(), so a new filter can be read back only
// once both know it.
std::optional<MqttChannelFilter> filterFromRaw(const QString &raw)
{
    for (MqttChannelFilter f : allFilters()) {
        if (rawValue(f) == raw)
            return f;
    }
    return std::nullopt;
}

QString label(MqttChannelFilter filter)
{
    switch (filter) {
    case MqttChannelFilter::All: return u"All"_s;
    case MqttChannelFilter::Devices: return u"Devices"_s;
    case MqttChannelFilter::Bridge: return u"Bridge"_s;
    case MqttChannelFilter::Other: return u"Other"_s;
    }
    return {};
}

bool keeps(MqttChannelFilter filter, const QString &channel)
{
    switch (filter) {
    case MqttChannelFilter::All: return true;
    case MqttChannelFilter::Devices: return channel == "zigbee-device"_L1 || channel == "vantory"_L1;
    case MqttChannelFilter::Bridge: return channel == "zigbee-bridge"_L1;
    // Compares with the literal name "other", not with whatever is left over: a frame on a channel
    // that no case names shows only under All.
    case MqttChannelFilter::Other: return channel == "other"_L1;
    }
    return false;
}

namespace {

// Space separators and the tab; QString::trimmed() would also take line breaks and other
// control characters, which a search keeps.
bool isSearchBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

QString trimmedSearch(const QString &search)
{
    qsizetype begin = 0;
    qsizetype end = search.size();
    while (begin < end && isSearchBlank(search.at(begin)))
        ++begin;
    // The bound on begin matters for a search of blanks alone: for two spaces the first loop
    // leaves begin at 2, this one stops at once, and the result is empty.
    while (end > begin && isSearchBlank(search.at(end - 1)))
        --end;
    return search.mid(begin, end - begin);
}

// Builds a matcher on each call, so a loop over many frames should make one SearchKey and use the
// other overload.
bool matchesSearch(const HubMqttFrame &frame, const QString &trimmed)
{
    return matchesSearch(frame, searchKey(trimmed));
}

bool isVisible(const HubMqttFrame &frame, MqttChannelFilter filter, const QString &trimmed)
{
    return isVisible(frame, filter, searchKey(trimmed));
}

SearchKey searchKey(const QString &trimmed)
{
    // Both forms are kept because topics and unfolded payloads are compared with the plain text,
    // folded payloads with the folded one. The matcher can be case-sensitive since both of its
    // sides are already folded.
    return {trimmed, QStringMatcher(caseFoldedText(trimmed), Qt::CaseSensitive)};
}

bool matchesSearch(const HubMqttFrame &frame, const SearchKey &key)
{
    if (frame.topic.contains(key.trimmed, Qt::CaseInsensitive))
        return true;
    // A payload runs to kilobytes: its folded form is searched as it is.
    if (frame.hasFoldedPayload)
        return key.folded.indexIn(frame.foldedPayload) >= 0;
    return frame.payload.contains(key.trimmed, Qt::CaseInsensitive);
}

bool isVisible(const HubMqttFrame &frame, MqttChannelFilter filter, const SearchKey &key)
{
    // An empty search keeps every frame the channel filter keeps, without looking at topic or
    // payload.
    return keeps(filter, frame.channel) && (key.trimmed.isEmpty() || matchesSearch(frame, key));
}

QList<HubMqttFrame> visibleFrames(const QList<HubMqttFrame> &frames, MqttChannelFilter filter,
                                  const QString &search)
{
    const SearchKey key = searchKey(trimmedSearch(search));
    QList<HubMqttFrame> out;
    for (const HubMqttFrame &f : frames) {
        if (isVisible(f, filter, key))
            out.append(f);
    }
    return out;
}

namespace {

QString countOf(qint64 n, QLatin1StringView noun)
{
    // Only exactly 1 is singular: 0 gives "0 messages", 1 gives "1 message".
    return QString::number(n) + u' ' + noun + (n == 1 ? QString() : u"s"_s);
}

} // namespace

QString skippedNote(qint64 skipped)
{
    if (skipped <= 0)
        return {};
    return u" — "_s + countOf(skipped, "message"_L1) + u" skipped"_s;
}

StatusLine statusLine(HubSocket::StateKind state, const QString &stateMessage, bool paused,
                      qint64 skipped, qsizetype visibleCount)
{
    using Kind = HubSocket::StateKind;
    switch (state) {
    case Kind::Idle:
    case Kind::Connecting:
        return {u"Connecting to the hub’s event stream…"_s, true, {}};
    case Kind::Live:
        // Pausing shows only while live; in the other states the connection's own line wins and no
        // Resume is offered. With 3 skipped the label reads "Paused — 3 messages skipped".
        if (paused)
            return {u"Paused"_s + skippedNote(skipped), false, u"Resume"_s};
        return {u"Live — "_s + countOf(visibleCount, "message"_L1), true, u"Pause"_s};
    case Kind::Retrying:
        return {u"Reconnecting — "_s + stateMessage, true, {}};
    case Kind::Failed:
        return {stateMessage, false, {}};
    }
    return {};
}

bool offersTraffic(const std::optional<QStringList> &offered)
{
    return offered && offered->contains(HubSocket::streamName(HubSocket::Stream::Mqtt));
}

// Does not look for the MQTT stream in the list: any list at all gives the adapter sentence, so
// the answer fits only where offersTraffic() is false.
std::optional<QString> unavailableMessage(HubSocket::StateKind state,
                                          const std::optional<QStringList> &offered)
{
    if (state != HubSocket::StateKind::Live)
        return std::nullopt;
    if (!offered)
        return u"This hub is older than the traffic inspector. Update it from the Overview tab, "
               "and this tab starts working."_s;
    return u"This hub isn’t running the MQTT adapter, so there is no broker for Corvel to watch. "
           "Turn it on with ADAPTER_MQTT=1 in the hub’s settings and restart it."_s;
}

namespace {

// The payload as JSON when its top level is an object or an array; nothing otherwise.
std::optional<QCborValue> readContainer(const QString &payload)
{
    if (payload.isEmpty())
        return std::nullopt;
    // A payload that is not JSON is an ordinary case here, so the parse error is swallowed and the
    // callers show the raw text.
    try {
        QCborValue v = json::parse(payload.toUtf8());
        // A bare scalar such as 21.5 parses but is turned down, and so is shown as it was sent.
        if (v.isMap() || v.isArray())
            return v;
    } catch (const json::DecodeError &) {
    }
    return std::nullopt;
}

QStringList sortedKeys(const QCborMap &map)
{
    QStringList keys;
    keys.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        keys.append(it.key().toString());
    // Orders by UTF-16 code unit, so "Zone" comes before "area".
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Keeps each value short: nested containers collapse to a bracketed ellipsis, true and false
// become 1 and 0, and a number the writer refuses becomes "?".
QString valueText(const QCborValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? u"1"_s : u"0"_s;
    if (v.isInteger() || v.isDouble()) {
        try {
            return QString::fromUtf8(json::write(v));
        } catch (const json::EncodeError &) {
            return u"?"_s;
        }
    }
    if (v.isArray())
        return u"[…]"_s;
    if (v.isMap())
        return u"{…}"_s;
    if (v.isNull())
        return u"null"_s;
    return u"?"_s;
}

} // namespace

QString rowName(const QString &time, bool outgoing, const QString &topic, bool retained, const QString &summary)
{
    QStringList parts{time, outgoing ? u"outgoing"_s : u"incoming"_s, topic};
    if (retained)
        parts.append(u"retained"_s);
    if (!summary.isEmpty()) {
        // Counts UTF-16 units, so an emoji lying across the limit is cut in half; dropping its
        // first half leaves 79 units before the ellipsis.
        QString shortened = summary.left(rowNameSummaryCap);
        if (summary.size() > rowNameSummaryCap) {
            // Not between the two halves of a surrogate pair.
            if (shortened.back().isHighSurrogate())
                shortened.chop(1);
            shortened = shortened.trimmed() + u'…';
        }
        parts.append(shortened);
    }
    return parts.join(u", "_s);
}

QString payloadSummary(const QString &payload)
{
    const auto value = readContainer(payload);
    // Arrays take the raw path too, as they have no keys to list.
    if (!value || !value->isMap()) {
        QString flat = payload;
        flat.replace(u'\n', u' ');
        return flat;
    }
    const QCborMap map = value->toMap();
    const QStringList keys = sortedKeys(map);
    constexpr qsizetype shownKeys = 6;
    QStringList pieces;
    for (qsizetype i = 0; i < std::min(keys.size(), shownKeys); ++i)
        pieces.append(keys.at(i) + u'=' + valueText(map.value(keys.at(i))));
    // For {"b":2,"a":true} this gives "a=1 · b=2"; an object with eight keys shows six and ends in
    // " · +2". An empty object gives an empty summary.
    QString summary = pieces.join(u" · "_s);
    if (keys.size() > shownKeys)
        summary += u" · +"_s + QString::number(keys.size() - shownKeys);
    return summary;
}

QStringList prettyPayload(const QString &payload)
{
    // If the container cannot be written again, control falls through to the raw split below, so
    // the caller still gets lines; an empty payload gives one empty line.
    if (const auto value = readContainer(payload)) {
        try {
            json::WriteOptions options;
            options.indent = 2;
            options.sortKeys = true;
            options.spaceBeforeColon = true;
            return QString::fromUtf8(json::write(*value, options)).split(u'\n');
        } catch (const json::EncodeError &) {
        }
    }
    return payload.split(u'\n');
}

QString copyPayloadLabel(bool truncated)
{
    return truncated ? u"Copy what the hub kept"_s : u"Copy payload"_s;
}

QString moreLinesNote(qsizetype hiddenLines, bool truncated)
{
    return u"… "_s + QString::number(hiddenLines) + u" more lines — “"_s
        + copyPayloadLabel(truncated) + u"” takes all of them"_s;
}

QString truncationNote(const HubMqttFrame &frame)
{
    // The size text is optional; without it the sentence says only that the start was kept. The
    // button is named through copyPayloadLabel() so that the note quotes the same words the button
    // shows.
    const auto size = frame.payloadSizeText();
    return u"Too big for the inspector — the hub "_s
        + (size ? u"kept "_s + *size : u"kept the start of this message"_s) + u". "_s
        + u"That makes it invalid JSON, so it is shown raw, and “"_s + copyPayloadLabel(frame.truncated)
        + u"” "_s + u"hands over exactly that much and no more. "_s
        + u"Zigbee2MQTT’s own pages have the whole thing."_s;
}

QString copyAllText(const QList<HubMqttFrame> &frames)
{
    QString out;
    qsizetype size = 0;
    // The 3 covers two spaces and a line feed per frame. The first frame has no line feed before
    // it, so the reservation is one character over and the text is built without growing.
    for (const HubMqttFrame &f : frames)
        size += f.at.size() + f.topic.size() + f.payload.size() + 3;
    out.reserve(size);
    bool first = true;
    for (const HubMqttFrame &f : frames) {
        if (!first)
            out += u'\n';
        first = false;
        out += f.at + u' ' + f.topic + u' ' + f.payload;
    }
    return out;
}

} // namespace mqttinspector
