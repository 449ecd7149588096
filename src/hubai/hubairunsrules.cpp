/*
 * Turns run records, request texts and stream events into display strings, an in-progress run and
 * paging decisions, keeping no state between calls. An empty string from a text helper means there
 * is nothing to say, and the functions that join pieces rely on that to leave a piece out. A run's
 * detail line is assembled from the time, cost, duration and effort helpers, while its request
 * listing is built header first, then part by part, with shownLines as a separate cut over a list
 * of lines. The reload decision spans two calls: the key newestEventKey gives for one event list
 * is what finishesRun needs as previousKey for a later one.
 */
#include "hubai/hubairunsrules.h"

#include "records/text.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace hubairuns {

namespace {

const QString kSeparator = u" · "_s;

// The wording of one run kind.
struct KindWords
{
    // kindWords fills these four strings by position and they share one type, so a changed order
    // here would swap texts without a compile error.
    QString rowTitle;
    QString liveTitle;
    QString okOutcome;
    QString failedOutcome;
};

KindWords kindWords(const QString &kind)
{
    if (kind == QLatin1StringView(hubairunkind::map) || kind == QLatin1StringView(hubairunkind::repair))
        return {u"A device"_s, u"Working…"_s, u"Mapped"_s, u"No result"_s};
    if (kind == QLatin1StringView(hubairunkind::assist))
        return {u"Assistant"_s, u"The assistant is answering…"_s, u"Answered"_s, u"Failed"_s};
    if (kind == QLatin1StringView(hubairunkind::automate))
        return {u"Automations agent"_s, u"The automations agent is working…"_s, u"Answered"_s, u"Failed"_s};
    if (kind == QLatin1StringView(hubairunkind::portrait))
        return {u"Device portrait"_s, u"Drawing a portrait…"_s, u"Drawn"_s, u"Not drawn"_s};
    if (kind == QLatin1StringView(hubairunkind::roomPicture))
        return {u"Room picture"_s, u"Drawing a room…"_s, u"Drawn"_s, u"Not drawn"_s};
    if (kind == QLatin1StringView(hubairunkind::roomLocate))
        return {u"Devices on a room"_s, u"Finding the devices on a room…"_s, u"Placed"_s, u"Not placed"_s};
    // Both outcome words are the same, so a voice line reads "Metered" whether or not the run was
    // ok; outcomeTone matches this with a neutral badge.
    if (kind == QLatin1StringView(hubairunkind::voice))
        return {u"Voice line"_s, u"On a voice line…"_s, u"Metered"_s, u"Metered"_s};
    if (kind.isEmpty())
        return {u"A run"_s, u"Working…"_s, u"Done"_s, u"Failed"_s};
    // A kind not handled above is shown under its own raw name, so a run of a new kind still gets
    // a readable row. The empty kind is caught before this, as it would leave the title blank.
    return {kind, u"Working…"_s, u"Done"_s, u"Failed"_s};
}

// The locale's long date without the weekday and with the month's short name.
QString abbreviatedDateFormat(const QLocale &locale)
{
    // Works on the format pattern, not on a formatted date. For example "dddd, MMMM d, yyyy"
    // becomes "dddd, MMM d, yyyy" and then "MMM d, yyyy".
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.replace(u"MMMM"_s, u"MMM"_s);
    const qsizetype weekday = format.indexOf(u"dddd"_s);
    if (weekday >= 0) {
        // Skips the four letters of "dddd" and then the commas and spaces after them, so no stray
        // separator leads the result. Separators in front of the weekday stay, and trimmed() takes
        // off only outer white space.
        qsizetype end = weekday + 4;
        while (end < format.size() && (format.at(end) == u',' || format.at(end) == u' '))
            ++end;
        format.remove(weekday, end - weekday);
    }
    return format.trimmed();
}

// Counts the bytes the text would take in UTF-8 without encoding it, since size() counts UTF-16
// units.
qint64 utf8Size(const QString &text)
{
    qint64 size = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80)
            size += 1;
        else if (c < 0x800)
            size += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            // A surrogate pair is one character of 4 bytes, so the second half is skipped here. A
            // lone surrogate falls to the last branch and counts 3, the size of the replacement
            // character an encoder would write.
            size += 4;
            ++i;
        } else
            size += 3;
    }
    return size;
}

} // namespace

QString runTitle(const HubAiRun &run)
{
    if (const std::optional<QString> label = run.deviceLabel())
        return *label;
    return kindWords(run.kind).rowTitle;
}

QString liveTitle(const QString &kind, const std::optional<QString> &title)
{
    if (title) {
        if (kind == QLatin1StringView(hubairunkind::repair))
            return u"Fixing the schema for "_s + *title + u"…"_s;
        return u"Working out "_s + *title + u"…"_s;
    }
    return kindWords(kind).liveTitle;
}

QString costText(std::optional<double> costUsd)
{
    // Written as a negated comparison so that NaN, which compares false with everything, also
    // gives an empty text.
    if (!costUsd || !(*costUsd > 0))
        return {};
    if (*costUsd < 1)
        return QString::number(qint64(std::round(*costUsd * 100))) + u"¢"_s;
    return QString::asprintf("$%.2f", *costUsd);
}

QString durationText(std::optional<qint64> durationMs)
{
    if (!durationMs || *durationMs <= 0)
        return {};
    // Whole seconds are cut, not rounded: 400 ms gives "1s" and 1999 ms also gives "1s".
    return QString::number(*durationMs < 1000 ? 1 : *durationMs / 1000) + u"s"_s;
}

QString detailLine(const HubAiRun &run, const QLocale &locale, const QTimeZone &zone)
{
    QStringList pieces;
    // Empty pieces are dropped before joining, so a missing time or cost leaves no doubled
    // separator.
    const auto add = [&pieces](const QString &piece) {
        if (!piece.isEmpty())
            pieces.append(piece);
    };
    add(timeText(run.at, locale, zone));
    add(costText(run.costUsd));
    add(durationText(run.durationMs));
    if (run.modelId)
        add(*run.modelId);
    add(viaEffortText(run));
    if (!run.ok && run.errorMessage)
        add(*run.errorMessage);
    return pieces.join(kSeparator);
}

QString viaEffortText(const HubAiRun &run)
{
    QStringList pieces;
    // Typed is the ordinary case and goes unsaid, and a voice run's kind already tells how it was
    // asked. A via other than "voice" is shown as the hub sent it.
    if (run.via && *run.via != u"typed"_s && run.kind != QLatin1StringView(hubairunkind::voice))
        pieces.append(*run.via == u"voice"_s ? u"spoken"_s : *run.via);
    if (run.effort && !run.effort->isEmpty())
        pieces.append(*run.effort + u" effort"_s);
    return pieces.join(u", "_s);
}

QString outcomeLabel(const HubAiRun &run)
{
    const KindWords words = kindWords(run.kind);
    return run.ok ? words.okOutcome : words.failedOutcome;
}

StatusBadgeTone::Tone outcomeTone(const HubAiRun &run)
{
    if (run.kind == QLatin1StringView(hubairunkind::voice))
        return StatusBadgeTone::Neutral;
    return run.ok ? StatusBadgeTone::Positive : StatusBadgeTone::Warning;
}

QString timeText(const QString &at, const QLocale &locale, const QTimeZone &zone)
{
    const std::optional<QDateTime> when = parseHubTimestamp(at);
    if (!when)
        return {};
    // Converts before splitting into date and time, so both belong to the same zone: 23:30 UTC
    // shown two hours ahead is 01:30 on the next day.
    const QDateTime local = when->toTimeZone(zone);
    return locale.toString(local.date(), abbreviatedDateFormat(locale)) + u' '
           + shortTimeOfDay(local.time(), locale);
}

QString stepIcon(const QString &type)
{
    if (type == u"search"_s)
        return u"magnifyingglass"_s;
    if (type == u"fetch"_s)
        return u"doc.text"_s;
    if (type == u"submit"_s)
        return u"checkmark.seal"_s;
    if (type == u"prompt"_s)
        return u"paperplane"_s;
    return u"info.circle"_s;
}

QString requestsLabel(const HubAiRun &run)
{
    const qint64 count = run.exchanges.value_or(0);
    if (count < 1)
        return {};
    if (count == 1)
        return u"The request it made"_s;
    return u"The "_s + QString::number(count) + u" requests it made"_s;
}

QStringList exchangeLines(const QList<HubAiExchange> &exchanges, const QLocale &locale, const QTimeZone &zone)
{
    QStringList lines;
    for (const HubAiExchange &exchange : exchanges) {
        // The blank line goes before each request but the first, so the list neither starts nor
        // ends with one.
        if (!lines.isEmpty())
            lines.append(QString());
        QString outcome = u"Failed"_s;
        if (exchange.ok)
            outcome = u"Answered"_s;
        else if (exchange.status)
            outcome = u"Refused "_s + QString::number(*exchange.status);
        lines.append(u"━━ Request "_s + QString::number(exchange.seq) + kSeparator + exchangeSummary(exchange, locale, zone)
                     + kSeparator + outcome);
        partLines(u"Sent"_s, exchange.sent, lines);
        partLines(u"Received"_s, exchange.received, lines);
    }
    return lines;
}

QString exchangeSummary(const HubAiExchange &exchange, const QLocale &locale, const QTimeZone &zone)
{
    QStringList pieces;
    const auto add = [&pieces](const QString &piece) {
        if (!piece.isEmpty())
            pieces.append(piece);
    };
    add(exchange.provider);
    add(exchange.modelId);
    if (exchange.durationMs && *exchange.durationMs > 0) {
        const qint64 ms = *exchange.durationMs;
        // Unlike durationText, this keeps milliseconds below a second: 850 gives "850ms", 1500
        // gives "1s".
        add(ms < 1000 ? QString::number(ms) + u"ms"_s : QString::number(ms / 1000) + u"s"_s);
    }
    if (exchange.outputTokens && *exchange.outputTokens > 0)
        add(QString::number(*exchange.outputTokens) + u" out"_s);
    add(timeText(exchange.at, locale, zone));
    return pieces.join(kSeparator);
}

void partLines(const QString &heading, const QList<HubExchangePart> &parts, QStringList &lines)
{
    if (parts.isEmpty())
        return;
    lines.append(u"── "_s + heading);
    for (const HubExchangePart &part : parts) {
        if (part.isSystem()) {
            // A system part is named but its text is left out, and the continue also skips the
            // size note below.
            lines.append(u"▸ "_s + part.label + u" — not shown here; it is the same on every run"_s);
            continue;
        }
        lines.append(u"▸ "_s + part.label);
        // Split at line breaks so that each entry is one line, which is what the line cap and the
        // count of hidden lines in shownLines work on.
        if (part.text && !part.text->isEmpty())
            lines.append(part.text->split(u'\n'));
        // The kept text is measured in UTF-8 so that it is in bytes like the figure beside it; a
        // part without text counts as 0 B.
        if (part.bytes)
            lines.append(u"   … kept "_s + sizeText(part.text ? utf8Size(*part.text) : 0) + u" of "_s + sizeText(*part.bytes));
    }
}

QString sizeText(qint64 bytes)
{
    // KB is the largest unit, so 2097152 bytes reads "2048.0 KB".
    if (bytes >= 1024)
        return QString::asprintf("%.1f KB", double(bytes) / 1024.0);
    return QString::number(bytes) + u" B"_s;
}

QStringList shownLines(QStringList lines, qsizetype textCap, qsizetype lineCap)
{
    qsizetype total = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString &line = lines[i];
        if (line.size() > lineCap) {
            // The length left over is taken before truncating. With a cap of 4000, a line of 4100
            // keeps its first 4000 characters and says 100 more are not shown.
            const qsizetype left = line.size() - lineCap;
            line.truncate(lineCap);
            line += u" … ("_s + QString::number(left) + u" more characters not shown)"_s;
        }
        // Counts the line after its cut, with the added note included, so one huge line uses up
        // little of the total.
        total += line.size();
        if (total > textCap) {
            // The line that crosses the cap is dropped whole and counted as hidden. If the line at
            // index 7 of 10 crosses it, 7 lines stay and the notice says 3 more; the notice itself
            // is not counted against the cap.
            const qsizetype rest = lines.size() - i;
            lines.resize(i);
            lines.append(u"… "_s + QString::number(rest) + (rest == 1 ? u" more line is"_s : u" more lines are"_s)
                         + u" not shown here: this run’s requests are longer than Corvel shows."_s);
            return lines;
        }
    }
    return lines;
}

std::optional<LiveRun> liveRun(const QList<HubAiRunEvent> &events)
{
    // Finished ids are gathered first because a run's end comes after its start, and the backward
    // search below meets starts only. With A started, B started and B finished, B is passed over
    // and A is the result.
    QSet<QString> finished;
    for (const HubAiRunEvent &event : events) {
        if (event.phase == u"finished"_s)
            finished.insert(event.id);
    }
    for (qsizetype i = events.size() - 1; i >= 0; --i) {
        const HubAiRunEvent &start = events.at(i);
        if (start.phase != u"started"_s || finished.contains(start.id))
            continue;
        LiveRun run{start.id, start.deviceLabel(), start.kind, {}};
        // Walks forward again so the steps keep the order of the events; steps of other runs are
        // mixed in and are told apart by id.
        for (const HubAiRunEvent &event : events) {
            if (event.id == start.id && event.phase == u"step"_s && event.step)
                run.steps.append(*event.step);
        }
        return run;
    }
    return std::nullopt;
}

QString newestEventKey(const QList<HubAiRunEvent> &events)
{
    if (events.isEmpty())
        return {};
    // The phase is part of the key because a run keeps its id from start to finish; with the id
    // alone, its finish would look like the event already seen.
    return events.constLast().phase + u'\n' + events.constLast().id;
}

bool finishesRun(const QList<HubAiRunEvent> &events, const QString &previousKey)
{
    return !events.isEmpty() && events.constLast().phase == u"finished"_s && newestEventKey(events) != previousKey;
}

bool takesCursor(const std::optional<HubAIRunsCapability> &paging)
{
    return paging && paging->before.value_or(false);
}

int runCap(const std::optional<HubAIRunsCapability> &paging)
{
    // Clamped before narrowing, so a maxLimit of 0 gives 1 and one beyond the int range gives the
    // largest int instead of wrapping.
    if (paging && paging->maxLimit)
        return int(std::clamp<qint64>(*paging->maxLimit, 1, std::numeric_limits<int>::max()));
    return kDefaultRunCap;
}

int cursorAsk(const std::optional<HubAIRunsCapability> &paging)
{
    if (!paging || !paging->maxLimit)
        return kCursorPage;
    // A maxLimit of 10 asks for 10, 100 asks for 24, and 0 or less asks for 1.
    return int(std::min<qint64>(kCursorPage, std::max<qint64>(1, *paging->maxLimit)));
}

bool canLoadMore(bool hasRuns, bool reachedEnd, const std::optional<HubAIRunsCapability> &paging, int limit)
{
    if (!hasRuns || reachedEnd)
        return false;
    // With a cursor the request size does not bound how far back one can go, so limit counts only
    // without one.
    if (takesCursor(paging))
        return true;
    return limit < runCap(paging);
}

std::optional<QList<HubAiRun>> mergedRuns(const QList<HubAiRun> &page, const QList<HubAiRun> &current)
{
    if (page.isEmpty() || current.isEmpty())
        return std::nullopt;
    // The page's last run is the joint between the two lists. Page [e, d, c] over current [d, c,
    // b, a] joins at c and gives [e, d, c, b, a]. If c were not listed, there could be a gap
    // between the lists, so no merge is given.
    const QString &last = page.constLast().id;
    const auto at = std::find_if(current.cbegin(), current.cend(), [&last](const HubAiRun &run) { return run.id == last; });
    if (at == current.cend())
        return std::nullopt;
    QList<HubAiRun> merged = page;
    for (auto it = at + 1; it != current.cend(); ++it)
        merged.append(*it);
    return merged;
}

QList<HubAiRun> appendedRuns(const QList<HubAiRun> &current, const QList<HubAiRun> &page)
{
    QSet<QString> listed;
    for (const HubAiRun &run : current)
        listed.insert(run.id);
    QList<HubAiRun> runs = current;
    for (const HubAiRun &run : page) {
        if (!listed.contains(run.id)) {
            // Recording the id while appending also drops repeats within the page: [c, b] with
            // page [b, a, a] gives [c, b, a].
            listed.insert(run.id);
            runs.append(run);
        }
    }
    return runs;
}

} // namespace hubairuns
