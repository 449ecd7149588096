#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

// Reading the small text files of a card's boot partition, and the line and
// word rules the card reader, the writer and the volume classification share.
namespace SDCardText {

// Files larger than this are treated as unreadable: every file these rules
// read is a few kilobytes, and a card is outside input.
inline constexpr qint64 kLargestFile = 4 * 1024 * 1024;

// Line feed, vertical tab, form feed, carriage return, next line (U+0085),
// line separator (U+2028), paragraph separator (U+2029).
bool isNewline(QChar c);
bool isNewlineFree(const QString &text);

// Splits at every newline character (carriage return plus line feed is one
// break) and drops empty pieces; the pieces are not trimmed.
QStringList lines(const QString &text);

// Splits at runs of white space (line breaks included), dropping empty pieces.
QStringList words(const QString &text);

// The whole file as strict UTF-8; none when it is missing, not a regular file,
// unreadable, too large or not valid UTF-8. An empty file gives empty text.
std::optional<QString> readFile(const QString &path);
// As readFile, but an empty file also gives none.
std::optional<QString> readText(const QString &path);

// Whether an entry of that name (file or folder) exists directly in `folder`.
bool exists(const QString &folder, const QString &name);

// The first word of `text` written exactly as yyyy-MM-dd that names a real day.
std::optional<QDate> firstDate(const QString &text);

} // namespace SDCardText
