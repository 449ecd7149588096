/*
 * Shows the finder's ranked machines as rows. Connecting to a finder copies its present list at
 * once, and each later change signal brings a fresh copy. Both go through the same keyed row
 * update, and views read their values from the rows held here.
 */
#include "provisioning/picandidatelistmodel.h"

#include "provisioning/picandidatefinder.h"

void PiCandidateListModel::follow(PiCandidateFinder *finder)
{
    // Without this, following a second finder would leave the first one's signal still refreshing
    // the rows.
    disconnect(m_connection);
    m_finder = finder;
    if (!finder)
        return;
    // The signal carries no list, so the handler reads it from the finder. With the model as
    // context, the connection ends with either object.
    m_connection = connect(finder, &PiCandidateFinder::candidatesChanged, this,
                           [this] { setCandidates(m_finder->candidates()); });
    setCandidates(finder->candidates());
}

QVariant PiCandidateListModel::data(const QModelIndex &index, int role) const
{
    // Guarantees a valid top-level row, so at() below stays in range.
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
        // An invalid variant keeps "no hub" apart from a hub with an empty name, and likewise from
        // an unclaimed one below.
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
    applyRows<PiCandidate>(m_rows, candidates, [](const PiCandidate &c) { return c.host; });
}
