/*
 * Turns the saved hubs, their monitored status, the selection and the drop mark into sidebar rows,
 * and works out the nearby and update cards on demand. Changes to the saved list go through
 * syncRows(), while status, selection and drop changes go through refreshRows(); both build
 * complete rows in rowsFor() and let applyRows() bring m_rows to them by hubID. Reordering never
 * touches m_rows directly: it asks the store to move the hub, and the rows follow when hubsChanged
 * arrives. The collaborators are held in QPointers, so most methods first check that theirs is
 * still there.
 */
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
    // Settled before the connection is looked at: a replaced hub keeps its saved name and is never
    // live, even if its connection reads Online.
    if (f.replaced) {
        f.nameShown = hub.name;
        f.statusText = u"Replaced — a different hub answers here now"_s;
        f.tone = StatusBadgeTone::Warning;
        return f;
    }
    const auto info = statuses.info(hub);
    // A name reported by the monitor wins over the saved one, which stands in until there is a
    // report.
    f.nameShown = info ? info->name : hub.name;
    // No default case, so compilers that check enum switches can point out a new HubConnection
    // value; unhandled, it would leave the status text empty.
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

SidebarModel::SidebarModel(HubStore *store, HubStatusMonitor *statuses, BonjourBrowser *browser, CorvelUpdater *updater,
                           QObject *parent)
    : KeyedRowsModel(parent), m_store(store), m_statuses(statuses), m_browser(browser), m_updater(updater)
{
    // Only the store and the monitor are required; the browser and the updater may be null, and
    // their cards then stay hidden.
    Q_ASSERT(store && statuses);
    connect(store, &HubStore::hubsChanged, this, [this] {
        syncRows();
        // Saved hubs are left out of the nearby ones, so saving or removing a hub can change the
        // card although the browser reported nothing.
        emit nearbyChanged();
    });
    connect(statuses, &HubStatusMonitor::connectionsChanged, this, &SidebarModel::refreshRows);
    connect(statuses, &HubStatusMonitor::infosChanged, this, &SidebarModel::refreshRows);
    if (browser)
        connect(browser, &BonjourBrowser::hubsChanged, this, &SidebarModel::nearbyChanged);
    if (updater)
        connect(updater, &CorvelUpdater::noticeChanged, this, &SidebarModel::updateCardChanged);
    // Hubs already in the store at this point have no signal coming, so the first rows are built
    // here.
    syncRows();
}

SidebarModel::~SidebarModel() = default;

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

// With the store gone the list is empty, which removes all rows.
void SidebarModel::syncRows()
{
    applyRows<Row>(m_rows, rowsFor(m_store ? m_store->hubs() : QList<KnownHub>()),
                   [](const Row &row) { return row.hub.hubID; });
}

// Whether a row can move is judged by its place in the saved list, not in `hubs`, because that is
// the list moveHub() changes.
QList<SidebarModel::Row> SidebarModel::rowsFor(const QList<KnownHub> &hubs) const
{
    const QList<KnownHub> saved = m_store ? m_store->hubs() : QList<KnownHub>();
    // A repeated id (a hand-edited file) moves as its first entry does.
    QHash<QString, qsizetype> savedIndex;
    savedIndex.reserve(saved.size());
    // Walking backwards lets the first entry of a repeated id win, as insert() overwrites. For ids
    // A, B, A the hash ends with A at 0 and B at 1, so both A rows can move down but not up.
    for (qsizetype i = saved.size() - 1; i >= 0; --i)
        savedIndex.insert(saved.at(i).hubID, i);
    QList<Row> rows;
    rows.reserve(hubs.size());
    for (const KnownHub &hub : hubs) {
        Display d;
        if (m_statuses)
            d.facts = HubRowFacts::of(hub, *m_statuses);
        d.selected = m_selection && *m_selection == CorvelDestination::hub(hub.hubID);
        d.dropTarget = !m_dropTarget.isEmpty() && m_dropTarget == hub.hubID;
        // A held row whose hub has left the saved list gets -1 and can move neither way.
        const qsizetype index = savedIndex.value(hub.hubID, -1);
        d.canMoveUp = index > 0;
        d.canMoveDown = index >= 0 && index < saved.size() - 1;
        rows.append(Row{hub, d});
    }
    return rows;
}

// Reuses the records already in the rows, so keys and order stay as they are and only the display
// part can differ. Without the monitor it stops, since rowsFor() would then blank every name and
// status.
void SidebarModel::refreshRows()
{
    if (!m_statuses)
        return;
    QList<KnownHub> hubs;
    hubs.reserve(m_rows.size());
    for (const Row &row : std::as_const(m_rows))
        hubs.append(row.hub);
    applyRows<Row>(m_rows, rowsFor(hubs), [](const Row &row) { return row.hub.hubID; });
}

// Gives the first match for a repeated id, in step with rowsFor(), and -1 for an unknown hub or a
// missing store.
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
    // Read before m_selection changes, because the card depends on it. Going from the set-up page
    // to a hub while two unclaimed hubs are nearby turns false into true, so nearbyChanged
    // follows.
    const bool cardBefore = showsNearbyCard();
    m_selection = selection;
    // The rows are brought up to date before the signal, so its receivers find the selected role
    // already matching the new selection.
    refreshRows();
    emit selectionChanged();
    if (cardBefore != showsNearbyCard())
        emit nearbyChanged();
}

// No selection also reads as SetupHub here; hasSelection tells the two apart.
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
    // A stray id on another kind is dropped, as it would make the destination differ from the one
    // already selected.
    const CorvelDestination destination{kind, kind == DestinationKind::Hub ? hubID : QString()};
    if (m_selection == destination) {
        emit selectedAgain();
        return;
    }
    setSelection(destination);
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
    // With two saved hubs there are five destinations, 0 to 4: Up from 1 gives 0, while Up from 0
    // gives -1 and Down from 4 gives 5, and both of those are ignored.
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
        // An unknown claim state counts as unclaimed, so such a hub is still offered.
        if (hub.claimed.value_or(false))
            continue;
        // A hub announced without an id can't be matched to the saved list and therefore stays in.
        if (hub.hubID && savedIndexOf(*hub.hubID) >= 0)
            continue;
        nearby.append(hub);
    }
    return nearby;
}

bool SidebarModel::showsNearbyCard() const
{
    // The card is hidden on the set-up page, which is where its tooltip text sends the user.
    const bool settingUp = m_selection && m_selection->kind == DestinationKind::SetupHub;
    return !settingUp && !nearbyUnclaimedHubs().isEmpty();
}

QString SidebarModel::nearbyTitle() const
{
    const QList<DiscoveredHub> nearby = nearbyUnclaimedHubs();
    // One hub is shown by its service name, three as “3 hubs nearby”.
    if (nearby.size() == 1)
        return nearby.first().serviceName;
    return QString::number(nearby.size()) + u" hubs nearby"_s;
}

// The other update card methods call this first, which is what lets them use m_updater without a
// null check of their own.
bool SidebarModel::showsUpdateCard() const
{
    return m_updater && m_updater->noticeKind() != UpdateNoticeKind::None;
}

QString SidebarModel::updateCardSymbol() const
{
    if (!showsUpdateCard())
        return {};
    // Any kind other than Available and None is treated as a version ready to install, here and in
    // the texts and the click below, so a new kind needs a look at each of them.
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
    // Malformed JSON gives an empty object and so no string, and {"hubID": 7} fails on the type.
    // An empty id does pass here and is left to the lookup in dropHub().
    if (!doc.isObject() || !id.isString())
        return std::nullopt;
    return id.toString();
}

void SidebarModel::setDropTarget(const QString &hubID, bool entering)
{
    QString next = m_dropTarget;
    // When a drag goes from row A to row B and B's enter comes first, the mark is already B, so
    // A's leave matches neither branch and changes nothing.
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
    // The mark goes before any of the refusals below, so a rejected drop doesn't leave a row
    // highlighted.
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
    // Dragging the first of three hubs onto the last asks for move(0, 2).
    m_store->move(int(from), int(to));
    return true;
}

void SidebarModel::moveHub(const QString &hubID, int offset)
{
    const qsizetype from = savedIndexOf(hubID);
    if (from < 0 || !m_store)
        return;
    const qsizetype to = from + offset;
    // The upper bound is exclusive: with three hubs, +1 on the last gives 3, which equals the
    // count, and nothing moves.
    if (to < 0 || to >= m_store->count())
        return;
    m_store->move(int(from), int(to));
}

QString SidebarModel::avatarInitial(const QString &name)
{
    return Tones::avatarInitial(name);
}
