/*
 * Keeps the record of one launched install on disk between runs of the app. save() sends the
 * record through encode() to an atomic write; load() sends the file's bytes through decode() and
 * only then applies the age limit, so decode() by itself accepts a record of any age. Where
 * filePath() is empty, saving and clearing do nothing and loading finds no record.
 */
#include "install/pendingpiinstall.h"

#include "platform/appdata.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// An optional text key: absent and null read as none, another type spoils the record.
bool readOptionalText(const QJsonObject &object, QLatin1String key, std::optional<QString> &out)
{
    // value() gives Undefined for a missing key, so absent and null share one path. Both leave
    // `out` untouched, so the caller has to pass in an empty optional.
    const QJsonValue value = object.value(key);
    if (value.isString())
        out = value.toString();
    else if (!value.isNull() && !value.isUndefined())
        return false;
    return true;
}

size_t hashOptional(const std::optional<QString> &value, size_t seed)
{
    // An absent value hashes apart from every present one, the empty text included.
    return value ? qHashMulti(seed, true, *value) : qHash(false, seed);
}

} // namespace

std::optional<QString> PendingPiInstall::localHostName() const
{
    // "kitchen" gives "kitchen.local"; "kitchen.lan" already has a dot and gives none, as does an
    // empty name.
    if (!hostName || hostName->isEmpty() || hostName->contains(QLatin1Char('.')))
        return std::nullopt;
    return *hostName + QStringLiteral(".local");
}

QString PendingPiInstall::filePath()
{
    const QString dir = corvelDataDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/pending-pi-install.json");
}

std::optional<PendingPiInstall> PendingPiInstall::decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue host = object.value(QLatin1String("host"));
    const QJsonValue user = object.value(QLatin1String("user"));
    const QJsonValue installID = object.value(QLatin1String("installID"));
    const QJsonValue startedAt = object.value(QLatin1String("startedAt"));
    if (!host.isString() || !user.isString() || !installID.isString() || !startedAt.isDouble())
        return std::nullopt;
    PendingPiInstall record;
    if (!readOptionalText(object, QLatin1String("hostName"), record.hostName)
        || !readOptionalText(object, QLatin1String("board"), record.board))
        return std::nullopt;
    record.host = host.toString();
    record.user = user.toString();
    record.installID = installID.toString();
    // A date outside the years 1 to 9999 spoils the record like any other bad value; read as
    // no moment, it would count as fresh for ever.
    record.startedAt = fromReferenceSeconds(startedAt.toDouble());
    if (!record.startedAt.isValid())
        return std::nullopt;
    return record;
}

QByteArray PendingPiInstall::encode() const
{
    QJsonObject object{
        {QStringLiteral("host"), host},
        {QStringLiteral("user"), user},
        {QStringLiteral("installID"), installID},
        {QStringLiteral("startedAt"), toReferenceSeconds(startedAt)},
    };
    if (hostName)
        object.insert(QStringLiteral("hostName"), *hostName);
    if (board)
        object.insert(QStringLiteral("board"), *board);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void PendingPiInstall::save() const
{
    const QString path = filePath();
    if (!path.isEmpty())
        writeFileAtomically(path, encode());
}

std::optional<PendingPiInstall> PendingPiInstall::load(const QDateTime &now)
{
    const QString path = filePath();
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<PendingPiInstall> record = decode(file.readAll());
    // The limit is 604,800,000 ms, and a record of exactly that age is already too old. A start
    // after `now` gives a negative age and passes.
    if (record && record->startedAt.msecsTo(now) >= kFreshSeconds * 1000)
        return std::nullopt;
    return record;
}

std::optional<PendingPiInstall> PendingPiInstall::load()
{
    return load(QDateTime::currentDateTimeUtc());
}

void PendingPiInstall::clear()
{
    const QString path = filePath();
    if (!path.isEmpty())
        QFile::remove(path);
}

size_t qHash(const PendingPiInstall &record, size_t seed)
{
    // Each result seeds the next step, so the same text normally hashes differently as host name
    // and as board. Equal records must hash equally, so nothing may be mixed in here that
    // operator== does not compare.
    seed = qHashMulti(seed, record.host, record.user, record.installID, record.startedAt);
    seed = hashOptional(record.hostName, seed);
    return hashOptional(record.board, seed);
}
