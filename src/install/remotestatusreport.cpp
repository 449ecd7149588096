/*
 * Turns the text printed by a status script into fields and log lines, and reads single fields as
 * checked values. parse() cuts the output at the first marker and splits each side by its own
 * rules; the other functions look keys up in the resulting map. Absent and empty values give
 * nullopt, and integer() and hubID() answer malformed ones the same way.
 */
#include "install/remotestatusreport.h"

#include "records/text.h"

#include <algorithm>
#include <limits>

namespace RemoteStatusReport {

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

Report parse(const QString &output, const QString &marker)
{
    Report report;
    // An empty search text would be found at 0 and leave no head, so an empty marker counts as
    // absent.
    const qsizetype at = marker.isEmpty() ? -1 : output.indexOf(marker);
    const QStringView head = at < 0 ? QStringView(output) : QStringView(output).first(at);
    const QStringView tail = at < 0 ? QStringView() : QStringView(output).sliced(at + marker.size());

    qsizetype start = 0;
    // A CR LF pair leaves an empty piece between its two breaks, which `end > start` skips. The
    // split is at the first "=": "a=b=c" gives key "a" and value "b=c", while "=x" has no key and
    // is dropped.
    const auto takeLine = [&](qsizetype end) {
        if (end > start) {
            const QStringView line = trimmed(head.sliced(start, end - start), TrimSet::Blanks);
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals > 0)
                report.fields.insert(line.first(equals).toString(), line.sliced(equals + 1).toString());
        }
    };
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (isLineBreak(head.at(i))) {
            takeLine(i);
            start = i + 1;
        }
    }
    // The last line may have no line break after it.
    takeLine(head.size());

    if (!tail.isEmpty()) {
        // Only the outer empty pieces go: the rest of the marker's own line and what follows the
        // final newline. A tail of "\na\n\nb\n" gives "a", "" and "b".
        QStringList logLines = tail.toString().split(QLatin1Char('\n'));
        if (!logLines.isEmpty() && logLines.first().isEmpty())
            logLines.removeFirst();
        if (!logLines.isEmpty() && logLines.last().isEmpty())
            logLines.removeLast();
        report.lines = logLines;
    }
    return report;
}

std::optional<QString> string(const QString &key, const Fields &fields)
{
    const auto it = fields.constFind(key);
    if (it == fields.cend() || it->isEmpty())
        return std::nullopt;
    return *it;
}

std::optional<QString> hubID(const Fields &fields)
{
    std::optional<QString> value = string(QStringLiteral("hubid"), fields);
    const auto plain = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
            || c == u'_' || c == u'-';
    };
    // string() has already ruled out an empty value, for which all_of would be true.
    if (value && !std::all_of(value->cbegin(), value->cend(), plain))
        return std::nullopt;
    return value;
}

std::optional<qint64> integer(const QString &key, const Fields &fields)
{
    const std::optional<QString> value = string(key, fields);
    if (!value)
        return std::nullopt;
    QStringView digits(*value);
    bool negative = false;
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
        negative = digits.front() == QLatin1Char('-');
        digits = digits.sliced(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    // Accumulate towards the negative side so that the minimum value fits too.
    qint64 result = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        // Tests before multiplying, so the step below cannot overflow. At -922337203685477580 a
        // digit 8 passes and gives exactly the minimum, while for 9 the bound is
        // -922337203685477579 and the value is refused.
        if (result < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        result = result * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign
        // does not fit.
        if (result == std::numeric_limits<qint64>::min())
            return std::nullopt;
        result = -result;
    }
    return result;
}

} // namespace RemoteStatusReport
