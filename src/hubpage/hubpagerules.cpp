/*
 * Turns what is known of a hub (its saved record, its last answer, its members, devices and
 * activity) into the values and choices its page shows. Nothing is kept between calls: each
 * function works from its arguments and returns a new value. A true `replaced` makes the header
 * rules fall back to the saved record, and an empty `info` hides sections or mutes a figure. The
 * activity merge also returns flags that tell the caller which follow-up loads the new entries
 * call for.
 */
#include "hubpage/hubpagerules.h"

#include "design/tones.h"
#include "records/text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace hubpagerules {

namespace {

// QString::number ignores the locale and never groups digits, so port 8080 gives "host:8080"
// everywhere.
QString address(const QString &host, int port)
{
    return host + u':' + QString::number(port);
}

// The comparison is case-sensitive. The callers' prefixes end in a dot, so "role." matches
// "role.changed" but not "roles".
bool startsWithAny(const QString &kind, std::initializer_list<QStringView> prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&kind](QStringView p) { return kind.startsWith(p); });
}

} // namespace

QString displayName(const KnownHub &hub, const std::optional<HubInfo> &info, bool replaced)
{
    // `replaced` is tested first because `info` may then describe the other hub, whose name must
    // not appear on this one's page.
    if (!replaced && info && !info->name.isEmpty())
        return info->name;
    return hub.name;
}

bool canRename(const std::optional<HubInfo> &info, bool replaced)
{
    // An empty reported name doesn't block renaming; having an answer from the saved hub is
    // enough.
    return !replaced && info.has_value();
}

QString macMemberName(const KnownHub &savedHub, const QList<HubMember> &members, bool replaced)
{
    if (!replaced) {
        for (const HubMember &m : members) {
            if (m.isSelfMember()) {
                if (!m.name.isEmpty())
                    return m.name;
                // The search ends at the first self member even when its name is empty, so a later
                // self entry is never used and the saved name is returned.
                break;
            }
        }
    }
    return savedHub.memberName;
}

QString joinedAsLine(const KnownHub &hub, const QString &memberName)
{
    return address(hub.host, hub.port) + u" · joined as "_s + memberName;
}

QString limitDraftName(const QString &text)
{
    return records::leadingCharacters(text, kMaxNameCharacters);
}

QString trimmedDraft(const QString &text)
{
    return trimmed(text, TrimSet::BlanksAndLineBreaks);
}

QString nameToSend(const QString &draft)
{
    return collapseWhitespace(draft);
}

std::optional<QString> nameToAdopt(const HubInfo &answer, const KnownHub &savedHub)
{
    // The id check keeps another hub's name out of the saved record. An unchanged name also gives
    // nullopt, so a caller can take any value as a real change to store.
    if (answer.hubId != savedHub.hubID || answer.name.isEmpty() || answer.name == savedHub.name)
        return std::nullopt;
    return answer.name;
}

QString missingHubExplanation(const QString &host, int port)
{
    return u"Something is answering at "_s + address(host, port)
        + u", but it isn't the hub saved here — it's a different one, with its own identity.\n\n"_s
          u"That's what a reinstalled Raspberry Pi looks like from this computer. A hub's identity lives on the "_s
          u"Pi's disk, so writing a fresh card creates a new hub, and a Pi that comes back on the address the old "_s
          u"one had inherits everything this computer remembered about it. The access saved here belongs to the "_s
          u"hub that's gone, so nothing on this page can be read any more."_s;
}

QString replacementFact(const QString &host, int port, const std::optional<HubInfo> &replacement)
{
    const QString start = u"The hub answering at "_s + address(host, port);
    // Having no answer takes the same path as an unclaimed hub, so `claimed` is read only when
    // `replacement` holds a value.
    if (replacement && replacement->claimed)
        return start + u" is already claimed — if that was you, it has its own row under My Hubs in the sidebar."_s;
    return start + u" hasn't been claimed yet. Set up a hub lists it under “Found on your network”, ready to claim."_s;
}

ActivityMerge absorbActivity(const QList<HubActivityEntry> &current, const QList<HubActivityEntry> &incoming,
                             bool apiKeysLoaded)
{
    ActivityMerge merge;
    // Holds the ids of both lists as they are walked, so each duplicate test is a hash lookup
    // instead of a scan of up to kActivityCap entries.
    QSet<qint64> held;
    for (const HubActivityEntry &e : current)
        held.insert(e.id);
    for (const HubActivityEntry &e : incoming) {
        if (held.contains(e.id))
            continue;
        held.insert(e.id); // the same id twice in one list counts once
        merge.fresh.append(e);
    }
    if (merge.fresh.isEmpty()) {
        // `current` is passed through as it came, neither sorted nor cut, and all the flags stay
        // false.
        merge.activity = current;
        return merge;
    }
    // No fresh id equals a held one, so equal ids can only come from within `current`, and the
    // stable sort keeps those in their old order.
    merge.activity = merge.fresh + current;
    std::stable_sort(merge.activity.begin(), merge.activity.end(),
                     [](const HubActivityEntry &a, const HubActivityEntry &b) { return a.id > b.id; });
    // Cutting after the sort drops the lowest ids, wherever they came from: 55 held and 10 fresh
    // entries make 65, and the last 5 go.
    if (merge.activity.size() > kActivityCap)
        merge.activity.resize(kActivityCap);

    // Walks `fresh`, not the cut list, so an entry too old to be kept still sets its flags. One
    // entry can set several: a "member.joined" kind asks for members, and for API keys too once
    // those are loaded. std::as_const keeps the loop from detaching the list.
    for (const HubActivityEntry &e : std::as_const(merge.fresh)) {
        if (apiKeysLoaded && startsWithAny(e.kind, {u"apikey.", u"member.", u"role."}))
            merge.reloadApiKeys = true;
        if (startsWithAny(e.kind, {u"member.", u"role."}))
            merge.reloadMembers = true;
        if (e.isMemberJoined())
            merge.inviteUsed = true;
        if (e.isMemberSignedIn())
            merge.signInCodeUsed = true;
    }
    return merge;
}

QString activityTime(const QString &at, const QLocale &locale, const QTimeZone &zone)
{
    const std::optional<QDateTime> when = parseHubTimestamp(at);
    if (!when)
        return {};
    // The zone conversion must come before time(), since it can change the hour and the day: 23:30
    // UTC is 01:30 in a zone two hours ahead.
    return shortTimeOfDay(when->toTimeZone(zone).time(), locale);
}

QStringList newInterviewedEvents(const QSet<QString> &seen, const QList<HubZigbeeEvent> &events)
{
    QStringList fresh;
    for (const HubZigbeeEvent &e : events) {
        if (e.type != u"interviewed"_s)
            continue;
        const QString id = e.id();
        // `seen` is only read here, so the caller has to add the returned ids to it, or the next
        // call reports them again. The list's own lookup removes repeats while keeping the order
        // of the events.
        if (!seen.contains(id) && !fresh.contains(id))
            fresh.append(id);
    }
    return fresh;
}

QList<HubStat> overviewStats(const QList<HubDeviceSummary> &devices, const std::optional<HubInfo> &info)
{
    qsizetype offline = 0;
    qsizetype review = 0;
    // Set by a single offline device without `offlineElsewhere`. Three offline devices that all
    // have it show "3" in the normal tone; if one lacks it, the figure is still "3" but in the
    // warning tone.
    bool offlineUnexplained = false;
    for (const HubDeviceSummary &d : devices) {
        if (!d.online) {
            ++offline;
            if (!d.offlineElsewhere)
                offlineUnexplained = true;
        }
        if (d.needsReview)
            ++review;
    }
    return {
        {QString::number(devices.size()), u"devices"_s, StatStripTone::Normal},
        {QString::number(offline), u"offline"_s, offlineUnexplained ? StatStripTone::Warning : StatStripTone::Normal},
        {QString::number(review), u"need review"_s, StatStripTone::Normal},
        {info ? info->version : u"—"_s, u"hub version"_s, info ? StatStripTone::Normal : StatStripTone::Muted},
    };
}

bool showsSoftwareSection(const std::optional<HubInfo> &info)
{
    return info.has_value();
}

bool showsZigbeeProblemSection(const std::optional<HubInfo> &info)
{
    return info && info->zigbee && info->zigbee->problem;
}

bool showsRadiosSection(const std::optional<HubInfo> &info)
{
    return info && info->radio;
}

HubSectionForm::Form wifiSection(const std::optional<HubInfo> &info, bool holdsWifi)
{
    if (!info)
        return HubSectionForm::Hidden;
    // Tested before `holdsWifi`, so a member without that permission still gets the note.
    if (!info->wifiNetworks)
        return HubSectionForm::Note;
    return holdsWifi ? HubSectionForm::Card : HubSectionForm::Hidden;
}

HubSectionForm::Form apiKeysSection(const std::optional<HubInfo> &info)
{
    if (!info)
        return HubSectionForm::Hidden;
    return info->apiKeys ? HubSectionForm::Card : HubSectionForm::Note;
}

HubSectionForm::Form rolesSection(const std::optional<HubAccess> &access)
{
    // Never Hidden, unlike the two rules above: the note also stands while no access record has
    // arrived.
    return access && !access->allRoles().isEmpty() ? HubSectionForm::Card : HubSectionForm::Note;
}

} // namespace hubpagerules
