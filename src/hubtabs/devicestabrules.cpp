/*
 * Arranges rooms for the devices tab and words what it says about mapping files. roomGroups sorts
 * rooms under their zones, and roomMenu flattens those groups into one list of headings and rooms.
 * For mappings, an entry found by its hash supplies a file name cut to a byte limit, and the hub's
 * answer to an upload or a repair becomes a sentence for the user.
 */
#include "hubtabs/devicestabrules.h"

#include "records/schemas.h"

#include <QTextBoundaryFinder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace HubDevicesTab {

namespace {

QString devicesCount(qsizetype n)
{
    return QString::number(n) + (n == 1 ? u" device"_s : u" devices"_s);
}

// The longest run of whole characters from the start of `text` that takes at most `bytes` bytes in UTF-8.
QString leadingBytes(const QString &text, qsizetype bytes)
{
    if (text.toUtf8().size() <= bytes)
        return text;
    // Boundaries are UTF-16 positions while the limit is in bytes, so each longer prefix is
    // encoded to measure it. Stopping at graphemes keeps a letter with its combining accent. The
    // finder returns -1 past the end, which ends the loop.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        if (QStringView(text).left(at).toUtf8().size() > bytes)
            break;
        fits = at;
    }
    return text.left(fits);
}

} // namespace

QList<HubRoomGroup> roomGroups(const QList<HubRoom> &rooms, const QList<HubZone> &zones)
{
    QList<HubRoomGroup> groups;
    for (const HubZone &zone : zones) {
        HubRoomGroup group{zone.name, {}};
        for (const HubRoom &room : rooms) {
            if (room.zoneId == zone.id)
                group.rooms.append(room);
        }
        // A zone without rooms gets no heading.
        if (!group.rooms.isEmpty())
            groups.append(group);
    }
    HubRoomGroup rest;
    for (const HubRoom &room : rooms) {
        // A room whose zone id matches no listed zone counts as unzoned, so it still appears in
        // the last group.
        const bool zoned = room.zoneId
            && std::any_of(zones.cbegin(), zones.cend(), [&](const HubZone &z) { return z.id == *room.zoneId; });
        if (!zoned)
            rest.rooms.append(room);
    }
    if (!rest.rooms.isEmpty()) {
        // "No zone" makes sense only beside zone groups; alone, the group is just "Rooms".
        rest.title = groups.isEmpty() ? u"Rooms"_s : u"No zone"_s;
        groups.append(rest);
    }
    return groups;
}

QList<HubRoomMenuItem> roomMenu(const QList<HubRoomGroup> &groups)
{
    QList<HubRoomMenuItem> items;
    for (const HubRoomGroup &group : groups) {
        // The first value marks a heading, which carries no room id.
        items.append({true, group.title, {}});
        for (const HubRoom &room : group.rooms)
            items.append({false, room.name, room.id});
    }
    return items;
}

QString roomName(const HubDeviceSummary &device, const QList<HubRoom> &rooms)
{
    if (device.roomId) {
        for (const HubRoom &room : rooms) {
            if (room.id == *device.roomId)
                return room.name;
        }
    }
    // Reached both without a room id and with one that is not in the list.
    return u"No room"_s;
}

std::optional<HubMappingEntry> mappingFor(const QList<HubMappingEntry> &mappings, const QString &hash)
{
    // If several entries share the hash, the first one wins.
    for (const HubMappingEntry &entry : mappings) {
        if (entry.exposesHash == hash)
            return entry;
    }
    return std::nullopt;
}

QString proposedFileName(const std::optional<HubMappingEntry> &entry)
{
    static constexpr qsizetype kMaxFileNameBytes = 255;
    const QString suffix = u".json"_s;
    const QString name = entry ? entry->exportFileName() : u"vantory-mapping.json"_s;
    const QString stem = name.endsWith(suffix) ? name.chopped(suffix.size()) : name;
    // The suffix comes off before the cut and goes back after it, so a long name loses the end of
    // its stem but keeps ".json". That leaves 255 - 5 = 250 bytes for the stem.
    return leadingBytes(stem, kMaxFileNameBytes - suffix.size()) + suffix;
}

QString uploadAcceptedNote(const QString &fileName, const HubMappingImport &answer)
{
    QString note = answer.appliedTo.isEmpty()
        ? fileName + u" accepted."_s
        : fileName + u" accepted and applied to "_s + devicesCount(answer.appliedTo.size()) + u"."_s;
    if (answer.hashMismatch)
        note += u" It was written for a slightly different version of this device, so check the controls."_s;
    return note;
}

QString uploadRejectedProblem(const QString &fileName, const QStringList &problems)
{
    // The hub's problems are often sentences already: no second full stop after the last one.
    const QString listed = problems.mid(0, 3).join(u"; "_s);
    // At most three problems are listed, and the last of those decides the punctuation.
    const bool ended = listed.endsWith(u'.') || listed.endsWith(u'!') || listed.endsWith(u'?');
    return u"The hub can’t use "_s + fileName + u" yet: "_s + listed + (ended ? u" "_s : u". "_s)
        + u"It has been kept — use “Ask the agent to fix it”."_s;
}

QString repairNote(qsizetype appliedTo)
{
    if (appliedTo == 0)
        return u"The agent fixed the schema."_s;
    return u"The agent fixed the schema and applied it to "_s + devicesCount(appliedTo) + u"."_s;
}

} // namespace HubDevicesTab
