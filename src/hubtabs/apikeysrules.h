#pragma once

// The API keys card's rules, as pure functions over the hub's key records, the permission catalog
// and what the viewer may do. Times are read with parseHubTimestamp(); a time that does not parse
// counts as absent. Now, the locale and the time zone are handed in (apikeyrules::Moment), so the
// tables of tst_apikeysrules run at a fixed moment in en_US and UTC.

#include "records/apikeys.h"
#include "records/people.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace apikeyrules {

struct Moment
{
    QDateTime now;
    QLocale locale;
    QTimeZone zone = QTimeZone::utc();
};

// The viewer's keys first; then by member name (absent reads as empty), then by key name, both in
// plain code-point order after canonical composition; ties keep the hub's order.
QList<HubApiKey> sortKeys(QList<HubApiKey> keys);

enum class BadgeTone { Positive, Warning, Critical, Neutral }; // the order of StatusBadgeTone
struct Badge
{
    QString text;
    BadgeTone tone = BadgeTone::Neutral;
    friend bool operator==(const Badge &, const Badge &) = default;
};
std::optional<Badge> badge(const HubApiKey &key);

QString accessLine(const HubApiKey &key, const QList<HubPermission> &catalog);
QString datesLine(const HubApiKey &key, const Moment &moment);
std::optional<QString> suspendedNote(const HubApiKey &key, const QList<HubPermission> &catalog);
QString refusalReason(const HubApiKeyRefusal &refusal, const QList<HubPermission> &catalog);
std::optional<QString> lastRefusalLine(const HubApiKey &key, const QList<HubPermission> &catalog, const Moment &moment);

// What the viewer may do with keys.
struct Viewer
{
    bool canCreate = false;
    bool canRevokeOthers = false;
    bool isOwner = false;
    QSet<QString> ownerMemberIDs;
};
struct RowActions
{
    bool renew = false;
    bool revoke = false;
    friend bool operator==(const RowActions &, const RowActions &) = default;
};
RowActions rowActions(const HubApiKey &key, const Viewer &viewer);

QString revokeTitle(const HubApiKey &key);
QString revokeMessage(const HubApiKey &key);

// `at` relative to `now` in words: "now", "yesterday", "last week", "in 3 hours", "5 minutes ago".
QString relativeTimeText(const QDateTime &at, const QDateTime &now);
// The date alone, abbreviated in the locale's order ("Dec 16, 2026" in en_US), in `zone`.
QString abbreviatedDate(const QDateTime &at, const QLocale &locale, const QTimeZone &zone);

// The clipboard text of a new key: "VANTORY_HUB_URL=<base>\n" when the address is known, then
// "VANTORY_API_KEY=<secret>\n".
QString envText(const QString &hubURL, const QString &secret);

// ---- the new key form

// How long a new key lasts, in the form's order.
enum class Expiry { Day, Month, Year, Never };
// The days the hub is asked for: 1, 30 or 365; none for a key that never expires.
std::optional<qint64> daysOf(Expiry expiry);

// What the key may do, under the access picker.
QString accessFootnote(bool control);

// An extra permission the form offers is held back while it needs Read & control and the key
// reads only: "automation.manage" (a rule works devices by itself).
bool isHeldBack(const QString &permission, bool control);
// The line under a held-back permission, in place of the catalog's summary.
QString heldBackSummary();
// The permissions the key asks for: those chosen, in the order offered, without the held-back ones.
QStringList chosenPermissions(const QList<HubPermission> &offered, const QSet<QString> &chosen, bool control);
// The label of the extras' disclosure: "More permissions", with " · N on" once some are chosen.
QString extrasLabel(qsizetype chosen);

} // namespace apikeyrules
