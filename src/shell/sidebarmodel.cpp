#include "shell/sidebarmodel.h"

#include "shell/corvelupdater.h"

#include "connection/bonjourbrowser.h"
#include "connection/hubstore.h"
#include "design/tones.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

HubRowFacts HubRowFacts::of(const KnownHub &hub, const HubStatusMonitor &statuses)
{
    HubRowFacts f;
    f.connection = statuses.connection(hub);
    f.replaced = statuses.isReplaced(hub);
    if (f.replaced) {
        f.nameShown = hub.name;
        f.statusText = u"Replaced — a different hub answers here now"_s;
        f.tone = StatusBadgeTone::Warning;
        return f;
    }
    const auto info = statuses.info(hub);
    f.nameShown = info ? info->name : hub.name;
    switch (f.connection) {
    case HubConnection::Checking:
        f.statusText = u"Checking…"_s;
        f.tone = StatusBadgeTone::Neutral;
        break;
    case HubConnection::Online:
        f.statusText = u"Online"_s;
        f.tone = StatusBadgeTone::Positive;
        f.live = true;
        break;
    case HubConnection::Offline:
        f.statusText = u"Offline"_s;
        f.tone = StatusBadgeTone::Neutral;
        break;
    }
    return f;
}

SidebarModel::SidebarModel(HubStore *store, HubStatusMonitor *statuses, BonjourBrowser *browser,
                           CorvelUpdater *updater, QObject *parent)
    : QAbstractListModel(parent), m_store(store), m_statuses(statuses), m_browser(browser), m_updater(updater)
{
    Q_ASSERT(store && statuses);
    connect(store, &HubStore::hubsChanged, this, [this] {
        syncRows();
        emit nearbyChanged();
    });
    connect(statuses, &HubStatusMonitor::connectionsChanged, this, &SidebarModel::refreshRows);
    connect(statuses, &HubStatusMonitor::infosChanged, this, &SidebarModel::refreshRows);
    if (browser)
        connect(browser, &BonjourBrowser::hubsChanged, this, &SidebarModel::nearbyChanged);
    if (updater)
        connect(updater, &CorvelUpdater::noticeChanged, this, &SidebarModel::updateCardChanged);
    syncRows();
}

SidebarModel::~SidebarModel() = default;

int SidebarModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    const Display &d = row.display;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return d.facts.nameShown;
    case HubIDRole:
        return row.hub.hubID;
    case StatusTextRole:
        return d.facts.statusText;
    case LiveRole:
        return d.facts.live;
    case ToneRole:
        return d.facts.tone;
    case SelectedRole:
        return d.selected;
    case DropTargetRole:
        return d.dropTarget;
    case CanMoveUpRole:
        return d.canMoveUp;
    case CanMoveDownRole:
        return d.canMoveDown;
    case TooltipRole:
        return d.facts.nameShown + u" — "_s + d.facts.statusText;
    case AccessibleNameRole:
        return d.facts.nameShown + u", "_s + d.facts.statusText;
    }
    return {};
}

QHash<int, QByteArray> SidebarModel::roleNames() const
{
    return {{HubIDRole, "hubID"},
            {NameRole, "name"},
            {StatusTextRole, "statusText"},
            {LiveRole, "live"},
            {ToneRole, "tone"},
            {SelectedRole, "selected"},
            {DropTargetRole, "dropTarget"},
            {CanMoveUpRole, "canMoveUp"},
            {CanMoveDownRole, "canMoveDown"},
            {TooltipRole, "tooltip"},
            {AccessibleNameRole, "accessibleName"}};
}

// Brings the rows to the store's list with the fewest structural changes: rows whose hub is
// gone are removed, then each position is matched by a moved or an inserted row. Duplicate ids
// (a hand-edited file) each keep a row of their own.
void SidebarModel::syncRows()
{
    const QList<KnownHub> target = m_store ? m_store->hubs() : QList<KnownHub>();

    QHash<QString, int> wanted;
    for (const KnownHub &hub : target)
        ++wanted[hub.hubID];
    QList<int> doomed;
    for (int i = 0; i < m_rows.size(); ++i) {
        int &left = wanted[m_rows.at(i).hub.hubID];
        if (left > 0)
            --left;
        else
            doomed.append(i);
    }
    for (auto it = doomed.crbegin(); it != doomed.crend(); ++it) {
        beginRemoveRows({}, *it, *it);
        m_rows.removeAt(*it);
        endRemoveRows();
    }

    for (int i = 0; i < target.size(); ++i) {
        const KnownHub &hub = target.at(i);
        if (i < m_rows.size() && m_rows.at(i).hub.hubID == hub.hubID) {
            m_rows[i].hub = hub;
            continue;
        }
        int from = -1;
        for (int j = i + 1; j < m_rows.size(); ++j) {
            if (m_rows.at(j).hub.hubID == hub.hubID) {
                from = j;
                break;
            }
        }
        if (from >= 0) {
            beginMoveRows({}, from, from, {}, i);
            m_rows.move(from, i);
            endMoveRows();
            m_rows[i].hub = hub;
        } else {
            beginInsertRows({}, i, i);
            m_rows.insert(i, Row{hub, {}});
            m_rows[i].display = displayAt(i);
            endInsertRows();
        }
    }
    refreshRows();
}

SidebarModel::Display SidebarModel::displayAt(int row) const
{
    const KnownHub &hub = m_rows.at(row).hub;
    Display d;
    d.facts = HubRowFacts::of(hub, *m_statuses);
    d.selected = m_selection && *m_selection == CorvelDestination::hub(hub.hubID);
    d.dropTarget = !m_dropTarget.isEmpty() && m_dropTarget == hub.hubID;
    const qsizetype index = savedIndexOf(hub.hubID);
    d.canMoveUp = index > 0;
    d.canMoveDown = index >= 0 && index < (m_store ? m_store->count() : 0) - 1;
    return d;
}

void SidebarModel::refreshRows()
{
    if (!m_statuses)
        return;
    for (int i = 0; i < m_rows.size(); ++i) {
        Display d = displayAt(i);
        if (d == m_rows.at(i).display)
            continue;
        m_rows[i].display = std::move(d);
        emit dataChanged(index(i), index(i));
    }
}

qsizetype SidebarModel::savedIndexOf(const QString &hubID) const
{
    if (!m_store)
        return -1;
    const QList<KnownHub> &hubs = m_store->hubs();
    for (qsizetype i = 0; i < hubs.size(); ++i) {
        if (hubs.at(i).hubID == hubID)
            return i;
    }
    return -1;
}

void SidebarModel::setSelection(const std::optional<CorvelDestination> &selection)
{
    if (selection == m_selection)
        return;
    const bool cardBefore = showsNearbyCard();
    m_selection = selection;
    refreshRows();
    emit selectionChanged();
    if (cardBefore != showsNearbyCard())
        emit nearbyChanged();
}

DestinationKind::Kind SidebarModel::selectionKind() const
{
    return m_selection ? m_selection->kind : DestinationKind::SetupHub;
}

QString SidebarModel::selectedHubID() const
{
    return m_selection ? m_selection->hubID : QString();
}

void SidebarModel::select(DestinationKind::Kind kind, const QString &hubID)
{
    setSelection(CorvelDestination{kind, kind == DestinationKind::Hub ? hubID : QString()});
}

QList<CorvelDestination> SidebarModel::destinations() const
{
    QList<CorvelDestination> list;
    if (m_store) {
        for (const KnownHub &hub : m_store->hubs())
            list.append(CorvelDestination::hub(hub.hubID));
    }
    list.append(CorvelDestination::setupHub());
    list.append(CorvelDestination::deviceCorvel());
    list.append(CorvelDestination::integrations());
    return list;
}

void SidebarModel::moveSelection(Direction direction)
{
    if (!m_selection || (direction != Up && direction != Down))
        return;
    const QList<CorvelDestination> list = destinations();
    const qsizetype at = list.indexOf(*m_selection);
    if (at < 0)
        return;
    const qsizetype next = direction == Up ? at - 1 : at + 1;
    if (next < 0 || next >= list.size())
        return;
    setSelection(list.at(next));
}

QList<DiscoveredHub> SidebarModel::nearbyUnclaimedHubs() const
{
    QList<DiscoveredHub> nearby;
    if (!m_browser)
        return nearby;
    for (const DiscoveredHub &hub : m_browser->hubs()) {
        if (hub.claimed.value_or(false))
            continue;
        if (hub.hubID && savedIndexOf(*hub.hubID) >= 0)
            continue;
        nearby.append(hub);
    }
    return nearby;
}

bool SidebarModel::showsNearbyCard() const
{
    const bool settingUp = m_selection && m_selection->kind == DestinationKind::SetupHub;
    return !settingUp && !nearbyUnclaimedHubs().isEmpty();
}

QString SidebarModel::nearbyTitle() const
{
    const QList<DiscoveredHub> nearby = nearbyUnclaimedHubs();
    if (nearby.size() == 1)
        return nearby.first().serviceName;
    return QString::number(nearby.size()) + u" hubs nearby"_s;
}

bool SidebarModel::showsUpdateCard() const
{
    return m_updater && m_updater->noticeKind() != UpdateNoticeKind::None;
}

QString SidebarModel::updateCardSymbol() const
{
    if (!showsUpdateCard())
        return {};
    return m_updater->noticeKind() == UpdateNoticeKind::Available ? u"arrow.down.circle"_s
                                                                   : u"arrow.clockwise.circle"_s;
}

QString SidebarModel::updateCardTitle() const
{
    return showsUpdateCard() ? u"vantory corvel "_s + m_updater->noticeVersion() : QString();
}

QString SidebarModel::updateCardDetail() const
{
    if (!showsUpdateCard())
        return {};
    return m_updater->noticeKind() == UpdateNoticeKind::Available ? u"Update available"_s : u"Restart to update"_s;
}

QString SidebarModel::updateCardTooltip() const
{
    if (!showsUpdateCard())
        return {};
    const QString version = m_updater->noticeVersion();
    return m_updater->noticeKind() == UpdateNoticeKind::Available
               ? u"See what’s new in "_s + version + u", and install it"_s
               : u"Install "_s + version + u" and open Corvel again"_s;
}

QString SidebarModel::updateCardAccessibleName() const
{
    return showsUpdateCard() ? updateCardTitle() + u", "_s + updateCardDetail() : QString();
}

void SidebarModel::activateUpdateCard()
{
    if (!showsUpdateCard())
        return;
    if (m_updater->noticeKind() == UpdateNoticeKind::Available)
        m_updater->checkForUpdates();
    else
        m_updater->installNow();
}

QString SidebarModel::dragPayload(const QString &hubID)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{u"hubID"_s, hubID}}).toJson(QJsonDocument::Compact));
}

std::optional<QString> SidebarModel::draggedHubID(const QString &payload)
{
    const QJsonDocument doc = QJsonDocument::fromJson(payload.toUtf8());
    const QJsonValue id = doc.object().value(u"hubID"_s);
    if (!doc.isObject() || !id.isString())
        return std::nullopt;
    return id.toString();
}

void SidebarModel::setDropTarget(const QString &hubID, bool entering)
{
    QString next = m_dropTarget;
    if (entering)
        next = hubID;
    else if (m_dropTarget == hubID)
        next.clear();
    if (next == m_dropTarget)
        return;
    m_dropTarget = next;
    refreshRows();
    emit dropTargetChanged();
}

bool SidebarModel::dropHub(const QString &payload, const QString &ontoHubID)
{
    if (!m_dropTarget.isEmpty()) {
        m_dropTarget.clear();
        refreshRows();
        emit dropTargetChanged();
    }
    const auto dragged = draggedHubID(payload);
    if (!dragged || !m_store)
        return false;
    const qsizetype from = savedIndexOf(*dragged);
    const qsizetype to = savedIndexOf(ontoHubID);
    if (from < 0 || to < 0 || from == to)
        return false;
    m_store->move(int(from), int(to));
    return true;
}

void SidebarModel::moveHub(const QString &hubID, int offset)
{
    const qsizetype from = savedIndexOf(hubID);
    if (from < 0 || !m_store)
        return;
    const qsizetype to = from + offset;
    if (to < 0 || to >= m_store->count())
        return;
    m_store->move(int(from), int(to));
}

QString SidebarModel::avatarInitial(const QString &name)
{
    return Tones::avatarInitial(name);
}
