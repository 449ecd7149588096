#include "wizard/foundhubsmodel.h"

#include "connection/bonjourbrowser.h"
#include "connection/hubstore.h"
#include "design/tones.h"
#include "wizard/wizardstage.h"

#include <algorithm>

void FoundHubsModel::follow(BonjourBrowser *browser, HubStore *store)
{
    if (m_browser)
        disconnect(m_browser, nullptr, this, nullptr);
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_browser = browser;
    m_store = store;
    if (browser)
        connect(browser, &BonjourBrowser::hubsChanged, this, &FoundHubsModel::refresh);
    if (store)
        connect(store, &HubStore::hubsChanged, this, &FoundHubsModel::refresh);
    refresh();
}

void FoundHubsModel::refresh()
{
    const QList<KnownHub> saved = m_store ? m_store->hubs() : QList<KnownHub>();
    QList<FoundHubRow> rows;
    if (m_browser) {
        for (const DiscoveredHub &hub : m_browser->hubs())
            rows << FoundHubRow{hub, isSaved(hub, saved)};
    }
    setRows(rows);
}

bool FoundHubsModel::isSaved(const DiscoveredHub &hub, const QList<KnownHub> &saved)
{
    if (!hub.hubID)
        return false;
    return std::any_of(saved.begin(), saved.end(), [&](const KnownHub &k) { return k.hubID == *hub.hubID; });
}

QString FoundHubsModel::addressLine(const DiscoveredHub &hub)
{
    if (!hub.host)
        return {};
    return *hub.host + QLatin1Char(':') + QString::number(hub.port.value_or(WizardStage::kHubPort));
}

int FoundHubsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FoundHubsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FoundHubRow &row = m_rows.at(index.row());
    const bool claimed = row.hub.claimed.value_or(false);
    switch (role) {
    case IdentityRole:
        return row.hub.id();
    case Qt::DisplayRole:
    case ServiceNameRole:
        return row.hub.serviceName;
    case AddressRole:
        return addressLine(row.hub);
    case SavedRole:
        return row.saved;
    case SymbolRole:
        return row.saved ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("server.rack");
    case BadgeTextRole:
        return row.saved ? QStringLiteral("In My Hubs") : claimed ? QStringLiteral("Claimed") : QStringLiteral("Ready to claim");
    case BadgeToneRole:
        return int(!row.saved && claimed ? StatusBadgeTone::Neutral : StatusBadgeTone::Positive);
    case ActionTextRole:
        return row.saved ? QStringLiteral("Open") : claimed ? QString() : QStringLiteral("Claim");
    case IsFirstRole:
        return row.hub.id() == m_rows.first().hub.id();
    default:
        return {};
    }
}

QHash<int, QByteArray> FoundHubsModel::roleNames() const
{
    return {
        {IdentityRole, "identity"},   {ServiceNameRole, "serviceName"}, {AddressRole, "address"},
        {SavedRole, "saved"},         {SymbolRole, "symbol"},           {BadgeTextRole, "badgeText"},
        {BadgeToneRole, "badgeTone"}, {ActionTextRole, "actionText"},   {IsFirstRole, "isFirst"},
    };
}

void FoundHubsModel::setRows(const QList<FoundHubRow> &rows)
{
    const qsizetype countBefore = m_rows.size();
    const QString firstBefore = m_rows.isEmpty() ? QString() : m_rows.first().hub.id();
    auto isWanted = [&](const QString &id) {
        return std::any_of(rows.begin(), rows.end(), [&](const FoundHubRow &r) { return r.hub.id() == id; });
    };
    // Rows of hubs no longer listed go first, from the end.
    for (qsizetype row = m_rows.size() - 1; row >= 0; --row) {
        if (!isWanted(m_rows.at(row).hub.id())) {
            beginRemoveRows({}, int(row), int(row));
            m_rows.removeAt(row);
            endRemoveRows();
        }
    }
    // Then each place in turn: the row already there, a later row moved up, or a new row.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const FoundHubRow &wanted = rows.at(i);
        qsizetype found = -1;
        for (qsizetype row = i; row < m_rows.size(); ++row) {
            if (m_rows.at(row).hub.id() == wanted.hub.id()) {
                found = row;
                break;
            }
        }
        if (found < 0) {
            beginInsertRows({}, int(i), int(i));
            m_rows.insert(i, wanted);
            endInsertRows();
            continue;
        }
        if (found != i) {
            beginMoveRows({}, int(found), int(found), {}, int(i));
            m_rows.move(found, i);
            endMoveRows();
        }
        if (!(m_rows.at(i) == wanted)) {
            m_rows[i] = wanted;
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }
    // A new first row loses its divider, a former one gains it.
    const QString firstAfter = m_rows.isEmpty() ? QString() : m_rows.first().hub.id();
    if (firstAfter != firstBefore) {
        for (qsizetype row = 0; row < m_rows.size(); ++row) {
            const QString id = m_rows.at(row).hub.id();
            if (id == firstAfter || id == firstBefore)
                emit dataChanged(index(int(row)), index(int(row)), {IsFirstRole});
        }
    }
    if (m_rows.size() != countBefore)
        emit countChanged();
}
