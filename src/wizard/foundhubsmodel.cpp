/*
 * Turns two live lists, the announced hubs and the saved ones, into the rows of one list view.
 * follow() ties the change signals of both sources to refresh(), which builds the complete list
 * anew and passes it to setRows(). That compares it with m_rows by hub identity and announces the
 * differences, so data() answers from the state of the last refresh and asks neither source
 * itself.
 */
#include "wizard/foundhubsmodel.h"

#include "connection/bonjourbrowser.h"
#include "connection/hubstore.h"
#include "design/tones.h"
#include "wizard/wizardstage.h"

#include <algorithm>

void FoundHubsModel::follow(BonjourBrowser *browser, HubStore *store)
{
    // The old connections go first, so a replaced source no longer triggers refresh() and
    // following the same source twice does not connect it twice. A source destroyed meanwhile
    // reads as null here.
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

QVariant FoundHubsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FoundHubRow &row = m_rows.at(index.row());
    // A hub that did not announce whether it is claimed counts as unclaimed and is offered with
    // "Claim".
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
        // Saved outranks claimed: a hub that is both gets the positive tone, and only a claimed
        // hub that is not saved gets the neutral one.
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
    const QString firstBefore = m_rows.isEmpty() ? QString() : m_rows.first().hub.id();
    applyRows<FoundHubRow>(m_rows, rows, [](const FoundHubRow &row) { return row.hub.id(); });
    // A new first row loses its divider, a former one gains it.
    const QString firstAfter = m_rows.isEmpty() ? QString() : m_rows.first().hub.id();
    if (firstAfter != firstBefore) {
        // Being first depends on a row's position, which comparing row contents does not reveal.
        // When X arrives above A and B, X and A are announced and B is not; a former first row
        // that was removed matches nothing.
        for (qsizetype row = 0; row < m_rows.size(); ++row) {
            const QString id = m_rows.at(row).hub.id();
            if (id == firstAfter || id == firstBefore)
                emit dataChanged(index(int(row)), index(int(row)), {IsFirstRole});
        }
    }
}
