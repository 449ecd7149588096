#pragma once

// List models of hubs for the screens, each following one service with row-level changes
// (see KeyedRowsModel). `main` makes them over the app's services and hands them to QML.

#include "connection/hubstatusmonitor.h"
#include "connection/keyedrowsmodel.h"
#include "records/hubinfo.h"
#include "records/hubs.h"

#include <QDateTime>
#include <QPointer>

class BonjourBrowser;
class HubStore;

// The claimed hubs, in the store's (sidebar) order.
class ClaimedHubsModel : public KeyedRowsModel
{
    Q_OBJECT
public:
    enum Role { HubRole = Qt::UserRole + 1, HubIDRole, NameRole, HostRole, PortRole, MemberNameRole };
    Q_ENUM(Role)

    explicit ClaimedHubsModel(HubStore *store, QObject *parent = nullptr);

    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const QList<KnownHub> &hubs() const { return m_rows; }

private:
    void refresh();

    QPointer<HubStore> m_store;
    QList<KnownHub> m_rows;
};

// The hubs announced on the local network, in the browser's order.
class AnnouncedHubsModel : public KeyedRowsModel
{
    Q_OBJECT
public:
    enum Role { HubRole = Qt::UserRole + 1, IDRole, ServiceNameRole, HubIDRole, ClaimedRole, HostRole, PortRole };
    Q_ENUM(Role)

    explicit AnnouncedHubsModel(BonjourBrowser *browser, QObject *parent = nullptr);

    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const QList<DiscoveredHub> &hubs() const { return m_rows; }

private:
    void refresh();

    QPointer<BonjourBrowser> m_browser;
    QList<DiscoveredHub> m_rows;
};

// One row per claimed hub, in the store's order, with what the status monitor knows of it.
// A row changes (dataChanged) when its hub's reachability, last answer or answer time changes.
class HubStatusModel : public KeyedRowsModel
{
    Q_OBJECT
public:
    enum Role {
        HubIDRole = Qt::UserRole + 1,
        NameRole,
        ConnectionRole,   // HubStatusMonitor::Connection
        ReplacedRole,     // the hub's address answers as another hub
        LastAnsweredRole, // QDateTime, invalid when it never answered
        InfoRole,         // HubInfo of the last answer, undefined before one
    };
    Q_ENUM(Role)

    struct Row
    {
        KnownHub hub;
        HubStatusMonitor::Connection connection = HubStatusMonitor::Connection::Checking;
        bool replaced = false;
        QDateTime lastAnswered;
        std::optional<HubInfo> info;
        friend bool operator==(const Row &, const Row &) = default;
    };

    HubStatusModel(HubStore *store, HubStatusMonitor *monitor, QObject *parent = nullptr);

    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const QList<Row> &rows() const { return m_rows; }

private:
    void refresh();

    QPointer<HubStore> m_store;
    QPointer<HubStatusMonitor> m_monitor;
    QList<Row> m_rows;
};
