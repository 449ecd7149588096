#pragma once

#include <QDateTime>
#include <QString>

// `date` told relative to `now` in English with named days and full unit words: "now",
// "45 seconds ago", "1 minute ago", "5 minutes ago", "in 2 hours", "yesterday", "tomorrow",
// "3 days ago", "last week", "2 weeks ago", "in 3 months", "last year". Each unit counts whole
// units (rounded down) of the distance; under one second reads "now".
QString relativeTimeText(const QDateTime &date, const QDateTime &now);
