#pragma once

// The rules and words of the MQTT traffic inspector, as pure functions over the socket's frames
// and state: which frames a filter and a search keep, the status line, the explanations for hubs
// without traffic, and a row's one-line summary, pretty payload and notes.

#include "connection/hubsocket.h"
#include "records/stream.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringMatcher>

#include <optional>

// The channel choices of the traffic inspector's filter bar, in their order.
enum class MqttChannelFilter { All, Devices, Bridge, Other };

namespace mqttinspector {

QList<MqttChannelFilter> allFilters();
QString rawValue(MqttChannelFilter filter);
// Only an exact raw value makes a filter.
std::optional<MqttChannelFilter> filterFromRaw(const QString &raw);
QString label(MqttChannelFilter filter);
// Whether the filter keeps a frame of this channel: exact, case-sensitive channel names.
bool keeps(MqttChannelFilter filter, const QString &channel);

// The search text without its leading and trailing space separators and tabs; line breaks and
// other control characters stay.
QString trimmedSearch(const QString &search);
// A frame matches a trimmed, non-empty search when the text is in its topic or its payload,
// compared case-insensitively without a locale.
bool matchesSearch(const HubMqttFrame &frame, const QString &trimmed);
// Filter and search together; `trimmed` as trimmedSearch gives it.
bool isVisible(const HubMqttFrame &frame, MqttChannelFilter filter, const QString &trimmed);
// A trimmed search made ready for matching many frames: the same verdicts as above, found in the
// decoder's folded payloads without folding them again.
struct SearchKey
{
    QString trimmed;
    QStringMatcher folded; // the folded text, its tables made once for every frame
};
SearchKey searchKey(const QString &trimmed);
bool matchesSearch(const HubMqttFrame &frame, const SearchKey &key);
bool isVisible(const HubMqttFrame &frame, MqttChannelFilter filter, const SearchKey &key);
// The frames the filter and the (untrimmed) search keep, in their order.
QList<HubMqttFrame> visibleFrames(const QList<HubMqttFrame> &frames, MqttChannelFilter filter,
                                  const QString &search);

struct StatusLine
{
    QString label;
    bool busy = false;
    QString action; // empty: no button
    friend bool operator==(const StatusLine &, const StatusLine &) = default;
};
StatusLine statusLine(HubSocket::StateKind state, const QString &stateMessage, bool paused,
                      qint64 skipped, qsizetype visibleCount);
// " — N messages skipped" after "Paused"; empty with none skipped.
QString skippedNote(qint64 skipped);
// The sentence for a hub that names no "mqtt" stream: only while the stream is live.
std::optional<QString> unavailableMessage(HubSocket::StateKind state,
                                          const std::optional<QStringList> &offered);
// The filter bar, list and caption show once the hub has named "mqtt" among its streams.
bool offersTraffic(const std::optional<QStringList> &offered);

// A payload in one line: for a JSON object, its first six keys in order with their values
// ("key=value" joined by " · ", then " · +N" for the rest); anything else verbatim with line
// feeds turned into spaces.
QString payloadSummary(const QString &payload);
// A row as a screen reader reads it: its time, which way the message went ("outgoing" or
// "incoming"), the topic, "retained" when the broker keeps it, and the summary cut at
// rowNameSummaryCap characters (never a whole payload), joined by ", ".
constexpr int rowNameSummaryCap = 80;
QString rowName(const QString &time, bool outgoing, const QString &topic, bool retained, const QString &summary);
// A payload as lines: JSON objects and arrays written again with sorted keys, two spaces per
// level and " : " between key and value; anything else split at its line feeds.
QStringList prettyPayload(const QString &payload);
// The most payload lines a row draws.
constexpr int shownLineCap = 40;
// What the copy button and the menu call copying a frame's payload.
QString copyPayloadLabel(bool truncated);
// Under the first lines of a long payload: "… N more lines — “Copy payload” takes all of them".
QString moreLinesNote(qsizetype hiddenLines, bool truncated);
// Why a truncated frame shows only its start.
QString truncationNote(const HubMqttFrame &frame);
// The whole list as text: "at topic payload" per frame, joined by line feeds.
QString copyAllText(const QList<HubMqttFrame> &frames);

} // namespace mqttinspector
