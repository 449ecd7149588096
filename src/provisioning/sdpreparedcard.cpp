/*
 * Keeps the record of the last prepared card in one JSON file and gives it back while it is still
 * fresh. savePending() encodes and replaces the file, loadPending() decodes it and then applies
 * the age limit, and clearPending() removes it. All three get the location from pendingPath() and
 * do nothing when that is empty. encodeJson() and decodeJson() must stay in step, key by key, or
 * saved records stop loading.
 */
#include "provisioning/sdpreparedcard.h"

#include "platform/appdata.h"

#include <QFile>


namespace {

// A prepared card is offered for seven days after its preparation.
constexpr qint64 kPendingLifetimeMSecs = 7LL * 24 * 60 * 60 * 1000;

} // namespace

std::optional<QString> SDPreparedCard::mdnsHost() const
{
    if (!hostName || hostName->isEmpty())
        return std::nullopt;
    return *hostName + QStringLiteral(".local");
}

bool SDPreparedCard::isPendingAt(const QDateTime &now) const
{
    if (!preparedAt.isValid())
        return false;
    // Exactly seven days (604,800,000 ms) is already too old. A preparedAt later than `now`, as
    // after the clock was set back, gives a negative difference and counts as pending.
    return preparedAt.msecsTo(now) < kPendingLifetimeMSecs;
}

QString SDPreparedCard::pendingPath()
{
    const QString dir = corvelDataDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/pending-first-boot.json");
}

void SDPreparedCard::savePending() const
{
    const QString path = pendingPath();
    if (path.isEmpty())
        return;
    try {
        // The record is encoded before the write begins, so one that can't be encoded leaves the
        // previously saved file in place.
        writeFileAtomically(path, json::encode(*this));
    } catch (const json::EncodeError &) {
    }
}

void SDPreparedCard::clearPending()
{
    const QString path = pendingPath();
    if (!path.isEmpty())
        QFile::remove(path);
}

std::optional<SDPreparedCard> SDPreparedCard::loadPending(const QDateTime &now)
{
    const QString path = pendingPath();
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        SDPreparedCard card = json::decode<SDPreparedCard>(file.readAll());
        if (card.isPendingAt(now))
            return card;
    } catch (const json::DecodeError &) {
    }
    // An expired record and one that doesn't decode both end here, so a caller can't tell them
    // from a missing file.
    return std::nullopt;
}

SDPreparedCard SDPreparedCard::decodeJson(json::Reader &r)
{
    SDPreparedCard card;
    r.required(QLatin1StringView("wholeDiskBSDName"), card.wholeDiskBSDName);
    r.required(QLatin1StringView("volumeBSDName"), card.volumeBSDName);
    r.required(QLatin1StringView("volumeName"), card.volumeName);
    if (const auto text = r.optional<QString>(QLatin1StringView("volumeURL"))) {
        const QUrl url(*text, QUrl::StrictMode);
        // A present but unusable URL rejects the whole record instead of dropping the one field;
        // loadPending() then treats the record as absent.
        if (!url.isValid() || !url.isLocalFile())
            throw json::DecodeError(r.pathOf(QLatin1StringView("volumeURL")), QStringLiteral("is not a file URL"));
        card.volumeURL = url;
    }
    r.required(QLatin1StringView("narration"), card.narration);
    r.optional(QLatin1StringView("userName"), card.userName);
    r.optional(QLatin1StringView("hostName"), card.hostName);
    // The dates of every record file: no moment of the years 1 to 9999 is no date.
    card.preparedAt = fromReferenceSeconds(r.required<double>(QLatin1StringView("preparedAt")));
    // Without this check the record would decode with an invalid date, which isPendingAt() never
    // accepts.
    if (!card.preparedAt.isValid())
        throw json::DecodeError(r.pathOf(QLatin1StringView("preparedAt")), QStringLiteral("is not a date"));
    r.optional(QLatin1StringView("installID"), card.installID);
    r.optional(QLatin1StringView("volumeUUID"), card.volumeUUID);
    return card;
}

void SDPreparedCard::encodeJson(json::Writer &w) const
{
    w.put(QLatin1StringView("wholeDiskBSDName"), wholeDiskBSDName);
    w.put(QLatin1StringView("volumeBSDName"), volumeBSDName);
    w.put(QLatin1StringView("volumeName"), volumeName);
    // Percent-encoding keeps a mount path with spaces or other special characters readable for the
    // strict parse in decodeJson().
    if (volumeURL)
        w.put(QLatin1StringView("volumeURL"), volumeURL->toString(QUrl::FullyEncoded));
    w.put(QLatin1StringView("narration"), narration);
    w.put(QLatin1StringView("userName"), userName);
    w.put(QLatin1StringView("hostName"), hostName);
    w.put(QLatin1StringView("preparedAt"), toReferenceSeconds(preparedAt));
    w.put(QLatin1StringView("installID"), installID);
    w.put(QLatin1StringView("volumeUUID"), volumeUUID);
}
