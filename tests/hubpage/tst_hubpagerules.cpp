// The hub page's rules as tables: the Overview's figures and sections, how activity is merged and
// what it sets in motion, activity times, the header's values, the hub-name editor's limits, the
// missing-hub notice, the hosted tabs' parts and the tabs' streams.

#include "hubpage/hubpagerules.h"
#include "hubpage/hubtab.h"

#include "design/tones.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Stream = HubSocket::Stream;

namespace {

// Devices from a compact spec: one letter per device, "o" online, "x" offline and not known to
// be elsewhere, "e" offline on another network, "r" online and needing review.
QList<HubDeviceSummary> devices(const QString &spec)
{
    // The position in the spec becomes the id and the name, so "oeex" gives d0 to d3 with only d0
    // online. An empty spec gives an empty list, and a letter other than "o", "r" or "e" acts like
    // "x".
    QList<HubDeviceSummary> out;
    for (qsizetype i = 0; i < spec.size(); ++i) {
        HubDeviceSummary d;
        d.id = u"d"_s + QString::number(i);
        d.name = d.id;
        d.adapter = u"zigbee"_s;
        const QChar c = spec.at(i);
        d.online = c == u'o' || c == u'r';
        d.needsReview = c == u'r';
        // This assignment is the only difference between "e" and "x": both are offline, and the
        // tone rows in figures_data() depend on telling them apart.
        if (c == u'e')
            d.offlineElsewhere = HubOfflineElsewhere{};
        out.append(d);
    }
    return out;
}

// A claimed hub with none of the optional parts set, which is what the "plain" rows of sections()
// need. Version 2.4.1 is repeated in the figures() table, so the two must change together.
HubInfo info(const QString &hubId, const QString &name = u"Maple House"_s)
{
    HubInfo i;
    i.hubId = hubId;
    i.name = name;
    i.version = u"2.4.1"_s;
    i.claimed = true;
    return i;
}

// The id and name equal the ones info() is given or defaults to. The header() and nameToAdopt()
// rows therefore use "Oak House" or "hub-other" when the answering hub has to differ from the
// saved one.
KnownHub saved()
{
    KnownHub hub;
    hub.hubID = u"hub-maple"_s;
    hub.name = u"Maple House"_s;
    hub.host = u"192.168.1.40"_s;
    hub.port = 8420;
    hub.memberName = u"Study computer"_s;
    return hub;
}

// Entries "id:kind", newest first as the hub sends them.
QList<HubActivityEntry> entries(const QString &spec)
{
    QList<HubActivityEntry> out;
    // Splitting an empty string would still yield one empty item, which would become an entry with
    // id 0, so an empty spec has to leave early.
    if (spec.isEmpty())
        return out;
    for (const QString &item : spec.split(u' ')) {
        const QStringList parts = item.split(u':');
        HubActivityEntry e;
        e.id = parts.at(0).toLongLong();
        // A bare id such as "4" becomes "device.added", a kind that the absorbActivity() rows
        // expect to set no reload and no used code in motion.
        e.kind = parts.value(1, u"device.added"_s);
        e.at = u"2026-05-01T18:30:00Z"_s;
        e.message = u"Entry "_s + parts.at(0);
        out.append(e);
    }
    return out;
}

// Both ends are included, so range(35, 25) holds 11 entries, and equal ends give exactly one. With
// from below to the list is empty.
QList<HubActivityEntry> range(qint64 from, qint64 to) // newest first
{
    QList<HubActivityEntry> out;
    for (qint64 id = from; id >= to; --id)
        out.append(entries(QString::number(id)).first());
    return out;
}

// The order is kept, so comparing the result checks the sorting of a list as well as its content.
QList<qint64> ids(const QList<HubActivityEntry> &list)
{
    QList<qint64> out;
    for (const HubActivityEntry &e : list)
        out.append(e.id);
    return out;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name without that ending, which then runs once per row, so the two names of a pair must
// stay in step. Slots without a _data partner run once.
class TestHubPageRules : public QObject
{
    Q_OBJECT

private slots:
    void figures_data();
    void figures();
    void sections_data();
    void sections();
    void absorbActivity_data();
    void absorbActivity();
    void activityCap();
    void activityTime_data();
    void activityTime();
    void header_data();
    void header();
    void draftName_data();
    void draftName();
    void nameToAdopt_data();
    void nameToAdopt();
    void missingHub();
    void interviewedEvents();
    void tabs();
};

void TestHubPageRules::figures_data()
{
    // The column names and types must match the QFETCH lines in figures(), because they are looked
    // up by name at run time. The tones are kept as int, the type the stats themselves are
    // compared with.
    QTest::addColumn<QString>("devices");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("offlineTone");
    QTest::addColumn<int>("versionTone");

    // With nothing loaded the counts still read 0, and only the version is unknown: a dash in the
    // muted tone.
    QTest::addRow("before the first load") << QString() << false << QStringList{u"0"_s, u"0"_s, u"0"_s, u"—"_s}
                                           << int(StatStripTone::Normal) << int(StatStripTone::Muted);
    // "r" is online as well as needing review, so "oor" counts 3 devices, 0 offline and 1 to
    // review.
    QTest::addRow("all online") << u"oor"_s << true << QStringList{u"3"_s, u"0"_s, u"1"_s, u"2.4.1"_s}
                                << int(StatStripTone::Normal) << int(StatStripTone::Normal);
    // Devices known to be on another network still count as offline, but they do not raise the
    // warning tone.
    QTest::addRow("offline elsewhere only") << u"oee"_s << true << QStringList{u"3"_s, u"2"_s, u"0"_s, u"2.4.1"_s}
                                            << int(StatStripTone::Normal) << int(StatStripTone::Normal);
    // The count covers all three offline devices, "e", "e" and "x", while the single "x" is enough
    // to turn the tone to a warning.
    QTest::addRow("one unexplained") << u"oeex"_s << true << QStringList{u"4"_s, u"3"_s, u"0"_s, u"2.4.1"_s}
                                     << int(StatStripTone::Warning) << int(StatStripTone::Normal);
    // Devices may arrive before the hub's own details: the counts and the warning already work
    // while the version stays a muted dash.
    QTest::addRow("devices before the hub") << u"xr"_s << false << QStringList{u"2"_s, u"1"_s, u"1"_s, u"—"_s}
                                            << int(StatStripTone::Warning) << int(StatStripTone::Muted);
}

void TestHubPageRules::figures()
{
    QFETCH(QString, devices);
    QFETCH(bool, known);
    QFETCH(QStringList, values);
    QFETCH(int, offlineTone);
    QFETCH(int, versionTone);

    // The fetched local variable "devices" hides the helper of the same name, hence the leading ::
    // on the call.
    const QList<HubStat> stats =
        hubpagerules::overviewStats(::devices(devices), known ? std::optional(info(u"hub-maple"_s)) : std::nullopt);
    // A failed QCOMPARE returns from the test, so the at() calls further down cannot run past the
    // end of a shorter list.
    QCOMPARE(stats.size(), 4);
    QStringList shown;
    for (const HubStat &s : stats)
        shown.append(s.value);
    QCOMPARE(shown, values);
    QCOMPARE(stats.at(0).caption, u"devices"_s);
    QCOMPARE(stats.at(1).caption, u"offline"_s);
    QCOMPARE(stats.at(2).caption, u"need review"_s);
    QCOMPARE(stats.at(3).caption, u"hub version"_s);
    QCOMPARE(stats.at(0).tone, int(StatStripTone::Normal));
    QCOMPARE(stats.at(1).tone, offlineTone);
    // The review figure keeps the normal tone even in the rows where its count is 1.
    QCOMPARE(stats.at(2).tone, int(StatStripTone::Normal));
    QCOMPARE(stats.at(3).tone, versionTone);
}

void TestHubPageRules::sections_data()
{
    QTest::addColumn<QString>("hub"); // "none", "plain", "full" (problem, radio, Wi-Fi, keys)
    QTest::addColumn<bool>("holdsWifi");
    QTest::addColumn<bool>("software");
    QTest::addColumn<bool>("zigbee");
    QTest::addColumn<bool>("radios");
    QTest::addColumn<int>("wifi");
    QTest::addColumn<int>("apiKeys");

    using F = HubSectionForm::Form;
    // holdsWifi is true here to show that it changes nothing while the hub is unknown: both
    // sections stay hidden rather than showing a note.
    QTest::addRow("before the hub is known") << u"none"_s << true << false << false << false << int(F::Hidden)
                                             << int(F::Hidden);
    // A hub that does not report the Wi-Fi or API key capability gets a note in both places. This
    // row and the next differ only in holdsWifi, and the expected forms are the same.
    QTest::addRow("old hub: notes for everyone") << u"plain"_s << false << true << false << false << int(F::Note)
                                                 << int(F::Note);
    QTest::addRow("old hub, holding wifi") << u"plain"_s << true << true << false << false << int(F::Note) << int(F::Note);
    QTest::addRow("new hub, holding wifi") << u"full"_s << true << true << true << true << int(F::Card) << int(F::Card);
    // Once the hub has the Wi-Fi capability, holdsWifi decides between the card and nothing at
    // all. The API key card does not depend on it.
    QTest::addRow("new hub, without wifi") << u"full"_s << false << true << true << true << int(F::Hidden)
                                           << int(F::Card);
}

void TestHubPageRules::sections()
{
    QFETCH(QString, hub);
    QFETCH(bool, holdsWifi);
    QFETCH(bool, software);
    QFETCH(bool, zigbee);
    QFETCH(bool, radios);
    QFETCH(int, wifi);
    QFETCH(int, apiKeys);

    // Stays empty for "none", so that row exercises the rules with no hub at all, as opposed to a
    // hub with nothing to report.
    std::optional<HubInfo> known;
    if (hub != u"none") {
        known = info(u"hub-maple"_s);
        if (hub == u"full") {
            HubZigbeeStatus z;
            z.problem = HubZigbeeProblem{u"firmware-too-old"_s, u"Update the stick."_s, std::nullopt};
            known->zigbee = z;
            // Default values are enough from here on: the rows expect the sections to follow from
            // the parts being present, not from what they hold.
            known->radio = HubRadio{};
            known->wifiNetworks = HubWiFiCapability{};
            known->apiKeys = HubApiKeysCapability{};
        }
    }
    QCOMPARE(hubpagerules::showsSoftwareSection(known), software);
    QCOMPARE(hubpagerules::showsZigbeeProblemSection(known), zigbee);
    QCOMPARE(hubpagerules::showsRadiosSection(known), radios);
    QCOMPARE(int(hubpagerules::wifiSection(known, holdsWifi)), wifi);
    QCOMPARE(int(hubpagerules::apiKeysSection(known)), apiKeys);

    // A Zigbee status without a problem shows no Zigbee section.
    if (known && known->zigbee) {
        // This changes the hub in place, so it has to come after the comparisons above, which need
        // the problem still set. Only the "full" rows get here.
        known->zigbee->problem.reset();
        QVERIFY(!hubpagerules::showsZigbeeProblemSection(known));
    }
}

void TestHubPageRules::absorbActivity_data()
{
    // Both lists are specs for entries(), newest first. "after" is the merged list, "fresh" the
    // incoming entries that were not in the current one, and the remaining columns are what the
    // merge asks its caller to do.
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<bool>("keysLoaded");
    QTest::addColumn<QList<qint64>>("after");
    QTest::addColumn<QList<qint64>>("fresh");
    QTest::addColumn<bool>("reloadKeys");
    QTest::addColumn<bool>("reloadMembers");
    QTest::addColumn<bool>("inviteUsed");
    QTest::addColumn<bool>("signInUsed");

    using L = QList<qint64>;
    // Ids 2 and 3 are already shown, so nothing is fresh, and loaded keys alone do not cause a
    // reload.
    QTest::addRow("no new id: nothing") << u"3 2 1"_s << u"2 3"_s << true << L{3, 2, 1} << L{} << false << false << false
                                        << false;
    QTest::addRow("empty list") << u"3 2"_s << QString() << true << L{3, 2} << L{} << false << false << false << false;
    QTest::addRow("device news") << u"3 2"_s << u"4 3"_s << true << L{4, 3, 2} << L{4} << false << false << false
                                 << false;
    // The merged list is ordered by id, newest first, wherever the entries came from: 7 and 6 land
    // between 9 and 5, and 1 goes to the end.
    QTest::addRow("older entries sort in") << u"9 5"_s << u"7:device.x 6 1"_s << false << L{9, 7, 6, 5, 1}
                                           << L{7, 6, 1} << false << false << false << false;
    // Duplicates are dropped within the incoming list too, not just against the entries already
    // shown.
    QTest::addRow("same id twice counts once") << u"2"_s << u"4 4"_s << false << L{4, 2} << L{4} << false << false
                                               << false << false;
    // A join reloads the members and marks the invite as used. The API keys are left alone because
    // they have not been loaded; the next row shows the same event with keys loaded.
    QTest::addRow("member.joined") << u"2"_s << u"3:member.joined"_s << false << L{3, 2} << L{3} << false << true << true
                                   << false;
    QTest::addRow("member.joined, keys loaded") << u"2"_s << u"3:member.joined"_s << true << L{3, 2} << L{3} << true
                                                << true << true << false;
    // A sign-in also reloads the members, but it uses up the sign-in code and leaves the invite as
    // it was.
    QTest::addRow("member.signed-in") << u"2"_s << u"3:member.signed-in"_s << false << L{3, 2} << L{3} << false << true
                                      << false << true;
    QTest::addRow("role. reloads members, keeps codes") << u"2"_s << u"3:role.changed"_s << false << L{3, 2} << L{3}
                                                        << false << true << false << false;
    QTest::addRow("apikey. without keys loaded") << u"2"_s << u"3:apikey.created"_s << false << L{3, 2} << L{3} << false
                                                 << false << false << false;
    // Key news reloads the keys only when they were loaded before; compare the row above, where
    // the same entry sets nothing in motion.
    QTest::addRow("apikey. with keys loaded") << u"2"_s << u"3:apikey.created"_s << true << L{3, 2} << L{3} << true
                                              << false << false << false;
    // The dot is part of the match: "members.x" does not begin with "member.", and
    // "xmember.joined" has the word in the wrong place. The row also shows that fresh keeps the
    // incoming order, 3 then 4, while the merged list is sorted to 4, 3, 2.
    QTest::addRow("kinds compare by their start") << u"2"_s << u"3:members.x 4:xmember.joined"_s << true << L{4, 3, 2}
                                                  << L{3, 4} << false << false << false << false;
}

void TestHubPageRules::absorbActivity()
{
    QFETCH(QString, current);
    QFETCH(QString, incoming);
    QFETCH(bool, keysLoaded);
    QFETCH(QList<qint64>, after);
    QFETCH(QList<qint64>, fresh);
    QFETCH(bool, reloadKeys);
    QFETCH(bool, reloadMembers);
    QFETCH(bool, inviteUsed);
    QFETCH(bool, signInUsed);

    const hubpagerules::ActivityMerge merge = hubpagerules::absorbActivity(entries(current), entries(incoming), keysLoaded);
    QCOMPARE(ids(merge.activity), after);
    QCOMPARE(ids(merge.fresh), fresh);
    // changed() has to agree with fresh, so a merge that brought nothing new reports no change.
    QCOMPARE(merge.changed(), !fresh.isEmpty());
    QCOMPARE(merge.reloadApiKeys, reloadKeys);
    QCOMPARE(merge.reloadMembers, reloadMembers);
    QCOMPARE(merge.inviteUsed, inviteUsed);
    QCOMPARE(merge.signInCodeUsed, signInUsed);
}

// With 60 entries shown one fresh entry drops the oldest; the 61st-newest is never kept.
void TestHubPageRules::activityCap()
{
    // Ids 60 down to 1, exactly at the limit. Adding 61 pushes out id 1, so the list then runs
    // from 61 to 2.
    const QList<HubActivityEntry> sixty = range(60, 1);
    hubpagerules::ActivityMerge merge = hubpagerules::absorbActivity(sixty, range(61, 61), false);
    QCOMPARE(merge.activity.size(), 60);
    QCOMPARE(merge.activity.first().id, 61);
    QCOMPARE(merge.activity.last().id, 2);

    // An old entry arriving late is the 61st-newest: it is fresh, and not kept.
    merge = hubpagerules::absorbActivity(merge.activity, range(1, 1), false);
    // Id 1 was dropped by the first merge, and freshness is judged against the entries still
    // shown. It therefore counts as fresh again although the cap removes it at once.
    QCOMPARE(ids(merge.fresh), QList<qint64>{1});
    QCOMPARE(merge.activity.size(), 60);
    QCOMPARE(merge.activity.last().id, 2);

    // A load's 30 plus the stream's newer ones.
    merge = hubpagerules::absorbActivity(range(30, 1), range(35, 25), false);
    // The ranges overlap in ids 25 to 30, so of the 11 incoming entries only 31 to 35 are new: 30
    // + 5 = 35, well under the cap of 60.
    QCOMPARE(merge.activity.size(), 35);
    QCOMPARE(ids(merge.fresh), (QList<qint64>{35, 34, 33, 32, 31}));
}

void TestHubPageRules::activityTime_data()
{
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("time");

    // The expected text has a narrow no-break space before "PM"; activityTime() turns it into a
    // plain space on both sides before comparing.
    QTest::addRow("UTC, English") << u"2026-05-01T18:30:00Z"_s << u"UTC"_s << u"en_US"_s << u"6:30\u202fPM"_s;
    // Berlin is on summer time on 1 May, two hours ahead of UTC, so 18:30 becomes 20:30.
    QTest::addRow("another zone, German") << u"2026-05-01T18:30:00Z"_s << u"Europe/Berlin"_s << u"de_DE"_s << u"20:30"_s;
    // The offset is taken off first: 18:30 at +02:00 is 16:30 UTC. The 59.25 seconds are cut
    // rather than rounded, which would have given 16:31.
    QTest::addRow("fraction and offset") << u"2026-05-01T18:30:59.250+02:00"_s << u"UTC"_s << u"de_DE"_s << u"16:30"_s;
    // Hours and minutes whatever the locale's short format holds: the C locale's carries seconds.
    QTest::addRow("C") << u"2026-05-01T06:36:05Z"_s << u"UTC"_s << u"C"_s << u"06:36"_s;
    // The separator comes from the locale, a dot here, and the hour has no leading zero, unlike
    // the C locale's 06:36.
    QTest::addRow("Finnish") << u"2026-05-01T06:36:05Z"_s << u"UTC"_s << u"fi_FI"_s << u"6.36"_s;
    // The part of the day stands before the time in this locale, so its place must come from the
    // locale's format and not be added at the end.
    QTest::addRow("Korean") << u"2026-05-01T18:36:05Z"_s << u"UTC"_s << u"ko_KR"_s << u"오후 6:36"_s;
    QTest::addRow("Canadian French") << u"2026-05-01T18:36:05Z"_s << u"UTC"_s << u"fr_CA"_s << u"18 h 36"_s;
    // Text that cannot be read as a time gives an empty string, the same as empty input in the
    // next row.
    QTest::addRow("not a hub time") << u"yesterday"_s << u"UTC"_s << u"en_US"_s << QString();
    QTest::addRow("empty") << QString() << u"UTC"_s << u"en_US"_s << QString();
}

void TestHubPageRules::activityTime()
{
    QFETCH(QString, at);
    QFETCH(QString, zone);
    QFETCH(QString, locale);
    QFETCH(QString, time);

    const QLocale loc(locale);
    QString shown = hubpagerules::activityTime(at, loc, QTimeZone(zone.toUtf8()));
    // Locale data differ in their spaces before "PM": compare the words.
    shown.replace(u'\u202f', u' ');
    time.replace(u'\u202f', u' ');
    QCOMPARE(shown, time);
}

void TestHubPageRules::header_data()
{
    QTest::addColumn<QString>("answer"); // "none", "self", "selfNoName", "other"
    QTest::addColumn<bool>("replaced");
    // "-" is needed because an empty string is a case of its own: a self member that exists but
    // has no name.
    QTest::addColumn<QString>("selfName"); // the self member's name; "-" for no self member
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<bool>("canRename");
    QTest::addColumn<QString>("memberName");

    // Without an answer the names saved on this computer are shown, and renaming is off.
    QTest::addRow("nothing known") << u"none"_s << false << u"-"_s << u"Maple House"_s << false << u"Study computer"_s;
    QTest::addRow("the hub's own name") << u"self"_s << false << u"Ann's laptop"_s << u"Oak House"_s << true
                                        << u"Ann's laptop"_s;
    // Renaming depends on the right hub having answered, not on its having a name: the title falls
    // back to the saved name and can still be edited.
    QTest::addRow("the hub reports no name") << u"selfNoName"_s << false << u"-"_s << u"Maple House"_s << true
                                             << u"Study computer"_s;
    QTest::addRow("empty self name") << u"self"_s << false << QString() << u"Oak House"_s << true << u"Study computer"_s;
    // When another hub answers at the address, both its name "Cabin" and its self member are
    // ignored in favour of the saved names, and renaming is off.
    QTest::addRow("replaced wins") << u"other"_s << true << u"Ann's laptop"_s << u"Maple House"_s << false
                                   << u"Study computer"_s;
}

void TestHubPageRules::header()
{
    QFETCH(QString, answer);
    QFETCH(bool, replaced);
    QFETCH(QString, selfName);
    QFETCH(QString, displayName);
    QFETCH(bool, canRename);
    QFETCH(QString, memberName);

    std::optional<HubInfo> known;
    if (answer == u"self")
        known = info(u"hub-maple"_s, u"Oak House"_s);
    else if (answer == u"selfNoName")
        known = info(u"hub-maple"_s, QString());
    else if (answer == u"other")
        known = info(u"hub-other"_s, u"Cabin"_s);
    QList<HubMember> members;
    // Another member always comes first in the list, so picking the first entry instead of the one
    // marked isSelf would give "Bea" and fail.
    HubMember other;
    other.id = u"m0"_s;
    other.name = u"Bea"_s;
    other.role = u"owner"_s;
    members.append(other);
    if (selfName != u"-") {
        HubMember me;
        me.id = u"m1"_s;
        me.name = selfName;
        me.role = u"member"_s;
        me.isSelf = true;
        members.append(me);
    }
    QCOMPARE(hubpagerules::displayName(saved(), known, replaced), displayName);
    QCOMPARE(hubpagerules::canRename(known, replaced), canRename);
    QCOMPARE(hubpagerules::macMemberName(saved(), members, replaced), memberName);
    // The line takes the name as an argument, so it is checked with the table's expected name;
    // address and port come from saved().
    QCOMPARE(hubpagerules::joinedAsLine(saved(), memberName), u"192.168.1.40:8420 · joined as "_s + memberName);
}

void TestHubPageRules::draftName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // "kept" is what stays in the editor, "sent" what goes to the hub. They differ because
    // limiting the draft leaves spaces and line breaks as typed, and cleaning happens only later.
    QTest::addColumn<QString>("sent"); // empty: cannot be saved

    const QString eighty = QString(80, u'a');
    const QString flag = u"\U0001F1F3\U0001F1F4"_s; // one character, four UTF-16 units
    QTest::addRow("short") << u"Oak House"_s << u"Oak House"_s << u"Oak House"_s;
    QTest::addRow("80 characters") << eighty << eighty << eighty;
    QTest::addRow("81st character") << eighty + u"b"_s << eighty << eighty;
    // The two leading spaces use up two of the 80 places, leaving room for 78 letters. Trimming
    // then removes the spaces without bringing back the letters that were cut.
    QTest::addRow("spaces count as typed") << u"  "_s + eighty << u"  "_s + QString(78, u'a') << QString(78, u'a');
    // The flag is the 80th character and stays in the draft, where "y" is cut. The name to send
    // has a tighter measure: the flag no longer fits and is dropped whole, leaving the 79 letters.
    QTest::addRow("characters, not code units") << QString(79, u'x') + flag + u"y"_s << QString(79, u'x') + flag
                                                << QString(79, u'x');
    // The draft is left as typed, but nothing remains after trimming, so it cannot be saved.
    QTest::addRow("only spaces") << u"   \t"_s << u"   \t"_s << QString();
    // Inside the name the line break becomes one space; the space in front and the break at the
    // end disappear.
    QTest::addRow("line breaks collapse") << u" Oak\nHouse\r\n"_s << u" Oak\nHouse\r\n"_s << u"Oak House"_s;
    // Two control characters in a row turn into a single space. The _s literal takes its length
    // from the array, so the null character does not end the string early.
    QTest::addRow("control characters collapse") << u"Oak\u0007\u0000House"_s << u"Oak\u0007\u0000House"_s
                                                 << u"Oak House"_s;
}

void TestHubPageRules::draftName()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QString, sent);

    // The steps run in the order limit, trim, send. nameToSend() is given the trimmed draft, and
    // only when something is left of it.
    const QString draft = hubpagerules::limitDraftName(typed);
    QCOMPARE(draft, kept);
    const QString trimmed = hubpagerules::trimmedDraft(draft);
    QCOMPARE(trimmed.isEmpty(), sent.isEmpty());
    if (!sent.isEmpty())
        QCOMPARE(hubpagerules::nameToSend(trimmed), sent);
}

void TestHubPageRules::nameToAdopt_data()
{
    QTest::addColumn<QString>("hubId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("adopted"); // empty: none

    QTest::addRow("a new name") << u"hub-maple"_s << u"Oak House"_s << u"Oak House"_s;
    QTest::addRow("the same name") << u"hub-maple"_s << u"Maple House"_s << QString();
    QTest::addRow("an empty name") << u"hub-maple"_s << QString() << QString();
    // The name differs from the saved one, but so does the hub id, and a different hub must not
    // rename the saved entry.
    QTest::addRow("another hub") << u"hub-other"_s << u"Cabin"_s << QString();
}

void TestHubPageRules::nameToAdopt()
{
    QFETCH(QString, hubId);
    QFETCH(QString, name);
    QFETCH(QString, adopted);
    // No name to adopt is read as an empty string here, which is how the table writes "none".
    const std::optional<QString> got = hubpagerules::nameToAdopt(info(hubId, name), saved());
    QCOMPARE(got.value_or(QString()), adopted);
}

void TestHubPageRules::missingHub()
{
    const QString explanation = hubpagerules::missingHubExplanation(u"192.168.1.40"_s, 8420);
    // The address and port must appear in the opening sentence, and the paragraph break after it
    // is part of the expected text.
    QVERIFY(explanation.startsWith(
        u"Something is answering at 192.168.1.40:8420, but it isn't the hub saved here — it's a different one, with its own identity.\n\n"_s));
    QVERIFY(explanation.contains(u"from this computer."_s));
    QVERIFY(explanation.contains(u"everything this computer remembered about it."_s));
    QVERIFY(!explanation.contains(u"Mac"_s));

    // info() sets claimed to true, so the first comparison covers the claimed wording; the flag is
    // then cleared for the other one.
    HubInfo other = info(u"hub-other"_s, u"Cabin"_s);
    QCOMPARE(hubpagerules::replacementFact(u"10.0.0.7"_s, 8420, other),
             u"The hub answering at 10.0.0.7:8420 is already claimed — if that was you, it has its own row under My Hubs in the sidebar."_s);
    other.claimed = false;
    const QString unclaimed =
        u"The hub answering at 10.0.0.7:8420 hasn't been claimed yet. Set up a hub lists it under “Found on your network”, ready to claim."_s;
    QCOMPARE(hubpagerules::replacementFact(u"10.0.0.7"_s, 8420, other), unclaimed);
    // With no details about the answering hub the notice uses the unclaimed wording, not the claim
    // that it belongs to someone.
    QCOMPARE(hubpagerules::replacementFact(u"10.0.0.7"_s, 8420, std::nullopt), unclaimed);
}

// Device reloads follow new "interviewed" events by identity, not by counting a capped list.
void TestHubPageRules::interviewedEvents()
{
    const auto event = [](const QString &at, const QString &ieee, const QString &type) {
        HubZigbeeEvent e;
        e.at = at;
        e.ieee = ieee;
        e.type = type;
        return e;
    };
    const HubZigbeeEvent a = event(u"t1"_s, u"0x01"_s, u"interviewed"_s);
    const HubZigbeeEvent b = event(u"t2"_s, u"0x02"_s, u"interviewed"_s);
    const HubZigbeeEvent joined = event(u"t3"_s, u"0x03"_s, u"joined"_s);

    // The "joined" event is skipped and the repeated a is reported once. The ids come out in the
    // order in which they first appear.
    QCOMPARE(hubpagerules::newInterviewedEvents({}, {a, joined, b, a}), (QStringList{a.id(), b.id()}));
    // a was seen before and the other event is new but of the wrong type, so there is no reason to
    // reload.
    QCOMPARE(hubpagerules::newInterviewedEvents({a.id()}, {a, joined}), QStringList());
    // A capped list that lost its oldest event while gaining a new one still has news.
    QCOMPARE(hubpagerules::newInterviewedEvents({a.id()}, {b}), QStringList{b.id()});
    // Known ids that vanish from the list are not news.
    QCOMPARE(hubpagerules::newInterviewedEvents({a.id(), b.id()}, {}), QStringList());
}

void TestHubPageRules::tabs()
{
    QCOMPARE(HubTab::all().size(), 5);
    QStringList raws, titles;
    // Each raw value must lead back to its own tab. The lists gathered here are compared in order
    // below, so rearranging HubTab::all() fails the test as well.
    for (HubTab::Tab tab : HubTab::all()) {
        raws.append(HubTab::rawValue(tab));
        titles.append(HubTab::title(tab));
        QCOMPARE(HubTab::fromRawValue(HubTab::rawValue(tab)), std::optional(tab));
    }
    QCOMPARE(raws, (QStringList{u"overview"_s, u"devices"_s, u"zigbee"_s, u"people"_s, u"ai"_s}));
    QCOMPARE(titles, (QStringList{u"Overview"_s, u"Devices"_s, u"Zigbee & MQTT"_s, u"People & access"_s, u"AI"_s}));
    // Raw values are matched with their case: "Overview" is the title, "overview" the raw value.
    // An empty string leads to no tab.
    QVERIFY(!HubTab::fromRawValue(u"Overview"_s));
    QVERIFY(!HubTab::fromRawValue(QString()));
    QCOMPARE(HubTab::streams(HubTab::Overview), QSet<Stream>{Stream::Zigbee});
    QCOMPARE(HubTab::streams(HubTab::Devices), (QSet<Stream>{Stream::Zigbee, Stream::Ai}));
    QCOMPARE(HubTab::streams(HubTab::Zigbee), (QSet<Stream>{Stream::Mqtt, Stream::Zigbee}));
    // This tab needs no stream, so an empty set is a valid answer.
    QCOMPARE(HubTab::streams(HubTab::People), QSet<Stream>());
    QCOMPARE(HubTab::streams(HubTab::Ai), QSet<Stream>{Stream::Ai});
    QCOMPARE(HubTabOption::all().first().label, u"Overview"_s);

    HubAccess access;
    QCOMPARE(int(hubpagerules::rolesSection(std::nullopt)), int(HubSectionForm::Note));
    QCOMPARE(int(hubpagerules::rolesSection(access)), int(HubSectionForm::Note));
    // A list that is there but empty still gives the note. Only the step below, with at least one
    // role, turns the section into a card.
    access.roles = QList<HubRole>();
    QCOMPARE(int(hubpagerules::rolesSection(access)), int(HubSectionForm::Note));
    access.roles = QList<HubRole>{HubRole{}};
    QCOMPARE(int(hubpagerules::rolesSection(access)), int(HubSectionForm::Card));
}

// Runs the tests with a QCoreApplication and no GUI, so no display is needed. The moc file is
// included after it because the Q_OBJECT class is declared in this source file rather than in a
// header.
QTEST_GUILESS_MAIN(TestHubPageRules)
#include "tst_hubpagerules.moc"
