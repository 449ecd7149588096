/*
 * Turns the update state a hub reports into the sentence shown to the user, and reads and writes
 * that state as JSON. The hub's times stay text in the records and are parsed when a sentence
 * needs them. summary() decides in a fixed order: a block first, then the switch, then the last
 * attempt, then the next quiet window. The helpers take the current time and the calendar as
 * arguments and keep no state between calls.
 */
#include "records/updates.h"

#include "records/text.h"

using namespace Qt::StringLiterals;

namespace {

// An absent time and one that doesn't parse both come back as none, so callers handle the two
// alike.
std::optional<QDateTime> readTime(const std::optional<QString> &text)
{
    return text ? parseHubTimestamp(*text) : std::nullopt;
}

// The code comes from the hub and may be one not listed here; the last sentence covers those.
QString blockedSentence(const QString &code)
{
    if (code == "unsupported"_L1)
        return u"This hub’s updater isn’t installed, so it can’t update itself."_s;
    if (code == "branch_build"_L1)
        return u"This hub runs a test build, so it won’t update itself — automatic updates only install the released line."_s;
    if (code == "no_build_stamp"_L1)
        return u"This hub was built on its own machine, so it has nothing to compare and won’t update itself."_s;
    return u"This hub can’t update itself right now."_s;
}

// An absent reason arrives as an empty text and gets the last sentence. Each sentence ends with
// its full stop because summary() may append another one.
QString postponedSentence(const QString &reason)
{
    if (reason == "in_use"_L1)
        return u"Last time it looked, your home was in use, so it waited."_s;
    if (reason == "pairing"_L1)
        return u"Last time it looked, someone was adding a device, so it waited."_s;
    if (reason == "rule_running"_L1 || reason == "rule_due"_L1)
        return u"Last time it looked, an automation was in the middle of something or about to run, so it waited."_s;
    if (reason == "update_running"_L1)
        return u"Last time it looked, another update was already running."_s;
    if (reason == "offline"_L1 || reason == "rate_limited"_L1)
        return u"Last time it looked, it couldn’t reach GitHub to check for a new build."_s;
    return u"Last time it looked, it waited for a better moment."_s;
}

QString skippedSentence(const QString &reason)
{
    if (reason == "rolled_back"_L1)
        return u"The newest build didn’t start on this hub, so it won’t try that one again by itself."_s;
    if (reason == "too_many_attempts"_L1)
        return u"The newest build didn’t install after three tries, so your hub is waiting for the next one."_s;
    return u"Your hub is skipping the newest build and waiting for the next one."_s;
}

} // namespace

QString shortTimeText(const QDateTime &instant, const HubUpdateCalendar &calendar)
{
    return shortTimeOfDay(instant.toTimeZone(calendar.zone).time(), calendar.locale);
}

QString dayWord(const QDateTime &date, const QDateTime &now, const HubUpdateCalendar &calendar)
{
    // Both instants move to the calendar's zone before their dates are compared: 23:30 UTC on 1
    // March is already 2 March at UTC+1.
    const QDateTime local = date.toTimeZone(calendar.zone);
    const QDate today = now.toTimeZone(calendar.zone).date();
    const int hour = local.time().hour();
    // The hour is that of the date described, not of now: 02:00 today gives "tonight", even when
    // now is noon.
    if (local.date() == today)
        return (hour >= 6 && hour <= 17) ? u"today"_s : u"tonight"_s;
    // Seen from Saturday evening, Sunday 02:00 is "tonight" and Sunday 06:00 is "tomorrow".
    if (local.date() == today.addDays(1))
        return hour < 6 ? u"tonight"_s : u"tomorrow"_s;
    // Earlier days end up here too, and a day a week or more away gets its bare weekday name.
    return calendar.locale.dayName(local.date().dayOfWeek(), QLocale::LongFormat);
}

QString dayAndTimeText(const QDateTime &date, const QDateTime &now, const HubUpdateCalendar &calendar)
{
    return dayWord(date, now, calendar) + u" at "_s + shortTimeText(date, calendar);
}

std::optional<QString> settleSentence(const std::optional<QDateTime> &until, const QDateTime &now,
                                      const HubUpdateCalendar &calendar)
{
    // A time that didn't parse also lands here, so the user still gets the explanation, without a
    // moment.
    if (!until)
        return u"The newest build is only just out. Your hub lets a new build settle before installing it by itself, in case it needs fixing."_s;
    // Strictly later: at the very moment the settling ends there is no sentence any more.
    if (*until > now)
        return u"The newest build is only just out. Your hub lets a new build settle before installing it by itself, and can install this one from "_s
               + dayAndTimeText(*until, now, calendar) + u"."_s;
    return std::nullopt;
}

std::optional<HubAutoUpdate::Interval> HubAutoUpdate::nextQuietWindow() const
{
    if (!window)
        return std::nullopt;
    const auto from = readTime(window->from);
    const auto to = readTime(window->to);
    if (!from || !to || !(*to > *from))
        return std::nullopt;
    return Interval{*from, *to};
}

QString HubAutoUpdate::untilText(const Interval &window, const QDateTime &now, const HubUpdateCalendar &calendar)
{
    // Expects a window that hasn't ended, which summary() checks first. With 02:00 to 04:00 and
    // now 05:00 the same day, the text below would announce "tonight" for a time already past.
    if (now >= window.from && now <= window.to)
        return u"now, until "_s + shortTimeText(window.to, calendar);
    return dayWord(window.from, now, calendar) + u", "_s + shortTimeText(window.from, calendar) + u"–"_s
           + shortTimeText(window.to, calendar);
}

std::optional<QString> HubAutoUpdate::lastOutcomeText(const Last &last, const QDateTime &now, const HubUpdateCalendar &calendar)
{
    const QString outcome = last.outcome.value_or(QString());
    const QString reason = last.reason.value_or(QString());
    if (outcome == "postponed"_L1)
        return postponedSentence(reason);
    // Gives none once the settling time has passed, and summary() then goes on to the quiet
    // window.
    if (outcome == "waiting"_L1)
        return settleSentence(readTime(last.until), now, calendar);
    if (outcome == "skipped"_L1)
        return skippedSentence(reason);
    return std::nullopt;
}

std::optional<QString> HubAutoUpdate::summary(const QDateTime &now, const HubUpdateCalendar &calendar) const
{
    // Comes before the switch is looked at, so a blocked hub gives its reason even when automatic
    // updates are off.
    if (blocked)
        return blockedSentence(*blocked);
    if (!enabled.value_or(false))
        return std::nullopt;

    std::optional<QString> phrase;
    // The end counts as inside, as in untilText(): at exactly 04:00 a window ending then still
    // reads "now, until".
    if (const auto quiet = nextQuietWindow(); quiet && quiet->to >= now)
        phrase = untilText(*quiet, now, calendar);

    const std::optional<QString> lastText = last ? lastOutcomeText(*last, now, calendar) : std::nullopt;
    if (lastText) {
        // Only a postponed attempt is joined to the window, as in "… so it waited. It’ll try again
        // tonight, 2:00 AM–4:00 AM."; other outcomes stand alone. `last` is set whenever
        // `lastText` is.
        if (last->outcome == u"postponed"_s && phrase)
            return *lastText + u" It’ll try again "_s + *phrase + u"."_s;
        return lastText;
    }
    if (phrase) {
        if (learned.value_or(false))
            return u"Next chance: "_s + *phrase + u", when your home is usually quiet."_s;
        return u"Next chance: "_s + *phrase + u". After a few days it learns when your home is quiet."_s;
    }
    return std::nullopt;
}

// Both ends are kept as the hub wrote them; nextQuietWindow() judges whether they form a window.
HubAutoUpdate::Window HubAutoUpdate::Window::decodeJson(json::Reader &r)
{
    Window w;
    r.optional("from"_L1, w.from);
    r.optional("to"_L1, w.to);
    return w;
}

void HubAutoUpdate::Window::encodeJson(json::Writer &w) const
{
    w.put("from"_L1, from);
    w.put("to"_L1, to);
}

HubAutoUpdate::Last HubAutoUpdate::Last::decodeJson(json::Reader &r)
{
    Last l;
    r.optional("at"_L1, l.at);
    r.optional("outcome"_L1, l.outcome);
    r.optional("reason"_L1, l.reason);
    r.optional("until"_L1, l.until);
    return l;
}

void HubAutoUpdate::Last::encodeJson(json::Writer &w) const
{
    w.put("at"_L1, at);
    w.put("outcome"_L1, outcome);
    w.put("reason"_L1, reason);
    w.put("until"_L1, until);
}

HubAutoUpdate HubAutoUpdate::decodeJson(json::Reader &r)
{
    HubAutoUpdate u;
    r.optional("enabled"_L1, u.enabled);
    r.optional("blocked"_L1, u.blocked);
    r.optional("window"_L1, u.window);
    r.optional("learned"_L1, u.learned);
    r.optional("last"_L1, u.last);
    return u;
}

// Uses the same keys as decodeJson(); a key changed in one must change in the other.
void HubAutoUpdate::encodeJson(json::Writer &w) const
{
    w.put("enabled"_L1, enabled);
    w.put("blocked"_L1, blocked);
    w.put("window"_L1, window);
    w.put("learned"_L1, learned);
    w.put("last"_L1, last);
}

HubSystemUpdate HubSystemUpdate::decodeJson(json::Reader &r)
{
    // Filled by position, so a field added before `automatic` would take this value's place.
    return {r.optional<HubAutoUpdate>("automatic"_L1)};
}

void HubSystemUpdate::encodeJson(json::Writer &w) const
{
    w.put("automatic"_L1, automatic);
}
