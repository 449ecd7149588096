#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// A Pi this computer has signed in to.
struct KnownPi
{
    Q_GADGET
    Q_PROPERTY(QString host MEMBER host CONSTANT)
    Q_PROPERTY(QString user MEMBER user CONSTANT)
    Q_PROPERTY(QString hostname READ hostnameText CONSTANT)
    Q_PROPERTY(bool usesCorvelKey MEMBER usesCorvelKey CONSTANT)
    Q_PROPERTY(QDateTime lastSeen MEMBER lastSeen CONSTANT)

public:
    QString host;                    // as the caller gave it; the record's identity in the list
    QString user;                    // the account used
    std::optional<QString> hostname; // the machine's own host name, when known
    bool usesCorvelKey = false;      // the app's public key was authorised on that account
    QDateTime lastSeen;              // the sign-in that produced the record (UTC)

    QString hostnameText() const { return hostname.value_or(QString()); }
    friend bool operator==(const KnownPi &, const KnownPi &) = default;
};

// The Pis this computer has signed in to, in "known-pis.json" in the data folder,
// newest sign-in first, one entry per host (compared case-sensitively).
//
// The file is a compact JSON array of objects with the keys "host", "user",
// "hostname" (optional, may be null), "usesCorvelKey" and "lastSeen" (seconds,
// with fraction, since 2001-01-01 00:00:00 UTC). A file that cannot be read or
// decoded as a whole counts as an empty list. Reading also removes the temporary
// files that saves cut short by a kill left beside it (those older than a minute).
namespace KnownPis {

// Empty when there is no data folder.
QString filePath();

std::optional<QList<KnownPi>> decode(const QByteArray &json);
QByteArray encode(const QList<KnownPi> &pis);

QList<KnownPi> load();

// Records a sign-in now: the entry for `host` is replaced and moves to the front.
// Errors are ignored; a failed write leaves the old file.
void remember(const QString &host, const QString &user, const std::optional<QString> &hostname, bool usesCorvelKey);
// The same with the moment given (for tests and callers that already hold it).
void remember(const KnownPi &pi);

// The user of the first entry for `host`, if any.
std::optional<QString> user(const QString &host);

} // namespace KnownPis

Q_DECLARE_METATYPE(KnownPi)
