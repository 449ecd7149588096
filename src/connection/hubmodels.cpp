/*
 * Presents the hub store, the network browser and the status monitor as flat lists with named
 * roles. Each model keeps its own copy of the rows, filled in the constructor. A change signal
 * from a service leads to refresh(), which fetches the current list and passes it to applyRows
 * with a function that gives each row's key. data() reads only the copy, so what a view sees
 * changes only through refresh().
 */
#include "connection/hubmodels.h"

#include "connection/bonjourbrowser.h"
#include "connection/hubstore.h"
#include "records/recordsupport.h"

ClaimedHubsModel::ClaimedHubsModel(HubStore *store, QObject *parent) : KeyedRowsModel(parent), m_store(store)
{
    connect(store, &HubStore::hubsChanged, this, &ClaimedHubsModel::refresh);
    // Assigned directly, without applyRows: no view can be attached during construction, so there
    // is nobody to tell about new rows.
    m_rows = store->hubs();
}

void ClaimedHubsModel::refresh()
{
    // The pointer turns null when the store is destroyed; the model then keeps the last rows it
    // had.
    if (m_store)
        applyRows<KnownHub>(m_rows, m_store->hubs(), [](const KnownHub &hub) { return hub.hubID; });
}

QVariant ClaimedHubsModel::data(const QModelIndex &index, int role) const
{
    // Accepts only a valid top-level index of this model, which keeps the at() below within the
    // list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const KnownHub &hub = m_rows.at(index.row());
    switch (role) {
    case HubRole: return QVariant::fromValue(hub);
    case HubIDRole: return hub.hubID;
    case Qt::DisplayRole:
    case NameRole: return hub.name;
    case HostRole: return hub.host;
    case PortRole: return hub.port;
    case MemberNameRole: return hub.memberName;
    default: return {};
    }
}

QHash<int, QByteArray> ClaimedHubsModel::roleNames() const
{
    // Qt::DisplayRole has no name here, so QML reads the same text through "name".
    return {{HubRole, "hub"},   {HubIDRole, "hubID"}, {NameRole, "name"},
            {HostRole, "host"}, {PortRole, "port"},   {MemberNameRole, "memberName"}};
}

AnnouncedHubsModel::AnnouncedHubsModel(BonjourBrowser *browser, QObject *parent)
    : KeyedRowsModel(parent), m_browser(browser)
{
    connect(browser, &BonjourBrowser::hubsChanged, this, &AnnouncedHubsModel::refresh);
    m_rows = browser->hubs();
}

void AnnouncedHubsModel::refresh()
{
    // The key is the service name, not the hub ID: an announcement whose host or port changes
    // under the same name is still the same row.
    if (m_browser)
        applyRows<DiscoveredHub>(m_rows, m_browser->hubs(), [](const DiscoveredHub &hub) { return hub.serviceName; });
}

QVariant AnnouncedHubsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DiscoveredHub &hub = m_rows.at(index.row());
    switch (role) {
    case HubRole: return QVariant::fromValue(hub);
    case IDRole: return hub.id();
    case Qt::DisplayRole:
    case ServiceNameRole: return hub.serviceName;
    case HubIDRole: return hub.hubIDValue();
    case ClaimedRole: return hub.claimedValue();
    case HostRole: return hub.hostValue();
    case PortRole: return hub.portValue();
    default: return {};
    }
}

QHash<int, QByteArray> AnnouncedHubsModel::roleNames() const
{
    return {{HubRole, "hub"},         {IDRole, "id"},     {ServiceNameRole, "serviceName"}, {HubIDRole, "hubID"},
            {ClaimedRole, "claimed"}, {HostRole, "host"}, {PortRole, "port"}};
}

HubStatusModel::HubStatusModel(HubStore *store, HubStatusMonitor *monitor, QObject *parent)
    : KeyedRowsModel(parent), m_store(store), m_monitor(monitor)
{
    connect(store, &HubStore::hubsChanged, this, &HubStatusModel::refresh);
    connect(monitor, &HubStatusMonitor::connectionsChanged, this, &HubStatusModel::refresh);
    connect(monitor, &HubStatusMonitor::infosChanged, this, &HubStatusModel::refresh);
    connect(monitor, &HubStatusMonitor::lastAnsweredChanged, this, &HubStatusModel::refresh);
    // These rows are joined from two services, so the first fill takes the same path as later
    // ones, starting from an empty list.
    refresh();
}

void HubStatusModel::refresh()
{
    if (!m_store)
        return;
    QList<Row> next;
    next.reserve(m_store->hubs().size());
    for (const KnownHub &hub : m_store->hubs()) {
        Row row;
        row.hub = hub;
        // Without a monitor each row keeps its defaults: Checking, not replaced, an invalid time
        // and no info. A missing store, by contrast, leaves the old rows untouched.
        if (m_monitor) {
            row.connection = m_monitor->connection(hub);
            row.replaced = m_monitor->isReplaced(hub);
            row.lastAnswered = m_monitor->lastAnswered(hub).value_or(QDateTime());
            row.info = m_monitor->info(hub);
        }
        next.append(std::move(row));
    }
    // Every signal rebuilds all rows, even if one hub changed. With hubs A and B and a new answer
    // from B, both keys stay, A's row compares equal and only B's differs.
    applyRows<Row>(m_rows, next, [](const Row &row) { return row.hub.hubID; });
}

QVariant HubStatusModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case HubIDRole: return row.hub.hubID;
    case Qt::DisplayRole:
    case NameRole: return row.hub.name;
    case ConnectionRole: return QVariant::fromValue(row.connection);
    case ReplacedRole: return row.replaced;
    case LastAnsweredRole: return row.lastAnswered;
    case InfoRole: return records::optionalValue(row.info);
    default: return {};
    }
}

QHash<int, QByteArray> HubStatusModel::roleNames() const
{
    return {{HubIDRole, "hubID"},       {NameRole, "name"},
            {ConnectionRole, "connection"}, {ReplacedRole, "replaced"},
            {LastAnsweredRole, "lastAnswered"}, {InfoRole, "info"}};
}
