/*
 * Turns JSON text into a QCborValue tree and such a tree back into text, and builds the exceptions
 * both directions raise. parse() is the way in for text; write() starts writeValue() at level 0,
 * which recurses through objects and arrays and hands strings and numbers to writeString() and
 * writeNumber(). The writing helpers all append to one shared buffer, so the order of calls is the
 * order of the output.
 */
#include "records/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

namespace json {

// m_what is built from the members, because the parameters have already been moved from. This
// relies on m_path and m_problem being declared before m_what. A path "KnownHub.port" with "is
// missing" gives "KnownHub.port is missing".
DecodeError::DecodeError(QString path, QString problem)
    : m_path(std::move(path)), m_problem(std::move(problem)),
      m_what((m_path + QLatin1Char(' ') + m_problem).toUtf8())
{
}

QString DecodeError::sentence() const
{
    // Both texts go into one arg() call, so a "%2" inside the path, which can hold keys from the
    // JSON, is not taken for a placeholder.
    return QStringLiteral("The hub's answer could not be read: %1 %2.").arg(m_path, m_problem);
}

EncodeError::EncodeError(QString problem) : m_problem(std::move(problem)), m_what(m_problem.toUtf8()) { }

QString typeName(const QCborValue &v)
{
    // A map lookup for an absent key gives undefined, which is why this reads as "missing" and
    // stays apart from an explicit null.
    if (v.isUndefined())
        return QStringLiteral("missing");
    if (v.isNull())
        return QStringLiteral("null");
    if (v.isBool())
        return QStringLiteral("boolean");
    if (v.isInteger())
        return QStringLiteral("integer");
    if (v.isDouble())
        return QStringLiteral("number");
    if (v.isString())
        return QStringLiteral("string");
    if (v.isArray())
        return QStringLiteral("array");
    if (v.isMap())
        return QStringLiteral("object");
    return QStringLiteral("value");
}

namespace {
QString withArticle(const QString &word)
{
    static const QString vowels = QStringLiteral("aeiou");
    // Looks at the first letter only: "integer" becomes "an integer", "string" becomes "a string".
    return (vowels.contains(word.left(1)) ? QStringLiteral("an ") : QStringLiteral("a ")) + word;
}
} // namespace

void throwWrongType(const QString &path, const QString &expected, const QCborValue &got)
{
    // Expecting "string" and getting 5 reads "should be a string but is an integer".
    throw DecodeError(path, QStringLiteral("should be %1 but is %2").arg(withArticle(expected), withArticle(typeName(got))));
}

QCborValue parse(const QByteArray &text)
{
    // QJsonDocument only takes an object or an array at the top level. Wrapping the text in an
    // array lets any single value through; the size check refuses "1, 2" and "1],[2".
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw DecodeError(QStringLiteral("answer"), QStringLiteral("is not valid JSON"));
    const QJsonArray array = doc.array();
    // Blank text wraps to an array with no elements, so it parses without error and is told apart
    // here.
    if (array.size() != 1)
        throw DecodeError(QStringLiteral("answer"), array.isEmpty() ? QStringLiteral("is empty")
                                                                    : QStringLiteral("is not valid JSON"));
    return QCborValue::fromJsonValue(array.at(0));
}

namespace {

char *writeEscape(char *p, char16_t unit)
{
    static constexpr char hex[] = "0123456789abcdef";
    *p++ = '\\';
    *p++ = 'u';
    *p++ = hex[(unit >> 12) & 0xf];
    *p++ = hex[(unit >> 8) & 0xf];
    *p++ = hex[(unit >> 4) & 0xf];
    *p++ = hex[unit & 0xf];
    return p;
}

// Writes the string's UTF-16 units as UTF-8. A surrogate without its partner (which the reader
// accepts as "\ud800") is written as the same escape, never as a replacement: a payload passed
// through the writer reads back unchanged. Writes straight into the buffer, sized for the worst
// case (six bytes per unit), then trims it: the journal writes every frame of a stream this way.
void writeString(QByteArray &out, const QString &s)
{
    const char16_t *units = reinterpret_cast<const char16_t *>(s.utf16());
    const qsizetype n = s.size();
    const qsizetype start = out.size();
    // Three units need at most 6 * 3 + 2 = 20 bytes, the 2 being the quotes. The resize has to
    // come before data() is taken, since it may move the buffer.
    out.resize(start + 6 * n + 2);
    char *p = out.data() + start;
    *p++ = '"';
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = units[i];
        if (u < 0x80) {
            switch (u) {
            case '"': *p++ = '\\'; *p++ = '"'; break;
            case '\\': *p++ = '\\'; *p++ = '\\'; break;
            case '\n': *p++ = '\\'; *p++ = 'n'; break;
            case '\r': *p++ = '\\'; *p++ = 'r'; break;
            case '\t': *p++ = '\\'; *p++ = 't'; break;
            case '\b': *p++ = '\\'; *p++ = 'b'; break;
            case '\f': *p++ = '\\'; *p++ = 'f'; break;
            default:
                // JSON forbids raw control characters, so those without a short form get the long
                // escape. Other ASCII goes out as it is.
                if (u < 0x20)
                    p = writeEscape(p, u);
                else
                    *p++ = char(u);
            }
        } else if (u < 0x800) {
            *p++ = char(0xc0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
            // The increment consumes the low half, which would otherwise be met again as a lone
            // surrogate. The pair d83d de00 is code point 1f600 and becomes the bytes f0 9f 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, units[++i]);
            *p++ = char(0xf0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3f));
            *p++ = char(0x80 | ((c >> 6) & 0x3f));
            *p++ = char(0x80 | (c & 0x3f));
        } else if (QChar::isSurrogate(u)) {
            p = writeEscape(p, u);
        } else {
            *p++ = char(0xe0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3f));
            *p++ = char(0x80 | (u & 0x3f));
        }
    }
    *p++ = '"';
    // p is measured from the start of the whole buffer, so text that was there before this string
    // is kept.
    out.resize(p - out.constData());
}

void writeNumber(QByteArray &out, double d)
{
    if (!std::isfinite(d))
        throw EncodeError(QStringLiteral("A number that is not finite cannot be written as JSON."));
    // 3.0 is written "3.0", not "3". From 1e15 on, whole values take the shortest form below.
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        // Whole doubles keep a visible fraction so that they read back as doubles.
        out.append(QByteArray::number(d, 'f', 1));
        return;
    }
    // The fewest digits that still read back as the same double, so 0.1 stays "0.1".
    out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
}

void newline(QByteArray &out, const WriteOptions &o, int level)
{
    if (o.indent <= 0)
        return;
    out.append('\n');
    // With an indent of 2, level 3 gives six spaces.
    out.append(QByteArray(o.indent * level, ' '));
}

// level is the depth of the value itself: children are indented one deeper, and the closing
// bracket returns to level. The first line is never indented here, as the caller has already
// placed the cursor.
void writeValue(QByteArray &out, const QCborValue &v, const WriteOptions &o, int level)
{
    if (v.isMap()) {
        const QCborMap m = v.toMap();
        QList<QString> keys;
        keys.reserve(m.size());
        // Keys must be strings, since both the written name and the lookup of the value go through
        // the key's text. Sorting works on this list and leaves the map's own order alone.
        for (auto it = m.constBegin(); it != m.constEnd(); ++it)
            keys.append(it.key().toString());
        if (o.sortKeys)
            std::sort(keys.begin(), keys.end());
        if (keys.isEmpty()) {
            out.append("{}");
            return;
        }
        out.append('{');
        bool first = true;
        for (const QString &k : keys) {
            if (!first)
                out.append(',');
            first = false;
            newline(out, o, level + 1);
            writeString(out, k);
            // spaceBeforeColon has an effect only when indenting; compact output has no spaces
            // around the colon.
            out.append(o.indent > 0 ? (o.spaceBeforeColon ? " : " : ": ") : ":");
            writeValue(out, m.value(k), o, level + 1);
        }
        newline(out, o, level);
        out.append('}');
    } else if (v.isArray()) {
        const QCborArray a = v.toArray();
        if (a.isEmpty()) {
            out.append("[]");
            return;
        }
        out.append('[');
        bool first = true;
        for (const QCborValue &item : a) {
            if (!first)
                out.append(',');
            first = false;
            newline(out, o, level + 1);
            writeValue(out, item, o, level + 1);
        }
        newline(out, o, level);
        out.append(']');
    } else if (v.isString()) {
        writeString(out, v.toString());
    } else if (v.isInteger()) {
        // Integers are written without a fraction, so integer 5 gives "5" where the double gives
        // "5.0".
        out.append(QByteArray::number(v.toInteger()));
    } else if (v.isDouble()) {
        writeNumber(out, v.toDouble());
    } else if (v.isBool()) {
        out.append(v.toBool() ? "true" : "false");
    } else {
        // Takes null, undefined and CBOR types that JSON lacks, such as byte strings.
        out.append("null");
    }
}

} // namespace

void appendString(QByteArray &out, const QString &text)
{
    writeString(out, text);
}

QByteArray write(const QCborValue &value, const WriteOptions &options)
{
    // The buffer is local, so an EncodeError from deep inside the tree discards the partial text.
    QByteArray out;
    writeValue(out, value, options, 0);
    return out;
}

} // namespace json
