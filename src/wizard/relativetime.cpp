#include "wizard/relativetime.h"

namespace {

struct Unit
{
    qint64 seconds;
    const char *name;
    const char *previous; // the named form of one unit back, if any
    const char *next;     // and one unit ahead
};

// Months and years as their average lengths: the phrase is a rough guide, not a calendar.
constexpr Unit kUnits[] = {
    {365 * 86400 + 86400 / 4, "year", "last year", "next year"},
    {30 * 86400 + 37800, "month", "last month", "next month"},
    {7 * 86400, "week", "last week", "next week"},
    {86400, "day", "yesterday", "tomorrow"},
    {3600, "hour", nullptr, nullptr},
    {60, "minute", nullptr, nullptr},
    {1, "second", nullptr, nullptr},
};

} // namespace

QString relativeTimeText(const QDateTime &date, const QDateTime &now)
{
    const qint64 msecs = date.msecsTo(now); // positive: in the past
    const bool past = msecs >= 0;
    const qint64 distance = (past ? msecs : -msecs) / 1000;
    for (const Unit &unit : kUnits) {
        const qint64 count = distance / unit.seconds;
        if (count < 1)
            continue;
        if (count == 1 && unit.previous)
            return QString::fromLatin1(past ? unit.previous : unit.next);
        const QString amount = QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(unit.name),
                                                                      count == 1 ? QString() : QStringLiteral("s"));
        return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}
