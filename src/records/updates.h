#pragma once

// The hub's automatic updates: whether they are on or blocked, the next quiet window of the
// household, the last attempt; and the one sentence the hub page shows under the update switch.
//
// The wording takes the clock, the locale and the time zone as arguments, so that it is the same
// on every machine for the same inputs. English sentences; times of day and weekday names come
// from the given locale.

#include "records/json.h"

#include <QDateTime>
#include <QLocale>
#include <QMetaType>
#include <QString>
#include <QTimeZone>

#include <optional>

// The calendar the wording uses: the user's locale and time zone unless a caller passes others.
struct HubUpdateCalendar
{
    QLocale locale;
    QTimeZone zone;

    static HubUpdateCalendar current() { return {QLocale(), QTimeZone::systemTimeZone()}; }
};

struct HubAutoUpdate
{
    // The next quiet window, as hub times.
    struct Window
    {
        static constexpr auto jsonName = "HubAutoUpdate.Window";
        std::optional<QString> from;
        std::optional<QString> to;

        static Window decodeJson(json::Reader &r);
        void encodeJson(json::Writer &w) const;
        friend bool operator==(const Window &, const Window &) = default;
    };

    // The last attempt. `outcome` "postponed", "waiting", "skipped" or a code of the hub's.
    struct Last
    {
        static constexpr auto jsonName = "HubAutoUpdate.Last";
        std::optional<QString> at;
        std::optional<QString> outcome;
        std::optional<QString> reason;
        std::optional<QString> until; // for "waiting": when the new build may be installed

        static Last decodeJson(json::Reader &r);
        void encodeJson(json::Writer &w) const;
        friend bool operator==(const Last &, const Last &) = default;
    };

    // A window read as two instants, `from` strictly before `to`.
    struct Interval
    {
        QDateTime from;
        QDateTime to;
        friend bool operator==(const Interval &, const Interval &) = default;
    };

    static constexpr auto jsonName = "HubAutoUpdate";
    std::optional<bool> enabled; // absent counts as off
    std::optional<QString> blocked; // "unsupported", "branch_build", "no_build_stamp" or a code of the hub's
    std::optional<Window> window;
    std::optional<bool> learned; // absent counts as not learned
    std::optional<Last> last;

    // The sentence under the update switch, or none.
    //
    // A quiet window that has already ended is not offered as the next chance (nor as when the
    // hub will try again): the hub has simply not sent a newer one yet.
    std::optional<QString> summary(const QDateTime &now, const HubUpdateCalendar &calendar = HubUpdateCalendar::current()) const;

    // The window when both ends read as times and `to` is strictly later than `from`.
    std::optional<Interval> nextQuietWindow() const;
    // "now, until 4:00 AM" inside the window (both ends included), otherwise
    // "tonight, 2:00 AM–4:00 AM".
    static QString untilText(const Interval &window, const QDateTime &now, const HubUpdateCalendar &calendar);
    // The sentence on the last attempt, or none for an outcome without one.
    static std::optional<QString> lastOutcomeText(const Last &last, const QDateTime &now, const HubUpdateCalendar &calendar);

    static HubAutoUpdate decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubAutoUpdate &, const HubAutoUpdate &) = default;
};

// The answer of reading the hub's update state.
struct HubSystemUpdate
{
    static constexpr auto jsonName = "HubSystemUpdate";
    std::optional<HubAutoUpdate> automatic; // absent: the hub offers no automatic updates

    static HubSystemUpdate decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubSystemUpdate &, const HubSystemUpdate &) = default;
};

// "today" (06:00 to 17:59 today), "tonight" (the rest of today, and tomorrow before 06:00),
// "tomorrow", or the weekday's full name in the calendar's locale.
QString dayWord(const QDateTime &date, const QDateTime &now, const HubUpdateCalendar &calendar);
// The day word, " at ", and the short time: "tomorrow at 3:00 AM".
QString dayAndTimeText(const QDateTime &date, const QDateTime &now, const HubUpdateCalendar &calendar);
// The time of day in the locale's short format, in the calendar's zone.
QString shortTimeText(const QDateTime &instant, const HubUpdateCalendar &calendar);
// Why the hub has not installed a brand-new build yet; none once the settling time is over.
std::optional<QString> settleSentence(const std::optional<QDateTime> &until, const QDateTime &now,
                                      const HubUpdateCalendar &calendar);

CORVEL_JSON_HASH(HubAutoUpdate::Window)
CORVEL_JSON_HASH(HubAutoUpdate::Last)
CORVEL_JSON_HASH(HubAutoUpdate)
CORVEL_JSON_HASH(HubSystemUpdate)

Q_DECLARE_METATYPE(HubAutoUpdate)
Q_DECLARE_METATYPE(HubSystemUpdate)
