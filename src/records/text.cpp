#include "records/text.h"

#include <algorithm>

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace {

constexpr qsizetype kMaxNameUnits = 80;

bool isTrimmedBy(TrimSet set, char32_t ucs)
{
    if (set == TrimSet::SpacesAndTabs)
        return ucs == 0x20 || ucs == 0x09;
    const QChar::Category category = QChar::category(ucs);
    if (category == QChar::Separator_Space || ucs == 0x09)
        return true;
    if (set == TrimSet::Blanks)
        return false;
    return category == QChar::Separator_Line || category == QChar::Separator_Paragraph
        || (ucs >= 0x0A && ucs <= 0x0D) || ucs == 0x85;
}

// Code points decoded from UTF-16, with the offset of each.
template <typename F>
void forEachCodePoint(const QString &text, F &&f)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        char32_t ucs = text.at(i).unicode();
        qsizetype len = 1;
        if (QChar::isHighSurrogate(ucs) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            ucs = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            len = 2;
        }
        f(ucs, i, len);
        i += len;
    }
}

bool isSeparator(char32_t ucs)
{
    if ((ucs >= 0x0A && ucs <= 0x0D) || ucs == 0x85)
        return true;
    switch (QChar::category(ucs)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

} // namespace

QStringView trimmed(QStringView text, TrimSet set)
{
    // Walk code points from both ends, so a pair of surrogates is judged as one character.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        char32_t ucs = text.at(begin).unicode();
        qsizetype len = 1;
        if (QChar::isHighSurrogate(ucs) && begin + 1 < end && text.at(begin + 1).isLowSurrogate()) {
            ucs = QChar::surrogateToUcs4(text.at(begin), text.at(begin + 1));
            len = 2;
        }
        if (!isTrimmedBy(set, ucs))
            break;
        begin += len;
    }
    while (end > begin) {
        char32_t ucs = text.at(end - 1).unicode();
        qsizetype len = 1;
        if (QChar::isLowSurrogate(ucs) && end - 2 >= begin && text.at(end - 2).isHighSurrogate()) {
            ucs = QChar::surrogateToUcs4(text.at(end - 2), text.at(end - 1));
            len = 2;
        }
        if (!isTrimmedBy(set, ucs))
            break;
        end -= len;
    }
    return text.sliced(begin, end - begin);
}

QString trimmed(const QString &text, TrimSet set)
{
    const QStringView kept = trimmed(QStringView(text), set);
    // The whole text shares its data instead of being copied.
    return kept.size() == text.size() ? text : kept.toString();
}

QString clampName(const QString &text)
{
    if (text.size() <= kMaxNameUnits)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        if (next > kMaxNameUnits)
            break;
        kept = next;
        start = next;
    }
    Q_UNUSED(start);
    return trimmed(text.left(kept), TrimSet::Blanks);
}

QString collapseWhitespace(const QString &text)
{
    QString joined;
    joined.reserve(text.size());
    QString piece;
    auto flush = [&] {
        if (piece.isEmpty())
            return;
        if (!joined.isEmpty())
            joined.append(QLatin1Char(' '));
        joined.append(piece);
        piece.clear();
    };
    forEachCodePoint(text, [&](char32_t ucs, qsizetype at, qsizetype len) {
        if (isSeparator(ucs))
            flush();
        else
            piece.append(text.mid(at, len));
    });
    flush();
    return clampName(joined);
}

QString thisMacName(const QString &prettyName, const QString &hostName)
{
    const QString pretty = collapseWhitespace(prettyName);
    if (!pretty.isEmpty())
        return pretty;
    QString host = hostName;
    if (host.endsWith(QLatin1String(".local")))
        host.chop(6);
    host = collapseWhitespace(host);
    if (!host.isEmpty())
        return host;
    return QStringLiteral("Computer");
}

std::optional<QDateTime> parseHubTimestamp(const QString &text)
{
    // The exact internet date-time shape: Qt alone also takes dates without a zone.
    static const QRegularExpression shape(QStringLiteral(
        R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,9})?(Z|[+-]\d{2}:\d{2})$)"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    QString normalised = text;
    // Qt reads at most milliseconds; keep three digits of a longer fraction.
    const qsizetype dot = normalised.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        qsizetype end = dot + 1;
        while (end < normalised.size() && normalised.at(end).isDigit())
            ++end;
        const qsizetype digits = end - dot - 1;
        if (digits > 3)
            normalised.remove(dot + 4, digits - 3);
    }
    const QDateTime dt = QDateTime::fromString(normalised, Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::nullopt;
    return dt.toUTC();
}

namespace {

// A time format without its seconds and fractions: each such field goes with the separator
// before it (the one after it when it comes first). Quoted text stays as it is.
QString withoutSeconds(const QString &format)
{
    struct Piece
    {
        QString text;
        QChar field; // the format letter, or none for separators and quoted text
    };
    static const QString fieldLetters = QStringLiteral("hHmszaApPt");
    QList<Piece> pieces;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype end = i + 1;
        if (c == u'\'') {
            // Up to the closing quote; '' inside stands for a quote.
            while (end < format.size()) {
                if (format.at(end) == u'\'' && (end + 1 >= format.size() || format.at(end + 1) != u'\''))
                    break;
                end += format.at(end) == u'\'' ? 2 : 1;
            }
            end = std::min(end + 1, format.size());
            pieces.append({format.mid(i, end - i), QChar()});
        } else if (fieldLetters.contains(c)) {
            while (end < format.size() && format.at(end) == c)
                ++end;
            pieces.append({format.mid(i, end - i), c});
        } else {
            pieces.append({QString(c), QChar()});
        }
        i = end;
    }
    for (qsizetype i = 0; i < pieces.size();) {
        if (pieces.at(i).field != u's' && pieces.at(i).field != u'z') {
            ++i;
            continue;
        }
        qsizetype from = i;
        qsizetype to = i + 1;
        while (from > 0 && pieces.at(from - 1).field.isNull())
            --from;
        if (from == 0) {
            // Nothing before it to keep apart from: its separator is the one after it.
            from = i;
            while (to < pieces.size() && pieces.at(to).field.isNull())
                ++to;
        }
        pieces.remove(from, to - from);
        i = from;
    }
    QString out;
    for (const Piece &piece : std::as_const(pieces))
        out += piece.text;
    return out.trimmed();
}

} // namespace

QString shortTimeOfDay(const QTime &time, const QLocale &locale)
{
    return locale.toString(time, withoutSeconds(locale.timeFormat(QLocale::ShortFormat)));
}

QString clockTimeText(const QString &text, const QTimeZone &zone)
{
    const auto instant = parseHubTimestamp(text);
    if (!instant)
        return QStringLiteral("--:--:--");
    return instant->toTimeZone(zone).toString(QStringLiteral("HH:mm:ss"));
}

QString formatHubTimestamp(const QDateTime &instant)
{
    // A time read with an offset can fall outside the years 1 to 9999 once in UTC
    // ("0001-01-01T00:30:00+01:00"); written as is it would read "-0001-…" or "10000-…", which
    // nothing reads back. Such an instant is written as the nearest end of the range.
    static const QDateTime first(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
    static const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
    const QDateTime utc = std::clamp(instant.toUTC(), first, last);
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

QString caseFoldedText(const QString &text)
{
    const char16_t *source = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    // Most text (topics, JSON keys) is lower-case ASCII already: nothing to copy.
    qsizetype i = 0;
    while (i < size && source[i] < 0x80 && !(source[i] >= u'A' && source[i] <= u'Z'))
        ++i;
    if (i == size)
        return text;
    QString out = text;
    char16_t *folded = reinterpret_cast<char16_t *>(out.data());
    for (; i < size; ++i) {
        const char16_t c = source[i];
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                folded[i] = c + (u'a' - u'A');
        } else if (QChar::isLowSurrogate(c) && i > 0 && QChar::isHighSurrogate(source[i - 1])) {
            // As the comparison does: the pair's code point folds, its high half stays.
            folded[i] = QChar::lowSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(source[i - 1], c)));
        } else if (!QChar::isSurrogate(c)) {
            folded[i] = QChar::toCaseFolded(c);
        }
    }
    return out;
}
