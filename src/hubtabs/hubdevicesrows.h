#pragma once

// The rows of the devices tab: one per device of the hub, in the hub's order, and one per schema
// of the hub's library. Each row carries what its entry shows, worked out once when the lists or
// the rooms change, so a change to one device updates one row.

#include "connection/keyedrowsmodel.h"
#include "records/devices.h"
#include "records/schemas.h"

#include <QtQml/qqml.h>

class HubDeviceRowsModel : public KeyedRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The devices tab's rows come from HubDevicesTabModel.")
public:
    enum Role {
        DeviceIdRole = Qt::UserRole + 1,
        NameRole,
        SummaryRole,     // how the hub understood it, and where it is when offline
        StatusRole,      // the badge's text
        NeedsReviewRole, // the badge's warning tone
        RoomIdRole,      // empty: no room
        RoomNameRole,
        IsLastRole,     // no divider below
        HasDetailsRole, // the recognition disclosure shows (a recognition with a schema hash)
        HashRole,       // the schema hash, or empty
        UncoveredRole,  // "No representation at all: …", or empty
        UnmappedRole,   // "Generic controls only: …", or empty
        CanUseLibraryRole,
        IsZigbeeRole,
        CanDownloadRole, // the library has an entry for its hash
        FootnoteRole,    // under the schema buttons, or empty when there are none
    };
    Q_ENUM(Role)

    struct Row
    {
        HubDeviceSummary device;
        QString roomName;
        bool isLast = false;
        bool canUseLibrary = false;
        bool canDownload = false;
        friend bool operator==(const Row &, const Row &) = default;
    };

    using KeyedRowsModel::KeyedRowsModel;

    void setRows(const QList<Row> &rows);
    const QList<Row> &rows() const { return m_rows; }

    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};

class HubSchemaRowsModel : public KeyedRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The devices tab's rows come from HubDevicesTabModel.")
public:
    enum Role {
        HashRole = Qt::UserRole + 1,
        DisplayNameRole,
        SummaryRole,
        BadgeRole, // "From a file" or "From AI"
        RejectedRole,
        ProblemsRole, // the first six of the hub's problems, for a rejected schema
        IsLastRole,
    };
    Q_ENUM(Role)

    struct Row
    {
        HubMappingEntry entry;
        bool isLast = false;
        friend bool operator==(const Row &, const Row &) = default;
    };

    using KeyedRowsModel::KeyedRowsModel;

    void setEntries(const QList<HubMappingEntry> &entries);
    const QList<Row> &rows() const { return m_rows; }

    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};
