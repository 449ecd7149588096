#pragma once

// The devices tab's rules over its lists: the room menu's groups and labels, and the sentences
// its schema operations end with. Pure functions, no state.

#include "records/devices.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqml.h>

#include <optional>

struct HubMappingEntry;
struct HubMappingImport;

// One heading of a device's room menu with the rooms listed under it. Identity: `title`.
struct HubRoomGroup
{
    QString title;
    QList<HubRoom> rooms;
    friend bool operator==(const HubRoomGroup &, const HubRoomGroup &) = default;
};

// One line of a room menu as the view lists it: a group's heading, or a room under it.
struct HubRoomMenuItem
{
    Q_GADGET
    QML_VALUE_TYPE(hubRoomMenuItem)
    Q_PROPERTY(bool heading MEMBER heading CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString roomId MEMBER roomId CONSTANT)
public:
    bool heading = false;
    QString title;  // the group's title or the room's name
    QString roomId; // a room's id; empty for a heading
    friend bool operator==(const HubRoomMenuItem &, const HubRoomMenuItem &) = default;
};

struct HubRoomMenuItemList
{
    Q_GADGET
    QML_FOREIGN(QList<HubRoomMenuItem>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(HubRoomMenuItem)
};

namespace HubDevicesTab {

// One group per zone that holds rooms (in the zones' order, its rooms in the rooms' order), then
// the rooms without a listed zone under "No zone" — or "Rooms" when no zone made a group.
QList<HubRoomGroup> roomGroups(const QList<HubRoom> &rooms, const QList<HubZone> &zones);
// The groups as the menu lists them: each heading followed by its rooms.
QList<HubRoomMenuItem> roomMenu(const QList<HubRoomGroup> &groups);

// The name of the device's room; "No room" without one, or when no listed room has its id.
QString roomName(const HubDeviceSummary &device, const QList<HubRoom> &rooms);

// The first library entry for a schema hash.
std::optional<HubMappingEntry> mappingFor(const QList<HubMappingEntry> &mappings, const QString &hash);

// The name the save panel proposes for a schema: the entry's export name (or "vantory-mapping.json"
// without an entry), cut to whole characters so that it fits a file name of 255 bytes, ".json" kept.
QString proposedFileName(const std::optional<HubMappingEntry> &entry);

// After an accepted upload: "<file> accepted and applied to N devices." (or "<file> accepted."),
// with the sentence about a slightly different device version when the hub says so.
QString uploadAcceptedNote(const QString &fileName, const HubMappingImport &answer);
// After the hub refused an uploaded schema: its first three problems and what to do next (no
// second full stop when the last problem ends a sentence).
QString uploadRejectedProblem(const QString &fileName, const QStringList &problems);
// After the agent fixed a schema.
QString repairNote(qsizetype appliedTo);

} // namespace HubDevicesTab
