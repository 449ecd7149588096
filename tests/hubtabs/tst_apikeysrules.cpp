// The API keys card's rules and the key requests' failure sentences as tables, at a fixed moment
// in en_US and UTC: sort and groups, badge, dates, pause and refusal lines, row actions, relative
// times, the .env text and the sentence for each refused request.

#include "hubpage/hubapikeyrequests.h"
#include "hubtabs/apikeysrules.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace apikeyrules;

namespace {

// Checks the functions behind the API keys card, which turn a key's fields into order, badge,
// lines of text and allowed actions, and the wording for requests the hub turns down. Each table
// slot fills rows and its partner builds a key or an error from them, calls the function and
// compares the whole text. The builders supply this fixed moment, a locale, a zone, timestamps
// relative to the moment and a two-entry permission catalog, so no result depends on the machine's
// clock or language. Optional fields left empty are cases of their own, because the rules treat
// absent differently from false or zero.
const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 0, 0), QTimeZone::utc());

// Bundles the three things date texts depend on. A rule that read the system's clock, locale or
// zone instead would give different texts on different machines.
Moment moment() { return Moment{kNow, QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc()}; }

// Negative values lie in the past: stamp(-7200) is 2026-12-16T10:00:00Z. The ISO form used has
// whole seconds, which is enough for the limits tested here.
QString stamp(qint64 secondsFromNow) { return kNow.addSecs(secondsFromNow).toString(Qt::ISODate); }

// An empty name takes the id, so tables that don't care about names can leave it out. Leaving out
// mine is not the same as passing false: the field stays empty, as when the hub does not send it.
HubApiKey key(const QString &id, const QString &name = {}, std::optional<bool> mine = std::nullopt,
              std::optional<QString> member = std::nullopt)
{
    HubApiKey k;
    k.id = id;
    k.name = name.isEmpty() ? id : name;
    k.isMine = mine;
    k.memberName = std::move(member);
    return k;
}

// Just these two keys have a title. Anything else, such as raw.thing or x.raw in the tables below,
// has to appear as its raw key.
QList<HubPermission> catalog()
{
    HubPermission lights;
    lights.key = u"automation.manage"_s;
    lights.title = u"Manage automations"_s;
    HubPermission mqtt;
    mqtt.key = u"hub.mqtt"_s;
    mqtt.title = u"Use the MQTT broker"_s;
    return {lights, mqtt};
}

// Wraps the error without throwing it, in the form failureMessage takes, so a row can describe a
// refused request by its status and body.
std::exception_ptr badStatus(int status, const QString &body)
{
    return std::make_exception_ptr(HubAPIClient::ClientError::badStatus(status, body));
}

} // namespace

// Several slots share their name with the function they test. Inside the class the slot hides that
// function in spite of the using directive, which is why those calls spell out apikeyrules::.
class TestApiKeysRules : public QObject
{
    Q_OBJECT

private slots:
    void sortKeys_data()
    {
        QTest::addColumn<QList<HubApiKey>>("keys");
        QTest::addColumn<QStringList>("order");
        // Key a leads because it is the viewer's own, although its name z is last. The others
        // follow by member, so Amy's c comes before Zed's b.
        QTest::addRow("mine first, then by member")
            << QList<HubApiKey>{key(u"b"_s, u"b"_s, false, u"Zed"_s), key(u"a"_s, u"z"_s, true), key(u"c"_s, u"a"_s, false, u"Amy"_s)}
            << QStringList{u"a"_s, u"c"_s, u"b"_s};
        QTest::addRow("isMine absent counts as someone else's")
            << QList<HubApiKey>{key(u"x"_s, u"x"_s), key(u"y"_s, u"y"_s, true)} << QStringList{u"y"_s, u"x"_s};
        // The comparison goes by character value and not by dictionary order: Z is U+005A and a is
        // U+0061.
        QTest::addRow("upper case sorts before lower case")
            << QList<HubApiKey>{key(u"l"_s, u"k"_s, false, u"anna"_s), key(u"u"_s, u"k"_s, false, u"Zoe"_s)}
            << QStringList{u"u"_s, u"l"_s};
        // A missing member name sorts like an empty one, ahead of "Al".
        QTest::addRow("no member name before every named member")
            << QList<HubApiKey>{key(u"n"_s, u"k"_s, false, u"Al"_s), key(u"none"_s, u"k"_s, false)}
            << QStringList{u"none"_s, u"n"_s};
        QTest::addRow("within a member by key name")
            << QList<HubApiKey>{key(u"2"_s, u"beta"_s, true), key(u"1"_s, u"alpha"_s, true)} << QStringList{u"1"_s, u"2"_s};
        // The sort has to be stable. With an unstable one, equal keys could swap places between
        // refreshes.
        QTest::addRow("ties keep the hub's order")
            << QList<HubApiKey>{key(u"first"_s, u"same"_s, true), key(u"second"_s, u"same"_s, true)}
            << QStringList{u"first"_s, u"second"_s};
        // Both names read Café, one written with e plus a combining accent and one with a single
        // character. They count as a tie, so the given order stays.
        QTest::addRow("composed and decomposed names are equal")
            << QList<HubApiKey>{key(u"d"_s, u"Cafe\u0301"_s, true), key(u"c"_s, u"Caf\u00e9"_s, true)}
            << QStringList{u"d"_s, u"c"_s};
        // U+1F511 is stored as the pair D83D DD11. Compared by 16-bit units, D83D is below FF21
        // and the key with the astral character would come first. Compared by code point, 1F511 is
        // above FF21, so it comes last.
        QTest::addRow("code points, not UTF-16 units")
            << QList<HubApiKey>{key(u"astral"_s, u"\U0001F511"_s, true), key(u"bmp"_s, u"\uFF21"_s, true)}
            << QStringList{u"bmp"_s, u"astral"_s};
    }
    void sortKeys()
    {
        QFETCH(QList<HubApiKey>, keys);
        QFETCH(QStringList, order);
        QStringList ids;
        for (const HubApiKey &k : apikeyrules::sortKeys(keys))
            ids << k.id;
        QCOMPARE(ids, order);
    }

    void badge_data()
    {
        QTest::addColumn<std::optional<QString>>("state");
        QTest::addColumn<std::optional<qint64>>("connections");
        QTest::addColumn<QString>("text"); // empty: no badge
        QTest::addColumn<int>("tone");
        // Without a state there is no badge. The tone of this row is never compared, so the 0 is
        // just a filler.
        QTest::addRow("no state") << std::optional<QString>() << std::optional<qint64>() << QString() << 0;
        QTest::addRow("active") << std::optional(u"active"_s) << std::optional<qint64>() << u"Active"_s << int(BadgeTone::Neutral);
        // A count of zero reads the same as no count; it takes at least one open stream to turn
        // Active into Connected.
        QTest::addRow("active, no streams") << std::optional(u"active"_s) << std::optional<qint64>(0) << u"Active"_s << int(BadgeTone::Neutral);
        QTest::addRow("active, one stream") << std::optional(u"active"_s) << std::optional<qint64>(1) << u"Connected"_s << int(BadgeTone::Positive);
        QTest::addRow("suspended") << std::optional(u"suspended"_s) << std::optional<qint64>() << u"Paused"_s << int(BadgeTone::Warning);
        // Open streams change the badge of an active key only: an expired key with three of them
        // still reads Expired.
        QTest::addRow("expired") << std::optional(u"expired"_s) << std::optional<qint64>(3) << u"Expired"_s << int(BadgeTone::Warning);
        // A state the rules do not know is shown in the hub's words, with each word's first letter
        // made large and the rest small, in a neutral tone.
        QTest::addRow("the hub's own word") << std::optional(u"on hOLD now"_s) << std::optional<qint64>() << u"On Hold Now"_s << int(BadgeTone::Neutral);
    }
    void badge()
    {
        QFETCH(std::optional<QString>, state);
        QFETCH(std::optional<qint64>, connections);
        QFETCH(QString, text);
        QFETCH(int, tone);
        HubApiKey k = key(u"k"_s);
        k.state = state;
        k.connections = connections;
        const std::optional<Badge> b = apikeyrules::badge(k);
        // An empty expected text stands for no badge, so presence is compared first and the text
        // and tone only when there is a badge to read.
        QCOMPARE(b.has_value(), !text.isEmpty());
        if (b) {
            QCOMPARE(b->text, text);
            QCOMPARE(int(b->tone), tone);
        }
    }

    // Each row gives one key and the three lines drawn from it, so the rows show how one field can
    // affect several lines.
    void lines_data()
    {
        QTest::addColumn<HubApiKey>("k");
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("dates");
        QTest::addColumn<QString>("note"); // empty: none
        HubApiKey plain = key(u"p"_s, u"Script"_s, true);
        QTest::addRow("never used, never expires") << plain << u"Read only"_s << u"Never used · Never expires"_s << QString();

        HubApiKey busy = key(u"b"_s, u"Dash"_s, false, u"Ada"_s);
        busy.state = u"active"_s;
        busy.control = true;
        // permissions is what the key was given and effective what is still in force.
        // automation.manage is missing from the second list, so the access line names both while
        // the note names that one as lost. raw.thing has no title in the catalog and appears as it
        // is.
        busy.permissions = QStringList{u"automation.manage"_s, u"raw.thing"_s};
        busy.effective = QStringList{u"raw.thing"_s};
        busy.lastUsedAt = stamp(-7200);
        busy.lastUsedFrom = u"192.168.1.20"_s;
        busy.connections = 3;
        // Twenty days after 16 December 2026 is 5 January 2027.
        busy.expiresAt = stamp(20 * 86400);
        QTest::addRow("someone's busy key")
            << busy << u"Ada’s · Read & control + Manage automations, raw.thing"_s
            << u"Last used 2 hours ago from 192.168.1.20 · 3 open streams · Expires Jan 5, 2027"_s
            << u"Ada’s role no longer allows Manage automations, so this key can't either."_s;

        HubApiKey expired = key(u"e"_s, u"Old"_s, true);
        expired.state = u"expired"_s;
        expired.expiresAt = stamp(-86400);
        // Eight days back is more than one week and less than two, hence "last week".
        expired.lastUsedAt = stamp(-86400 * 8);
        // The stream count is set but must not appear in the dates line, because the key has
        // expired.
        expired.connections = 1;
        QTest::addRow("expired own key") << expired << u"Read only"_s << u"Last used last week · Expired Dec 15, 2026"_s << QString();

        // A time that cannot be parsed counts as absent, so the line falls back to the "never"
        // wording and does not show the raw text.
        HubApiKey unreadable = key(u"u"_s, u"Odd"_s, true);
        unreadable.expiresAt = u"soon"_s;
        unreadable.lastUsedAt = u"yesterday-ish"_s;
        QTest::addRow("unreadable times") << unreadable << u"Read only"_s << u"Never used · Never expires"_s << QString();

        // Someone else's key with no member name: the access line leaves out the owner, and the
        // note says "Their" in place of a name.
        HubApiKey paused = key(u"s"_s, u"Paused"_s, false);
        paused.state = u"suspended"_s;
        QTest::addRow("paused, no member name")
            << paused << u"Read only"_s << u"Never used · Never expires"_s
            << u"Their role no longer allows API keys, so this one is paused. It works again as soon as that role does — in Roles & permissions, on this tab."_s;

        HubApiKey whole = key(u"w"_s, u"Whole"_s, true);
        whole.state = u"active"_s;
        whole.permissions = QStringList{u"hub.mqtt"_s};
        // Everything granted is still in force, so there is no note. The paired lists matter: it
        // is the difference between them that produces one.
        whole.effective = QStringList{u"hub.mqtt"_s};
        QTest::addRow("all permissions in force") << whole << u"Read only + Use the MQTT broker"_s << u"Never used · Never expires"_s << QString();
    }
    void lines()
    {
        QFETCH(HubApiKey, k);
        QFETCH(QString, access);
        QFETCH(QString, dates);
        QFETCH(QString, note);
        QCOMPARE(accessLine(k, catalog()), access);
        QCOMPARE(datesLine(k, moment()), dates);
        QCOMPARE(suspendedNote(k, catalog()).value_or(QString()), note);
    }

    void refusal_data()
    {
        // Ages are given in seconds before the fixed moment, so a larger number is earlier: 9000
        // lies before 7200.
        QTest::addColumn<std::optional<qint64>>("refusedAgo"); // absent: no time
        QTest::addColumn<std::optional<qint64>>("usedAgo");
        QTest::addColumn<std::optional<QString>>("permission");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<bool>("withRequest");
        QTest::addColumn<QString>("line"); // empty: none
        using OS = std::optional<QString>;
        using OI = std::optional<qint64>;
        // A refusal is hidden when it is more than an hour old and the key has been used since.
        // Here it is 7200 seconds old and the last use, at 3600, is later, so both conditions
        // hold.
        QTest::addRow("two hours old, used an hour ago: hidden") << OI(7200) << OI(3600) << OS() << OS(u"key_expired"_s) << true << QString();
        // Just as old, but the last use at 9000 seconds came before the refusal. Nothing has
        // worked since, so the line stays.
        QTest::addRow("two hours old, not used since")
            << OI(7200) << OI(9000) << OS() << OS(u"key_expired"_s) << true << u"Last refused 2 hours ago: it had expired (GET /api/v1/devices)"_s;
        QTest::addRow("ten minutes old, used since")
            << OI(600) << OI(60) << OS() << OS(u"rate_limited"_s) << false << u"Last refused 10 minutes ago: it sent more than ten requests a second"_s;
        // At exactly 3600 seconds the line still shows; the limit is passed only beyond the hour.
        QTest::addRow("exactly an hour old, used since")
            << OI(3600) << OI(60) << OS() << OS(u"key_read_only"_s) << false << u"Last refused 1 hour ago: it tried to work the home, and it only reads"_s;
        // When the refusal names a permission, its catalog title explains more than the code, and
        // the code is left out.
        QTest::addRow("permission wins over code")
            << OI(60) << OI() << OS(u"hub.mqtt"_s) << OS(u"key_not_allowed"_s) << false << u"Last refused 1 minute ago: it needed “Use the MQTT broker”"_s;
        // Without a time the line drops the "ago" part, and a code with no sentence of its own is
        // shown as it came.
        QTest::addRow("no time, unknown code") << OI() << OI() << OS() << OS(u"weird_code"_s) << false << u"Last refused: weird_code"_s;
        // With neither permission nor code, the line still needs a reason and ends in the plain
        // word "refused".
        QTest::addRow("nothing said") << OI() << OI() << OS() << OS() << false << u"Last refused: refused"_s;
    }
    void refusal()
    {
        QFETCH(std::optional<qint64>, refusedAgo);
        QFETCH(std::optional<qint64>, usedAgo);
        QFETCH(std::optional<QString>, permission);
        QFETCH(std::optional<QString>, code);
        QFETCH(bool, withRequest);
        QFETCH(QString, line);
        HubApiKey k = key(u"k"_s);
        // The field is set only when the row gives an age, so "never used" reaches the rule as an
        // absent value and not as the present moment.
        if (usedAgo)
            k.lastUsedAt = stamp(-*usedAgo);
        HubApiKeyRefusal r;
        if (refusedAgo)
            r.at = stamp(-*refusedAgo);
        r.permission = permission;
        r.error = code;
        // Method and path are filled in together, and the line then ends with both in brackets.
        if (withRequest) {
            r.method = u"GET"_s;
            r.path = u"/api/v1/devices"_s;
        }
        k.lastRefusal = r;
        QCOMPARE(lastRefusalLine(k, catalog(), moment()).value_or(QString()), line);
        // A key that carries no refusal must give no line at all, unlike one whose refusal is
        // there but empty.
        QVERIFY(!lastRefusalLine(key(u"clean"_s), catalog(), moment()));
    }

    void refusalReason_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("words");
        QTest::addRow("expired") << u"key_expired"_s << u"it had expired"_s;
        QTest::addRow("suspended") << u"key_suspended"_s << u"its maker's role no longer allows keys"_s;
        QTest::addRow("in query") << u"key_in_query"_s << u"it was sent in the address rather than the Authorization header"_s;
        QTest::addRow("read only") << u"key_read_only"_s << u"it tried to work the home, and it only reads"_s;
        QTest::addRow("not allowed") << u"key_not_allowed"_s << u"it asked for something no key may do"_s;
        QTest::addRow("rate") << u"rate_limited"_s << u"it sent more than ten requests a second"_s;
        QTest::addRow("streams") << u"too_many_connections"_s << u"it opened more than five event streams"_s;
    }
    void refusalReason()
    {
        QFETCH(QString, code);
        QFETCH(QString, words);
        HubApiKeyRefusal byReason;
        byReason.reason = code;
        // The reason field has to win over error. The refusal slot above sets error alone, so
        // between them the two slots cover both sources of the code.
        byReason.error = u"ignored"_s;
        QCOMPARE(apikeyrules::refusalReason(byReason, catalog()), words);
    }

    // Renewing takes a key of one's own that has expired, plus the right to create. Revoking one's
    // own key takes no right; for somebody else's it takes the right to revoke others, and for an
    // owner's key being an owner as well.
    void rowActions_data()
    {
        QTest::addColumn<HubApiKey>("k");
        QTest::addColumn<bool>("canCreate");
        QTest::addColumn<bool>("canRevokeOthers");
        QTest::addColumn<bool>("isOwner");
        QTest::addColumn<bool>("renew");
        QTest::addColumn<bool>("revoke");
        HubApiKey mineExpired = key(u"m"_s, {}, true);
        mineExpired.state = u"expired"_s;
        HubApiKey ownersKey = key(u"o"_s, {}, false, u"Olive"_s);
        ownersKey.memberId = u"owner-1"_s;
        HubApiKey membersKey = key(u"n"_s, {}, false, u"Ned"_s);
        membersKey.memberId = u"member-2"_s;
        QTest::addRow("own expired, may create") << mineExpired << true << false << false << true << true;
        // Losing the right to create keys takes away Renew but leaves Revoke, so a person can
        // still withdraw a key they made.
        QTest::addRow("own expired, may not create") << mineExpired << false << false << false << false << true;
        QTest::addRow("own active") << key(u"a"_s, {}, true) << true << false << false << false << true;
        // The key's memberId is in the viewer's list of owners, so the general right to revoke
        // others is not enough here.
        QTest::addRow("owner's key, revoker not owner") << ownersKey << true << true << false << false << false;
        QTest::addRow("owner's key, revoker owner") << ownersKey << true << true << true << false << true;
        QTest::addRow("member's key, may revoke others") << membersKey << true << true << false << false << true;
        // Being an owner does not replace the right to revoke others: with that right missing,
        // Revoke stays away.
        QTest::addRow("member's key, may not revoke others") << membersKey << true << false << true << false << false;
    }
    void rowActions()
    {
        QFETCH(HubApiKey, k);
        QFETCH(bool, canCreate);
        QFETCH(bool, canRevokeOthers);
        QFETCH(bool, isOwner);
        QFETCH(bool, renew);
        QFETCH(bool, revoke);
        // Three bools in a row are filled by position, so swapping two would still compile. The
        // last member lists the ids of the owners, against which memberId is checked.
        const Viewer viewer{canCreate, canRevokeOthers, isOwner, {u"owner-1"_s}};
        QCOMPARE(apikeyrules::rowActions(k, viewer), (RowActions{renew, revoke}));
    }

    void revokeWords()
    {
        QCOMPARE(revokeTitle(key(u"k"_s, u"Garage"_s, true)), u"Revoke “Garage”?"_s);
        // The ending is the same for each kind of key; only the opening words change, from "it"
        // for one's own to the member's name, or "they" when no name is known.
        const QString tail = u" stops on its next request, and any event stream it holds closes. This can't be undone — a new key is a new secret to hand over."_s;
        QCOMPARE(revokeMessage(key(u"k"_s, {}, true)), u"Whatever uses it"_s + tail);
        QCOMPARE(revokeMessage(key(u"k"_s, {}, false, u"Ada"_s)), u"Whatever Ada gave it to"_s + tail);
        QCOMPARE(revokeMessage(key(u"k"_s, {}, false)), u"Whatever they gave it to"_s + tail);
    }

    // Offsets are seconds from the fixed moment, negative for the past. The largest unit that fits
    // at least once is used, and a single day, week or year becomes a phrase such as "yesterday"
    // while a single minute keeps its number.
    void relativeTime_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("text");
        QTest::addRow("now") << qint64(0) << u"now"_s;
        QTest::addRow("seconds ago") << qint64(-30) << u"30 seconds ago"_s;
        QTest::addRow("one minute ago") << qint64(-60) << u"1 minute ago"_s;
        QTest::addRow("in three hours") << qint64(3 * 3600) << u"in 3 hours"_s;
        QTest::addRow("yesterday") << qint64(-86400) << u"yesterday"_s;
        // Five seconds beyond a day still count as one day, so the remainder does not change the
        // text.
        QTest::addRow("tomorrow") << qint64(86400 + 5) << u"tomorrow"_s;
        QTest::addRow("three days ago") << qint64(-3 * 86400) << u"3 days ago"_s;
        QTest::addRow("next week") << qint64(8 * 86400) << u"next week"_s;
        // 61 days before 16 December is 16 October.
        QTest::addRow("two months ago") << qint64(-61 * 86400) << u"2 months ago"_s;
        QTest::addRow("last year") << qint64(-400 * 86400) << u"last year"_s;
    }
    void relativeTime()
    {
        QFETCH(qint64, offset);
        QFETCH(QString, text);
        QCOMPARE(relativeTimeText(kNow.addSecs(offset), kNow), text);
    }

    void abbreviatedDate()
    {
        // Half an hour before midnight in UTC. In the zone one hour ahead it is already 00:30 the
        // next day, so day and year both change.
        const QDateTime late(QDate(2026, 12, 31), QTime(23, 30), QTimeZone::utc());
        QCOMPARE(apikeyrules::abbreviatedDate(late, QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc()), u"Dec 31, 2026"_s);
        // The zone decides the day.
        QCOMPARE(apikeyrules::abbreviatedDate(late, QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone(3600)), u"Jan 1, 2027"_s);
    }

    void envText()
    {
        // Compared as bytes, so the line ends count too: each line closes with a single newline,
        // the last one included.
        QCOMPARE(apikeyrules::envText(u"http://192.168.1.5:8420"_s, u"vk_abc"_s).toUtf8(),
                 QByteArray("VANTORY_HUB_URL=http://192.168.1.5:8420\nVANTORY_API_KEY=vk_abc\n"));
        // With no address the whole line is left out, not written with an empty value.
        QCOMPARE(apikeyrules::envText(QString(), u"vk_abc"_s).toUtf8(), QByteArray("VANTORY_API_KEY=vk_abc\n"));
    }

    // ---- the new key form

    void newKeyForm_data()
    {
        QTest::addColumn<bool>("control");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("footnote");
        const QString reads = u"Reads everything you can — devices, rooms, rules, history — and changes nothing."_s;
        const QString works = u"Also works the home as you would: switches devices, locks and unlocks, presses scenes."_s;
        QTest::addRow("nothing chosen") << false << QStringList() << QStringList() << u"More permissions"_s << reads;
        // Without control, automation.manage is held back even though it was chosen. One
        // permission remains, and the label counts what will be asked for, not what was ticked.
        QTest::addRow("read only: no rules") << false << QStringList{u"automation.manage"_s, u"hub.wifi"_s}
                                             << QStringList{u"hub.wifi"_s} << u"More permissions · 1 on"_s << reads;
        // Chosen in one order and returned in the other: the result follows the offered list.
        QTest::addRow("control: rules too, in the catalog's order")
            << true << QStringList{u"hub.wifi"_s, u"automation.manage"_s}
            << QStringList{u"automation.manage"_s, u"hub.wifi"_s} << u"More permissions · 2 on"_s << works;
        // A permission that was chosen but is not on offer is dropped silently and does not count
        // in the label.
        QTest::addRow("chosen but not offered") << true << QStringList{u"member.remove"_s} << QStringList()
                                                << u"More permissions"_s << works;
    }
    void newKeyForm()
    {
        QFETCH(bool, control);
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, asked);
        QFETCH(QString, label);
        QFETCH(QString, footnote);
        QList<HubPermission> offered;
        for (const char *key : {"automation.manage", "hub.wifi"}) {
            HubPermission p;
            p.key = QString::fromLatin1(key);
            offered << p;
        }
        // A set has no order of its own, so the order of the result can only come from the offered
        // list.
        const QSet<QString> picked(chosen.cbegin(), chosen.cend());
        const QStringList keys = apikeyrules::chosenPermissions(offered, picked, control);
        QCOMPARE(keys, asked);
        QCOMPARE(apikeyrules::extrasLabel(keys.size()), label);
        QCOMPARE(apikeyrules::accessFootnote(control), footnote);
        // Whether automation.manage is held back depends on control alone. The next check uses
        // hub.wifi with control off, to show that read only does not hold back every permission.
        QCOMPARE(apikeyrules::isHeldBack(u"automation.manage"_s, control), !control);
        QVERIFY(!apikeyrules::isHeldBack(u"hub.wifi"_s, false));
    }

    void expiryDays_data()
    {
        QTest::addColumn<int>("expiry");
        // The −1 stands for an empty result, which is how a key that never expires is expressed.
        // It lives in the test only and is not a value the function returns.
        QTest::addColumn<qint64>("days"); // -1: none
        QTest::addRow("a day") << int(apikeyrules::Expiry::Day) << qint64(1);
        QTest::addRow("a month") << int(apikeyrules::Expiry::Month) << qint64(30);
        QTest::addRow("a year") << int(apikeyrules::Expiry::Year) << qint64(365);
        QTest::addRow("never") << int(apikeyrules::Expiry::Never) << qint64(-1);
    }
    void expiryDays()
    {
        QFETCH(int, expiry);
        QFETCH(qint64, days);
        const std::optional<qint64> asked = apikeyrules::daysOf(apikeyrules::Expiry(expiry));
        QCOMPARE(asked.value_or(-1), days);
    }

    void parseRefusal_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<std::optional<QString>>("permission");
        using OS = std::optional<QString>;
        // Fields other than the two known ones are ignored.
        QTest::addRow("both") << uR"({"error":"forbidden","permission":"hub.apikeys","x":1})"_s << OS(u"forbidden"_s) << OS(u"hub.apikeys"_s);
        // A number or null where text is expected counts as absent, and does not turn into "3" or
        // an empty string.
        QTest::addRow("wrong types") << uR"({"error":3,"permission":null})"_s << OS() << OS();
        // A body that is valid JSON but not an object gives an empty refusal, as does one that is
        // not JSON or is empty. Parsing never fails outwardly, so callers need no separate error
        // path.
        QTest::addRow("not an object") << uR"(["not_owner"])"_s << OS() << OS();
        QTest::addRow("not JSON") << u"<html>Forbidden</html>"_s << OS() << OS();
        QTest::addRow("empty") << QString() << OS() << OS();
    }
    void parseRefusal()
    {
        QFETCH(QString, body);
        QFETCH(std::optional<QString>, code);
        QFETCH(std::optional<QString>, permission);
        QCOMPARE(apikeywording::parseRefusal(body), (apikeywording::Refusal{code, permission}));
    }

    void failureMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("sentence"); // empty: "Corvel couldn't <action>: <client sentence>"
        const QString make = apikeywording::makeAction();
        const QString revoke = apikeywording::revokeAction(u"Garage"_s);
        // The code is looked at before the permission. With member.remove alone, as two rows
        // further on, the sentence is a different one.
        QTest::addRow("403 not_owner with permission")
            << 403 << uR"({"error":"not_owner","permission":"member.remove"})"_s << revoke << u"Only an owner can revoke another owner's key."_s;
        QTest::addRow("403 not_your_key") << 403 << uR"({"error":"not_your_key"})"_s << revoke << u"Only the person who made a key can change it."_s;
        QTest::addRow("403 hub.apikeys") << 403 << uR"({"error":"forbidden","permission":"hub.apikeys"})"_s << make << u"Your role in this home doesn't allow API keys."_s;
        QTest::addRow("403 member.remove only")
            << 403 << uR"({"permission":"member.remove"})"_s << revoke << u"Revoking somebody else's key takes the permission to remove people from this home."_s;
        // The permission is named by its catalog title, so failureMessage needs the catalog and
        // not just the error.
        QTest::addRow("403 another permission")
            << 403 << uR"({"error":"forbidden","permission":"automation.manage"})"_s << make
            << u"You can't give a key “Manage automations”: your role in this home doesn't have it."_s;
        // A 403 whose body cannot be read still gets a sentence of its own and not the general
        // fallback.
        QTest::addRow("403 not JSON") << 403 << u"Forbidden"_s << make << u"This home's roles don't let this computer make that key."_s;
        // x.raw is not in the catalog, so its raw key goes into the sentence. With no permission
        // in the body, the next row expects "that permission" in the same place.
        QTest::addRow("400 not_grantable, unknown permission")
            << 400 << uR"({"error":"not_grantable","permission":"x.raw"})"_s << make << u"This hub doesn't let a key be given “x.raw”."_s;
        QTest::addRow("400 not_grantable, no permission")
            << 400 << uR"({"error":"not_grantable"})"_s << make << u"This hub doesn't let a key be given “that permission”."_s;
        QTest::addRow("400 needs_control")
            << 400 << uR"({"error":"needs_control"})"_s << make << u"A key that writes rules has to be able to work the home too — choose Read & control."_s;
        // A known status with an unknown code falls back to the general sentence.
        QTest::addRow("400 other code") << 400 << uR"({"error":"bad_name"})"_s << make << QString();
        QTest::addRow("404") << 404 << uR"({"error":"not_found"})"_s << revoke
                             << u"This hub doesn't have API keys any more — it may have gone back to an older build."_s;
        QTest::addRow("409 too_many_keys")
            << 409 << uR"({"error":"too_many_keys"})"_s << make
            << u"You already have as many keys on this hub as it keeps for one person. Revoke one you no longer use, then try again."_s;
        QTest::addRow("409 other") << 409 << uR"({"error":"conflict"})"_s << make << QString();
        // The same not_owner that has a sentence under 403 has none under 401: a code means
        // something only together with its status.
        QTest::addRow("401") << 401 << uR"({"error":"not_owner"})"_s << make << QString();
        QTest::addRow("429") << 429 << u"slow down"_s << revoke << QString();
    }
    void failureMessage()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, action);
        QFETCH(QString, sentence);
        const std::exception_ptr error = badStatus(status, body);
        // An empty expectation stands for the general sentence, built here from the action and the
        // client's own words. The rows then do not repeat those words and keep passing when the
        // client rewords them.
        if (sentence.isEmpty())
            sentence = u"Corvel couldn't "_s + action + u": "_s + hubErrorSentence(error);
        QCOMPARE(apikeywording::failureMessage(error, action, catalog()), sentence);
    }

    // An error that carries no status or body has to reach the general sentence too, even with an
    // empty catalog.
    void failureMessageOfOtherErrors()
    {
        const std::exception_ptr invalid = std::make_exception_ptr(HubAPIClient::ClientError::invalidResponse());
        QCOMPARE(apikeywording::failureMessage(invalid, apikeywording::makeAction(), {}),
                 u"Corvel couldn't make that key: "_s + hubErrorSentence(invalid));
        // The comparison above would hold even if the client's sentence were empty, since both
        // sides use it. This makes sure there is something after the colon.
        QVERIFY(hubErrorSentence(invalid).size() > 0);
    }
};

// Starts a core application without a graphical one, so the tests run on a machine with no
// display. The moc output is included below because the class with Q_OBJECT is declared in this
// source file.
QTEST_GUILESS_MAIN(TestApiKeysRules)
#include "tst_apikeysrules.moc"
