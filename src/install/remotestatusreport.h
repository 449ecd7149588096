#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The reply of the status scripts that the install monitors run over SSH: a head
// of key=value lines, one marker line, then the install log lines the computer
// has not seen yet.
namespace RemoteStatusReport {

inline const QString kMarker = QStringLiteral("===VANTORY-CORVEL-LOG===");

using Fields = QHash<QString, QString>;

struct Report
{
    Fields fields;     // one entry per key; a later line with the same key wins
    QStringList lines; // the log lines in order, without line ends; empty ones kept
};

// Never fails: output without the marker gives the fields found in it and no lines.
Report parse(const QString &output, const QString &marker = kMarker);

// The value of `key` when present and not empty.
std::optional<QString> string(const QString &key, const Fields &fields);
// The value as a 64-bit integer when it is, in full, an optional sign and ASCII digits.
std::optional<qint64> integer(const QString &key, const Fields &fields);
// "hubid": the id of the hub answering on the machine, when it is a plain name (ASCII letters,
// digits, ".", "_" and "-"), the only shape the status scripts' hub lines print. Anything else
// did not come from those lines and names no hub.
std::optional<QString> hubID(const Fields &fields);

} // namespace RemoteStatusReport
