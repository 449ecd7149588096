/*
 * Keeps the list of sign-ins as a JSON file that is read afresh on every call, with no copy held
 * in memory. remember() loads the list, puts the new record in front and writes the whole file
 * back, which is what keeps it newest first. load() and user() rely on decode(), which accepts the
 * file entirely or not at all.
 */
#include "install/knownpis.h"

#include "platform/appdata.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace KnownPis {

QString filePath()
{
    // The empty result is a signal that load() and remember() test before they touch the disk.
    const QString dir = corvelDataDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/known-pis.json");
}

std::optional<QList<KnownPi>> decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<KnownPi> pis;
    const QJsonArray array = document.array();
    for (const QJsonValue &element : array) {
        // One bad element rejects the whole list, so callers never get part of it.
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        const QJsonValue host = object.value(QLatin1String("host"));
        const QJsonValue user = object.value(QLatin1String("user"));
        const QJsonValue hostname = object.value(QLatin1String("hostname"));
        const QJsonValue usesKey = object.value(QLatin1String("usesCorvelKey"));
        const QJsonValue lastSeen = object.value(QLatin1String("lastSeen"));
        if (!host.isString() || !user.isString() || !usesKey.isBool() || !lastSeen.isDouble())
            return std::nullopt;
        // A missing, null or text host name is accepted; a number or another type is not.
        if (!(hostname.isString() || hostname.isNull() || hostname.isUndefined()))
            return std::nullopt;
        KnownPi pi;
        pi.host = host.toString();
        pi.user = user.toString();
        // Left unset for a missing or null name, so "not known" stays distinct from an empty name.
        if (hostname.isString())
            pi.hostname = hostname.toString();
        pi.usesCorvelKey = usesKey.toBool();
        // A date outside the years 1 to 9999 spoils the file like any other bad value.
        pi.lastSeen = fromReferenceSeconds(lastSeen.toDouble());
        if (!pi.lastSeen.isValid())
            return std::nullopt;
        pis.append(pi);
    }
    return pis;
}

QByteArray encode(const QList<KnownPi> &pis)
{
    QJsonArray array;
    for (const KnownPi &pi : pis) {
        QJsonObject object{
            {QStringLiteral("host"), pi.host},
            {QStringLiteral("user"), pi.user},
            {QStringLiteral("usesCorvelKey"), pi.usesCorvelKey},
            {QStringLiteral("lastSeen"), toReferenceSeconds(pi.lastSeen)},
        };
        // The key is left out when the name is not known, and decode() reads that back as unset.
        if (pi.hostname)
            object.insert(QStringLiteral("hostname"), *pi.hostname);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<KnownPi> load()
{
    const QString path = filePath();
    if (path.isEmpty())
        return {};
    // Temporary files of saves that a kill cut short would otherwise stay for good.
    removeAbandonedTemporaries(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(file.readAll()).value_or(QList<KnownPi>());
}

void remember(const KnownPi &pi)
{
    const QString path = filePath();
    if (path.isEmpty())
        return;
    QList<KnownPi> pis = load();
    // Removing the old entry before prepending keeps one record per host. The match is exact, so
    // "pi.local" and "Pi.local" are two hosts.
    pis.removeIf([&pi](const KnownPi &other) { return other.host == pi.host; });
    pis.prepend(pi);
    writeFileAtomically(path, encode(pis));
}

void remember(const QString &host, const QString &user, const std::optional<QString> &hostname, bool usesCorvelKey)
{
    remember(KnownPi{host, user, hostname, usesCorvelKey, QDateTime::currentDateTimeUtc()});
}

std::optional<QString> user(const QString &host)
{
    // The list is newest first, so the first match is the latest sign-in to that host.
    const QList<KnownPi> pis = load();
    for (const KnownPi &pi : pis) {
        if (pi.host == host)
            return pi.user;
    }
    return std::nullopt;
}

} // namespace KnownPis
