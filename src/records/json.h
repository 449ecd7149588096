#pragma once

// Strict JSON coding for hub records.
//
// Every record decodes by one rule: a required field that is absent, null or of the wrong JSON
// type fails the record (and every record around it); an optional field may be absent or null,
// which reads as absent, but fails when present with the wrong type; keys a record does not name
// are ignored. Encoding leaves absent optionals out and keeps keys in the order the record writes
// them.
//
// A record opts in with two members:
//
//     static Foo decodeJson(json::Reader &r);   // r.required("key", out.field); r.optional(...)
//     void encodeJson(json::Writer &w) const;   // w.put("key", field); ...
//
// and then json::decode<Foo>(bytes), json::encode(foo) and json::hashOf(foo) work for it, and so
// do lists, maps and optionals of it.
//
// JSON values are held as QCborValue, which keeps integers apart from doubles (QJsonValue does
// not) and keeps map keys in insertion order (QJsonObject sorts them).

#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <concepts>
#include <exception>
#include <limits>
#include <optional>
#include <type_traits>

namespace json {

// The decode of a record failed. `path` names where ("HubInfo.radio.mode"), `problem` what.
class DecodeError : public std::exception
{
public:
    DecodeError(QString path, QString problem);
    QString path() const { return m_path; }
    QString problem() const { return m_problem; }
    // One plain sentence for the screen.
    QString sentence() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_path;
    QString m_problem;
    QByteArray m_what;
};

// A value could not be written as JSON (a double that is not finite).
class EncodeError : public std::exception
{
public:
    explicit EncodeError(QString problem);
    QString sentence() const { return m_problem; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_problem;
    QByteArray m_what;
};

// Parses JSON text whose top level may be any value, `null` included. Throws DecodeError for
// text that is not exactly one JSON value.
QCborValue parse(const QByteArray &text);

// The JSON type name of a value, for messages ("string", "integer", "object", ...).
QString typeName(const QCborValue &v);

struct WriteOptions
{
    int indent = 0;                // 0: compact; otherwise spaces per level, one key per line
    bool sortKeys = false;         // sort object keys by their UTF-16 code units
    bool spaceBeforeColon = false; // pretty form `"key" : value`
};

// Writes a value as JSON text. Object keys keep their insertion order unless sorted.
// Throws EncodeError for a non-finite double.
QByteArray write(const QCborValue &value, const WriteOptions &options = {});
// Appends a string as `write` writes it (quotes and escapes included), for writers that put a
// record's JSON text together directly.
void appendString(QByteArray &out, const QString &text);

class Reader;
class Writer;

template <typename T>
concept Record = requires(Reader &r, Writer &w, const T &t) {
    { T::decodeJson(r) } -> std::same_as<T>;
    t.encodeJson(w);
};

// Codec<T> turns one JSON value into a T and back. Specialised below for the scalar types,
// lists, maps and records.
template <typename T, typename Enable = void>
struct Codec;

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

[[noreturn]] void throwWrongType(const QString &path, const QString &expected, const QCborValue &got);

template <>
struct Codec<QString>
{
    static QString decode(const QCborValue &v, const QString &path)
    {
        if (!v.isString())
            throwWrongType(path, QStringLiteral("string"), v);
        return v.toString();
    }
    static QCborValue encode(const QString &s) { return QCborValue(s); }
};

template <>
struct Codec<bool>
{
    static bool decode(const QCborValue &v, const QString &path)
    {
        if (!v.isBool())
            throwWrongType(path, QStringLiteral("boolean"), v);
        return v.toBool();
    }
    static QCborValue encode(bool b) { return QCborValue(b); }
};

// Integers: a JSON integer within the target's range. A number with a fraction, or one outside
// the range, is not an integer.
template <typename T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
{
    static T decode(const QCborValue &v, const QString &path)
    {
        if (!v.isInteger())
            throwWrongType(path, QStringLiteral("integer"), v);
        const qint64 n = v.toInteger();
        if (n < qint64(std::numeric_limits<T>::min()) || (n > 0 && quint64(n) > quint64(std::numeric_limits<T>::max())))
            throw DecodeError(path, QStringLiteral("the number %1 is out of range").arg(n));
        return T(n);
    }
    static QCborValue encode(T n) { return QCborValue(qint64(n)); }
};

// Doubles: any JSON number; integers read as the same value in double precision.
template <>
struct Codec<double>
{
    static double decode(const QCborValue &v, const QString &path)
    {
        if (v.isDouble())
            return v.toDouble();
        if (v.isInteger())
            return double(v.toInteger());
        throwWrongType(path, QStringLiteral("number"), v);
    }
    static QCborValue encode(double d) { return QCborValue(d); }
};

// A raw JSON value, carried as it came (any type but null counts as present).
template <>
struct Codec<QCborValue>
{
    static QCborValue decode(const QCborValue &v, const QString &) { return v; }
    static QCborValue encode(const QCborValue &v) { return v; }
};

// A raw JSON object.
template <>
struct Codec<QCborMap>
{
    static QCborMap decode(const QCborValue &v, const QString &path)
    {
        if (!v.isMap())
            throwWrongType(path, QStringLiteral("object"), v);
        return v.toMap();
    }
    static QCborValue encode(const QCborMap &m) { return QCborValue(m); }
};

template <typename T>
struct Codec<QList<T>>
{
    static QList<T> decode(const QCborValue &v, const QString &path)
    {
        if (!v.isArray())
            throwWrongType(path, QStringLiteral("array"), v);
        const QCborArray a = v.toArray();
        QList<T> out;
        out.reserve(a.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            const QString itemPath = path + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
            const QCborValue item = a.at(i);
            if (item.isNull() || item.isUndefined())
                throw DecodeError(itemPath, QStringLiteral("is null"));
            out.append(Codec<T>::decode(item, itemPath));
        }
        return out;
    }
    static QCborValue encode(const QList<T> &list)
    {
        QCborArray a;
        for (const T &item : list)
            a.append(Codec<T>::encode(item));
        return QCborValue(a);
    }
};

// A JSON object read as a map from its keys to values of one type. Keys keep their sorted order.
template <typename T>
struct Codec<QMap<QString, T>>
{
    static QMap<QString, T> decode(const QCborValue &v, const QString &path)
    {
        if (!v.isMap())
            throwWrongType(path, QStringLiteral("object"), v);
        QMap<QString, T> out;
        const QCborMap m = v.toMap();
        for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
            const QString key = it.key().toString();
            const QString itemPath = path + QLatin1Char('.') + key;
            if (it.value().isNull() || it.value().isUndefined())
                throw DecodeError(itemPath, QStringLiteral("is null"));
            out.insert(key, Codec<T>::decode(it.value(), itemPath));
        }
        return out;
    }
    static QCborValue encode(const QMap<QString, T> &map)
    {
        QCborMap m;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            m.insert(it.key(), Codec<T>::encode(it.value()));
        return QCborValue(m);
    }
};

// Reads the fields of one JSON object for a record's decodeJson().
class Reader
{
public:
    Reader(const QCborMap &map, QString path) : m_map(map), m_path(std::move(path)) { }

    const QCborMap &map() const { return m_map; }
    QString path() const { return m_path; }
    QString pathOf(QLatin1StringView key) const { return m_path + QLatin1Char('.') + key; }

    // Present and not null.
    bool has(QLatin1StringView key) const
    {
        const QCborValue v = m_map.value(key);
        return !v.isUndefined() && !v.isNull();
    }
    // Present at all (null counts as present).
    bool contains(QLatin1StringView key) const { return m_map.contains(key); }
    QCborValue raw(QLatin1StringView key) const { return m_map.value(key); }

    template <typename T>
    void required(QLatin1StringView key, T &out) const
    {
        out = required<T>(key);
    }
    template <typename T>
    T required(QLatin1StringView key) const
    {
        const QCborValue v = m_map.value(key);
        if (v.isUndefined())
            throw DecodeError(pathOf(key), QStringLiteral("is missing"));
        if (v.isNull())
            throw DecodeError(pathOf(key), QStringLiteral("is null"));
        return decodeAt<T>(v, key);
    }

    template <typename T>
    void optional(QLatin1StringView key, std::optional<T> &out) const
    {
        out = optional<T>(key);
    }
    template <typename T>
    std::optional<T> optional(QLatin1StringView key) const
    {
        const QCborValue v = m_map.value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return decodeAt<T>(v, key);
    }

    // Forgiving read: absent when missing, null or of the wrong type; never throws.
    template <typename T>
    std::optional<T> lenient(QLatin1StringView key) const
    {
        const QCborValue v = m_map.value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        try {
            return Codec<T>::decode(v, QString());
        } catch (const DecodeError &) {
            return std::nullopt;
        }
    }

private:
    // Decodes a member without building its path: only a failure pays for the path, by decoding
    // again with it, so that the error names the place exactly. Streams decode thousands of
    // records a second, and the paths were most of the cost of a small one.
    template <typename T>
    T decodeAt(const QCborValue &v, QLatin1StringView key) const
    {
        try {
            return Codec<T>::decode(v, QString());
        } catch (const DecodeError &) {
            return Codec<T>::decode(v, pathOf(key));
        }
    }

    QCborMap m_map;
    QString m_path;
};

// Writes the fields of one JSON object, in call order, for a record's encodeJson().
class Writer
{
public:
    template <typename T>
    void put(QLatin1StringView key, const T &value)
    {
        if constexpr (IsOptional<T>::value) {
            if (value.has_value())
                put(key, *value);
        } else {
            m_map.insert(QString(key), Codec<T>::encode(value));
        }
    }
    // A field with three states: left out, JSON null, or a value.
    template <typename T>
    void putPatch(QLatin1StringView key, const std::optional<std::optional<T>> &value)
    {
        if (!value.has_value())
            return;
        if (!value->has_value())
            m_map.insert(QString(key), QCborValue(nullptr));
        else
            m_map.insert(QString(key), Codec<T>::encode(**value));
    }
    void putNull(QLatin1StringView key) { m_map.insert(QString(key), QCborValue(nullptr)); }
    void putRaw(QLatin1StringView key, const QCborValue &value) { m_map.insert(QString(key), value); }

    const QCborMap &map() const { return m_map; }

private:
    QCborMap m_map;
};

template <typename T>
struct Codec<T, std::enable_if_t<Record<T>>>
{
    static T decode(const QCborValue &v, const QString &path)
    {
        if (!v.isMap())
            throwWrongType(path, QStringLiteral("object"), v);
        Reader r(v.toMap(), path);
        return T::decodeJson(r);
    }
    static QCborValue encode(const T &t)
    {
        Writer w;
        t.encodeJson(w);
        return QCborValue(w.map());
    }
};

// The name used at the root of error paths; a record may define `static constexpr auto
// jsonName = "HubInfo";` to name itself.
template <typename T>
QString rootName()
{
    if constexpr (requires { T::jsonName; })
        return QString::fromLatin1(T::jsonName);
    else
        return QStringLiteral("answer");
}

// Decodes JSON text as a T. Throws DecodeError.
template <typename T>
T decode(const QByteArray &text)
{
    const QCborValue v = parse(text);
    if (v.isNull())
        throw DecodeError(rootName<T>(), QStringLiteral("is null"));
    return Codec<T>::decode(v, rootName<T>());
}

// Decodes JSON text as an optional T: a body of JSON null gives absent.
template <typename T>
std::optional<T> decodeOptional(const QByteArray &text)
{
    const QCborValue v = parse(text);
    if (v.isNull())
        return std::nullopt;
    return Codec<T>::decode(v, rootName<T>());
}

template <typename T>
T fromValue(const QCborValue &v, const QString &path = rootName<T>())
{
    if (v.isNull() || v.isUndefined())
        throw DecodeError(path, QStringLiteral("is null"));
    return Codec<T>::decode(v, path);
}

template <typename T>
QCborValue toValue(const T &t)
{
    return Codec<T>::encode(t);
}

// Compact JSON text of a value, keys in the order the record writes them.
template <typename T>
QByteArray encode(const T &t, const WriteOptions &options = {})
{
    return write(Codec<T>::encode(t), options);
}

// A hash over every stored field: the hash of the record's own compact encoding, which is
// equal exactly for equal records.
template <typename T>
size_t hashOf(const T &t, size_t seed = 0)
{
    return qHash(encode(t), seed);
}

} // namespace json

// Gives a record qHash() through its encoding.
#define CORVEL_JSON_HASH(Type) \
    inline size_t qHash(const Type &value, size_t seed = 0) { return json::hashOf(value, seed); }
