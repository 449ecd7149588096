#include "provisioning/picandidatelistmodel.h"

#include "provisioning/picandidatefinder.h"

void PiCandidateListModel::follow(PiCandidateFinder *finder)
{
    disconnect(m_connection);
    m_finder = finder;
    if (!finder)
        return;
    m_connection = connect(finder, &PiCandidateFinder::candidatesChanged, this,
                           [this] { setCandidates(m_finder->candidates()); });
    setCandidates(finder->candidates());
}

int PiCandidateListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PiCandidateListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PiCandidate &c = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole:
        return c.displayName;
    case HostRole:
        return c.host;
    case MacAddressRole:
        return c.macAddressValue();
    case BannerRole:
        return c.bannerValue();
    case StatusLineRole:
        return c.statusLine();
    case ScoreRole:
        return c.score();
    case HasHubRole:
        return c.hasHub();
    case HubNameRole:
        return c.hub ? QVariant(c.hub->name) : QVariant();
    case HubClaimedRole:
        return c.hub ? QVariant(c.hub->claimed) : QVariant();
    case CandidateRole:
        return QVariant::fromValue(c);
    default:
        return {};
    }
}

QHash<int, QByteArray> PiCandidateListModel::roleNames() const
{
    return {
        {HostRole, "host"},         {DisplayNameRole, "displayName"}, {MacAddressRole, "macAddress"},
        {BannerRole, "banner"},     {StatusLineRole, "statusLine"},   {ScoreRole, "score"},
        {HasHubRole, "hasHub"},     {HubNameRole, "hubName"},         {HubClaimedRole, "hubClaimed"},
        {CandidateRole, "candidate"},
    };
}

void PiCandidateListModel::setCandidates(const QList<PiCandidate> &candidates)
{
    const qsizetype countBefore = m_rows.size();
    auto isWanted = [&](const QString &host) {
        return std::any_of(candidates.begin(), candidates.end(), [&](const PiCandidate &c) { return c.host == host; });
    };
    // Rows of machines no longer listed go first, from the end.
    for (qsizetype row = m_rows.size() - 1; row >= 0; --row) {
        if (!isWanted(m_rows.at(row).host)) {
            beginRemoveRows({}, int(row), int(row));
            m_rows.removeAt(row);
            endRemoveRows();
        }
    }
    // Then each place in turn: the row already there, a later row moved up, or a new row.
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const PiCandidate &wanted = candidates.at(i);
        qsizetype found = -1;
        for (qsizetype row = i; row < m_rows.size(); ++row) {
            if (m_rows.at(row).host == wanted.host) {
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
    // Rows left past the end are repeats of a host listed once now.
    if (m_rows.size() > candidates.size()) {
        beginRemoveRows({}, int(candidates.size()), int(m_rows.size() - 1));
        m_rows.resize(candidates.size());
        endRemoveRows();
    }
    if (m_rows.size() != countBefore)
        emit countChanged();
}
