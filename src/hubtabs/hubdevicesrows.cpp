/*
 * Turns the hub's device list and its schema library into keyed rows for QML lists. Both setters
 * pass the held rows, the new rows and a key function to applyRows, and data() then answers a role
 * from the row held at that index. Sentences and labels come partly from HubDevicesTab and partly
 * from the strings here. A role needs its enum value, a case in data() and an entry in roleNames()
 * to reach a delegate.
 */
#include "hubtabs/hubdevicesrows.h"

#include "hubtabs/devicewording.h"

using namespace Qt::StringLiterals;

// The device id is the key, so a row with the same id but a new name or room is the same device
// changed, not one removed and another added.
void HubDeviceRowsModel::setRows(const QList<Row> &rows)
{
    applyRows(m_rows, rows, [](const Row &r) { return r.device.id; });
}

QVariant HubDeviceRowsModel::data(const QModelIndex &index, int role) const
{
    // isValid() already rules out a negative row; the size test stops at() from being reached with
    // a row past the end.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    const HubDeviceSummary &d = row.device;
    // The recognition may be empty, so each role below tests r before it looks inside.
    const std::optional<HubDeviceRecognition> &r = d.recognition;
    const bool zigbee = d.adapter == u"zigbee";
    switch (role) {
    case DeviceIdRole:
        return d.id;
    case NameRole:
        return d.name;
    case SummaryRole:
        return HubDevicesTab::recognitionSummary(d);
    case StatusRole:
        return HubDevicesTab::statusLabel(d);
    case NeedsReviewRole:
        return d.needsReview;
    case RoomIdRole:
        return d.roomId.value_or(QString());
    case RoomNameRole:
        return row.roomName;
    case IsLastRole:
        return row.isLast;
    case HasDetailsRole:
        return r && r->exposesHash.has_value();
    case HashRole:
        return r ? r->exposesHash.value_or(QString()) : QString();
    case UncoveredRole:
        // The label is added only when there are names to follow it: two entries "a" and "b" give
        // "No representation at all: a, b", an empty list gives an empty string.
        return r && !r->uncovered.isEmpty() ? u"No representation at all: "_s + r->uncovered.join(u", "_s) : QString();
    case UnmappedRole:
        return r && !r->unmapped.isEmpty() ? u"Generic controls only: "_s + r->unmapped.join(u", "_s) : QString();
    case CanUseLibraryRole:
        return row.canUseLibrary;
    case IsZigbeeRole:
        return zigbee;
    case CanDownloadRole:
        return row.canDownload;
    case FootnoteRole:
        // Tested before zigbee because a Zigbee device can also use the library, and then the
        // wider sentence applies. The second sentence is left for Zigbee devices without library
        // use.
        if (row.canUseLibrary)
            return u"Schemas are shared by every device of this model, here and on any hub you upload them to."_s;
        if (zigbee)
            return u"Schemas are shared by every device of this model, so this covers all of them."_s;
        return QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> HubDeviceRowsModel::roleNames() const
{
    return {{DeviceIdRole, "deviceId"},
            {NameRole, "name"},
            {SummaryRole, "summary"},
            {StatusRole, "status"},
            {NeedsReviewRole, "needsReview"},
            {RoomIdRole, "roomId"},
            {RoomNameRole, "roomName"},
            {IsLastRole, "isLast"},
            {HasDetailsRole, "hasDetails"},
            {HashRole, "schemaHash"},
            {UncoveredRole, "uncoveredLine"},
            {UnmappedRole, "unmappedLine"},
            {CanUseLibraryRole, "canUseLibrary"},
            {IsZigbeeRole, "isZigbee"},
            {CanDownloadRole, "canDownload"},
            {FootnoteRole, "footnote"}};
}

// Keyed by schema hash. isLast is part of a row's equality, so appending an entry changes two
// rows: the new one and the former last one.
void HubSchemaRowsModel::setEntries(const QList<HubMappingEntry> &entries)
{
    QList<Row> rows;
    rows.reserve(entries.size());
    for (const HubMappingEntry &entry : entries)
        rows.append({entry, false});
    if (!rows.isEmpty())
        rows.last().isLast = true;
    applyRows(m_rows, rows, [](const Row &r) { return r.entry.exposesHash; });
}

QVariant HubSchemaRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    const HubMappingEntry &e = row.entry;
    switch (role) {
    case HashRole:
        return e.exposesHash;
    case DisplayNameRole:
        return e.displayName();
    case SummaryRole:
        return HubDevicesTab::mappingSummary(e);
    case BadgeRole:
        // Only the source "imported" counts as a file; every other value gets the AI badge.
        return e.source == u"imported" ? u"From a file"_s : u"From AI"_s;
    case RejectedRole:
        return e.isRejected();
    case ProblemsRole:
        // mid() stops at the end of the list, so nine problems give the first six and four give
        // all four.
        return e.isRejected() ? e.problemList().mid(0, 6) : QStringList();
    case IsLastRole:
        return row.isLast;
    default:
        return {};
    }
}

QHash<int, QByteArray> HubSchemaRowsModel::roleNames() const
{
    return {{HashRole, "schemaHash"}, {DisplayNameRole, "displayName"}, {SummaryRole, "summary"},
            {BadgeRole, "badge"},     {RejectedRole, "rejected"},       {ProblemsRole, "problems"},
            {IsLastRole, "isLast"}};
}
