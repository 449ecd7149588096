#pragma once

// Cleaning of names the user types, and reading and showing the hub's time strings.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

// At most 80 UTF-16 units, cut only between characters (grapheme clusters); texts that already
// fit come back unchanged, longer ones lose blanks (Zs and tab) at both ends after the cut.
QString clampName(const QString &text);

// The characters trimmed from the ends of a text.
enum class TrimSet {
    SpacesAndTabs,       // U+0020 and tab only: the separators of a kernel command line
    Blanks,              // Zs and tab: what separates words on one line
    BlanksAndLineBreaks, // Zs, Zl, Zp, U+0009 to U+000D and U+0085
};

// `text` without the characters of `set` at both ends (walked by code point).
QStringView trimmed(QStringView text, TrimSet set);
QString trimmed(const QString &text, TrimSet set);

// One line: every run of blanks, line breaks, control and format characters becomes one space,
// the ends are trimmed, and the result is clamped. May be empty.
QString collapseWhitespace(const QString &text);

// The name under which this computer joins a hub's home: the pretty host name, else the host
// name without ".local", else "Computer". Never empty. The system's names are read by
// thisMacName() in platform/computername.h.
QString thisMacName(const QString &prettyName, const QString &hostName);

// Reads the hub's internet date-time strings ("2025-03-01T12:30:45Z", with or without a
// fraction of seconds, with Z or a signed offset). Anything else gives nothing.
std::optional<QDateTime> parseHubTimestamp(const QString &text);

// The time of day in the locale's short style, hours and minutes only: the locale's short time
// format without its seconds (and fractions), which some locales (the C locale) carry.
QString shortTimeOfDay(const QTime &time, const QLocale &locale);

// "HH:mm:ss" of a hub time in the given zone (the computer's own by default), or "--:--:--".
QString clockTimeText(const QString &text, const QTimeZone &zone = QTimeZone::systemTimeZone());

// The text with every UTF-16 unit case-folded the way a case-insensitive QString comparison
// folds it, so that a case-sensitive search of one folded text in another finds exactly what a
// case-insensitive search of the originals finds, and much faster. Text that folding leaves as it
// is comes back shared, without a copy.
QString caseFoldedText(const QString &text);

// Writes an instant as an internet date-time in UTC to whole seconds ("2025-03-01T12:30:45Z"); an
// instant outside the years 1 to 9999 is written as the nearest end of that range.
QString formatHubTimestamp(const QDateTime &instant);
