#pragma once

// The rules of the AI run log as pure functions: the wording of a run row (title, detail line,
// outcome and its badge tone), of the run in progress and of a step; the plain-text lines of a
// run's provider requests; which run the event stream shows as in progress; and the paging sums
// (how many runs a request asks for, whether older runs can be asked for, how a reloaded first
// page merges with pages read earlier). HubAIRunsCardModel applies them; the tests check them as
// tables. Nothing here reads a clock, a locale or a zone of its own. Numbers are written in the C
// locale whatever the user's.

#include "design/tones.h"
#include "records/airuns.h"
#include "records/hubinfo.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace hubairuns {

// A reload asks for this many runs at first; a page read by cursor asks for at most
// kCursorPage; without a cursor every "Show earlier runs" asks for kLimitStep more.
inline constexpr int kInitialLimit = 6;
inline constexpr int kCursorPage = 24;
inline constexpr int kLimitStep = 24;
inline constexpr int kDefaultRunCap = 100;

// The request texts a run's console shows at most, in characters, and the longest line. A hub
// keeps what people typed and what the provider answered, which can be megabytes.
inline constexpr qsizetype kShownTextCap = 2 * 1024 * 1024;
inline constexpr qsizetype kShownLineCap = 4000;

// ---- Wording -------------------------------------------------------------------------------

// The row title: the device the run is about when it names one, else the kind's title.
QString runTitle(const HubAiRun &run);
// The title of the run in progress: "Fixing the schema for X…", "Working out X…", or the kind's.
QString liveTitle(const QString &kind, const std::optional<QString> &title);
// Time, cost, duration, model, how it was asked and the error, joined with " · ".
QString detailLine(const HubAiRun &run, const QLocale &locale, const QTimeZone &zone);
// "12¢" below a dollar (whole cents, halves away from zero), "$1.00" from a dollar; empty for
// none or 0.
QString costText(std::optional<double> costUsd);
// Whole seconds, at least 1, followed by "s"; empty for none or 0.
QString durationText(std::optional<qint64> durationMs);
// "spoken, high effort"; empty when there is nothing to say.
QString viaEffortText(const HubAiRun &run);
QString outcomeLabel(const HubAiRun &run);
StatusBadgeTone::Tone outcomeTone(const HubAiRun &run);
// The abbreviated date and short time of a hub timestamp in `locale` and `zone`; empty when the
// timestamp does not read.
QString timeText(const QString &at, const QLocale &locale, const QTimeZone &zone);
// The symbol of a step's type.
QString stepIcon(const QString &type);
// "The request it made", "The 3 requests it made"; empty when the run kept none.
QString requestsLabel(const HubAiRun &run);

// ---- Request texts -------------------------------------------------------------------------

// The console lines of a run's requests, in the hub's order: a header per request, then what was
// sent and what came back.
QStringList exchangeLines(const QList<HubAiExchange> &exchanges, const QLocale &locale, const QTimeZone &zone);
// Provider, model, duration, output tokens and time, joined with " · ".
QString exchangeSummary(const HubAiExchange &exchange, const QLocale &locale, const QTimeZone &zone);
// Appends one direction of a request ("Sent" or "Received"); nothing for no parts.
void partLines(const QString &heading, const QList<HubExchangePart> &parts, QStringList &lines);
// "1023 B", "1.0 KB".
QString sizeText(qint64 bytes);
// `lines` cut to what a console shows: at most `lineCap` characters a line and `textCap` in all;
// anything left out is said in a last line.
QStringList shownLines(QStringList lines, qsizetype textCap = kShownTextCap, qsizetype lineCap = kShownLineCap);

// ---- The run in progress -------------------------------------------------------------------

struct LiveRun
{
    QString id;
    std::optional<QString> title; // the device the run is about
    QString kind;
    QList<HubAiRunStep> steps; // oldest first
    friend bool operator==(const LiveRun &, const LiveRun &) = default;
};

// Of the runs started in `events` (oldest first) and not finished there, the one started last,
// with its own steps.
std::optional<LiveRun> liveRun(const QList<HubAiRunEvent> &events);

// What identifies the newest event for the reload on a finished run: its run and phase. Empty for
// no events.
QString newestEventKey(const QList<HubAiRunEvent> &events);
// Whether the newest event is a finished run that was not the newest before (`previousKey`).
bool finishesRun(const QList<HubAiRunEvent> &events, const QString &previousKey);

// ---- Paging --------------------------------------------------------------------------------

bool takesCursor(const std::optional<HubAIRunsCapability> &paging);
// The most runs one request may ask for: the hub's maxLimit (at least 1), else 100.
int runCap(const std::optional<HubAIRunsCapability> &paging);
// How many runs a cursor page asks for.
int cursorAsk(const std::optional<HubAIRunsCapability> &paging);
bool canLoadMore(bool hasRuns, bool reachedEnd, const std::optional<HubAIRunsCapability> &paging, int limit);
// A reloaded first page over the runs listed: the page, then every listed run after the page's
// last one; nothing when either is empty or the page's last run is not listed.
std::optional<QList<HubAiRun>> mergedRuns(const QList<HubAiRun> &page, const QList<HubAiRun> &current);
// `current` with the runs of a cursor page it does not list yet, in the page's order.
QList<HubAiRun> appendedRuns(const QList<HubAiRun> &current, const QList<HubAiRun> &page);

} // namespace hubairuns
