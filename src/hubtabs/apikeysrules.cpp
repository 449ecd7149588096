/*
 * Works out what the API keys card shows and offers: the order of the keys, each key's badge,
 * lines and actions, and the choices and clipboard text for a new key. Hub times arrive as
 * optional text and go through timeOf, so a missing time and an unreadable one take the same path;
 * relativeTimeText and abbreviatedDate then put them into words. Permission keys are turned into
 * titles through the catalog. The functions change nothing outside themselves, so the card has to
 * call them again when a key, the viewer or the moment changes.
 */
#include "hubtabs/apikeysrules.h"

#include "hubpage/hubapikeyrequests.h"
#include "records/text.h"

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace apikeyrules {

namespace {

QList<uint> codePoints(const QString &text)
{
    // Composition makes an é stored as one code point equal to an e followed by a combining
    // accent. UCS-4 gives true code-point order, whereas UTF-16 units would sort characters above
    // U+FFFF before those from U+E000 on.
    return text.normalized(QString::NormalizationForm_C).toUcs4();
}

std::optional<QDateTime> timeOf(const std::optional<QString> &text)
{
    return text ? parseHubTimestamp(*text) : std::nullopt;
}

QString titles(const QStringList &keys, const QList<HubPermission> &catalog)
{
    QStringList out;
    for (const QString &key : keys)
        out << apikeywording::permissionTitle(catalog, key);
    return out.join(u", "_s);
}

QString capitalised(const QString &text)
{
    // Lower-cases everything, then raises the first character after each space: "ON hold" becomes
    // "On Hold". An underscore does not start a word, so "on_hold" becomes "On_hold".
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar &c : out) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return out;
}

} // namespace

QList<HubApiKey> sortKeys(QList<HubApiKey> keys)
{
    std::stable_sort(keys.begin(), keys.end(), [](const HubApiKey &a, const HubApiKey &b) {
        // Returning a.mine() when the two differ answers true one way round and false the other,
        // which the sort needs for a consistent order.
        if (a.mine() != b.mine())
            return a.mine();
        const QList<uint> memberA = codePoints(a.memberName.value_or(QString()));
        const QList<uint> memberB = codePoints(b.memberName.value_or(QString()));
        if (memberA != memberB)
            return memberA < memberB;
        return codePoints(a.name) < codePoints(b.name);
    });
    return keys;
}

std::optional<Badge> badge(const HubApiKey &key)
{
    if (!key.state)
        return std::nullopt;
    const QString &state = *key.state;
    // An absent connection count is taken as 0, so the key reads as Active, not Connected.
    if (state == u"active"_s)
        return key.connections.value_or(0) >= 1 ? Badge{u"Connected"_s, BadgeTone::Positive} : Badge{u"Active"_s, BadgeTone::Neutral};
    if (state == u"suspended"_s)
        return Badge{u"Paused"_s, BadgeTone::Warning};
    if (state == u"expired"_s)
        return Badge{u"Expired"_s, BadgeTone::Warning};
    // A state not listed above still gets a badge, worded from the hub's own text.
    return Badge{capitalised(state), BadgeTone::Neutral};
}

QString accessLine(const HubApiKey &key, const QList<HubPermission> &catalog)
{
    QString line = key.controls() ? u"Read & control"_s : u"Read only"_s;
    const QStringList permissions = key.grantedPermissions();
    if (!permissions.isEmpty())
        line += u" + "_s + titles(permissions, catalog);
    // The name goes in last because it stands before the whole line, permissions included. Without
    // a member name, another member's key reads like the viewer's own.
    if (!key.mine() && key.memberName)
        line = *key.memberName + u"’s · "_s + line;
    return line;
}

QString datesLine(const HubApiKey &key, const Moment &moment)
{
    QStringList parts;
    // A last use that does not parse also reads as "Never used", and its origin is then left out.
    if (const std::optional<QDateTime> used = timeOf(key.lastUsedAt)) {
        QString part = u"Last used "_s + relativeTimeText(*used, moment.now);
        if (key.lastUsedFrom)
            part += u" from "_s + *key.lastUsedFrom;
        parts << part;
    } else {
        parts << u"Never used"_s;
    }
    // One open stream is not mentioned here, since the badge of an active key already says
    // Connected. The test also guarantees that the count is present before it is dereferenced.
    if (key.connections.value_or(0) >= 2)
        parts << QString::number(*key.connections) + u" open streams"_s;
    // The hub's state picks the verb, not the date: a date already past still reads "Expires"
    // until the state is "expired".
    if (const std::optional<QDateTime> expires = timeOf(key.expiresAt))
        parts << (key.state == u"expired"_s ? u"Expired "_s : u"Expires "_s) + abbreviatedDate(*expires, moment.locale, moment.zone);
    else
        parts << u"Never expires"_s;
    return parts.join(u" · "_s);
}

std::optional<QString> suspendedNote(const HubApiKey &key, const QList<HubPermission> &catalog)
{
    const QString subject = key.mine()       ? u"Your role"_s
                            : key.memberName ? *key.memberName + u"’s role"_s
                                             : u"Their role"_s;
    if (key.state == u"suspended"_s)
        return subject + u" no longer allows API keys, so this one is paused. It works again as soon as that role does — in Roles & permissions, on this tab."_s;
    // An active key still works, so its note names just the permissions it has lost. It needs both
    // permission lists to be present; other states get no note.
    if (key.state == u"active"_s && key.permissions && key.effective) {
        const QStringList held = key.heldBackPermissions();
        if (held.isEmpty())
            return std::nullopt;
        return subject + u" no longer allows "_s + titles(held, catalog) + u", so this key can't either."_s;
    }
    return std::nullopt;
}

QString refusalReason(const HubApiKeyRefusal &refusal, const QList<HubPermission> &catalog)
{
    // A named permission says more than a code, so it is used first and the code is then ignored.
    if (refusal.permission)
        return u"it needed “"_s + apikeywording::permissionTitle(catalog, *refusal.permission) + u"”"_s;
    const std::optional<QString> code = refusal.code();
    if (!code)
        return u"refused"_s;
    static const QHash<QString, QString> words{
        {u"key_expired"_s, u"it had expired"_s},
        {u"key_suspended"_s, u"its maker's role no longer allows keys"_s},
        {u"key_in_query"_s, u"it was sent in the address rather than the Authorization header"_s},
        {u"key_read_only"_s, u"it tried to work the home, and it only reads"_s},
        {u"key_not_allowed"_s, u"it asked for something no key may do"_s},
        {u"rate_limited"_s, u"it sent more than ten requests a second"_s},
        {u"too_many_connections"_s, u"it opened more than five event streams"_s},
    };
    // A code without an entry is shown as the hub sent it.
    return words.value(*code, *code);
}

std::optional<QString> lastRefusalLine(const HubApiKey &key, const QList<HubPermission> &catalog, const Moment &moment)
{
    if (!key.lastRefusal)
        return std::nullopt;
    const HubApiKeyRefusal &refusal = *key.lastRefusal;
    const std::optional<QDateTime> at = timeOf(refusal.at);
    // A refusal is hidden only when it is more than an hour old and the key was used after it.
    // Refused two hours ago and used one hour ago, it goes; refused 30 minutes ago, it stays
    // despite later use. Without a readable time it stays, shown without its age.
    if (at && at->secsTo(moment.now) > 3600) {
        const std::optional<QDateTime> used = timeOf(key.lastUsedAt);
        if (used && *used > *at)
            return std::nullopt; // the key has worked since
    }
    QString line = u"Last refused"_s;
    if (at)
        line += u" "_s + relativeTimeText(*at, moment.now);
    line += u": "_s + refusalReason(refusal, catalog);
    if (refusal.method && refusal.path)
        line += u" ("_s + *refusal.method + u" "_s + *refusal.path + u")"_s;
    return line;
}

RowActions rowActions(const HubApiKey &key, const Viewer &viewer)
{
    RowActions actions;
    actions.renew = key.mine() && key.state == u"expired"_s && viewer.canCreate;
    if (key.mine()) {
        // Viewers may revoke their own keys whatever their rights.
        actions.revoke = true;
    } else if (viewer.canRevokeOthers) {
        // Another member's key needs canRevokeOthers, and an owner's key also needs the viewer to
        // be an owner. A key without a member id does not count as an owner's.
        const bool ownersKey = key.memberId && viewer.ownerMemberIDs.contains(*key.memberId);
        actions.revoke = !ownersKey || viewer.isOwner;
    }
    return actions;
}

QString revokeTitle(const HubApiKey &key)
{
    return u"Revoke “"_s + key.name + u"”?"_s;
}

QString revokeMessage(const HubApiKey &key)
{
    const QString subject = key.mine() ? u"Whatever uses it"_s
                                       : u"Whatever "_s + key.memberName.value_or(u"they"_s) + u" gave it to"_s;
    return subject + u" stops on its next request, and any event stream it holds closes. This can't be undone — a new key is a new secret to hand over."_s;
}

QString relativeTimeText(const QDateTime &at, const QDateTime &now)
{
    const qint64 seconds = now.secsTo(at); // positive: in the future
    const qint64 span = std::llabs(seconds);
    const bool future = seconds > 0;
    struct Unit
    {
        qint64 seconds;
        const char16_t *name;
        const char16_t *previous;
        const char16_t *next;
    };
    static constexpr qint64 day = 86400;
    // The order must run from largest to smallest, as the first unit that fits is used and the
    // remainder dropped: 13 days reads as "last week", 364 days as "12 months ago". Days are spans
    // of 24 hours, not calendar days, so 20 hours ago is never "yesterday".
    static constexpr Unit units[] = {
        {365 * day, u"year", u"last year", u"next year"},
        {30 * day, u"month", u"last month", u"next month"},
        {7 * day, u"week", u"last week", u"next week"},
        {day, u"day", u"yesterday", u"tomorrow"},
        {3600, u"hour", nullptr, nullptr},
        {60, u"minute", nullptr, nullptr},
        {1, u"second", nullptr, nullptr},
    };
    if (span == 0)
        return u"now"_s;
    for (const Unit &unit : units) {
        if (span < unit.seconds)
            continue;
        const qint64 count = span / unit.seconds;
        // Hours and smaller units have no special word, so a count of one goes on to read "1 hour
        // ago".
        if (count == 1 && unit.previous)
            return QString::fromUtf16(future ? unit.next : unit.previous);
        const QString amount = QString::number(count) + u" "_s + QString::fromUtf16(unit.name) + (count == 1 ? u""_s : u"s"_s);
        return future ? u"in "_s + amount : amount + u" ago"_s;
    }
    return u"now"_s;
}

QString abbreviatedDate(const QDateTime &at, const QLocale &locale, const QTimeZone &zone)
{
    // The locale's long date without the weekday and with short month names.
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The forms with a comma or space must go before the bare "dddd", or their punctuation would
    // stay behind. "dddd, MMMM d, yyyy" ends as "MMM d, yyyy".
    for (const QString &weekday : {u"dddd, "_s, u"dddd "_s, u", dddd"_s, u"dddd"_s})
        format.remove(weekday);
    format.replace(u"MMMM"_s, u"MMM"_s);
    // The zone is applied before the date is taken, since 23:30 UTC is already the next day
    // further east.
    return locale.toString(at.toTimeZone(zone).date(), format.trimmed());
}

std::optional<qint64> daysOf(Expiry expiry)
{
    switch (expiry) {
    case Expiry::Day:
        return 1;
    case Expiry::Month:
        return 30;
    case Expiry::Never:
        return std::nullopt;
    case Expiry::Year:
        break;
    }
    // Year leaves the switch for this return, so a value outside the enumeration would also get
    // 365.
    return 365;
}

QString accessFootnote(bool control)
{
    return control ? u"Also works the home as you would: switches devices, locks and unlocks, presses scenes."_s
                   : u"Reads everything you can — devices, rooms, rules, history — and changes nothing."_s;
}

bool isHeldBack(const QString &permission, bool control)
{
    return permission == u"automation.manage"_s && !control;
}

QString heldBackSummary()
{
    return u"Needs Read & control: a rule works devices by itself."_s;
}

QStringList chosenPermissions(const QList<HubPermission> &offered, const QSet<QString> &chosen, bool control)
{
    QStringList keys;
    for (const HubPermission &permission : offered) {
        // The chosen set itself is left alone, so a choice held back for a read-only key counts
        // again once control is true. Chosen keys that are not offered are dropped.
        if (chosen.contains(permission.key) && !isHeldBack(permission.key, control))
            keys << permission.key;
    }
    return keys;
}

QString extrasLabel(qsizetype chosen)
{
    return chosen == 0 ? u"More permissions"_s : u"More permissions · "_s + QString::number(chosen) + u" on"_s;
}

QString envText(const QString &hubURL, const QString &secret)
{
    QString text;
    // An unknown address leaves out its whole line, not just the value.
    if (!hubURL.isEmpty())
        text += u"VANTORY_HUB_URL="_s + hubURL + u"\n"_s;
    text += u"VANTORY_API_KEY="_s + secret + u"\n"_s;
    return text;
}

} // namespace apikeyrules
