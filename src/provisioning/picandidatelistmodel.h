#pragma once

// The finder's candidates as a list model for the pages: one row per machine, told apart by
// host. Each new list from the finder becomes row removals, moves, insertions and changes in
// place, never a reset, so a row under the pointer keeps its place while the sweep runs.

#include "connection/keyedrowsmodel.h"
#include "records/picandidate.h"

#include <QPointer>

class PiCandidateFinder;

class PiCandidateListModel : public KeyedRowsModel
{
    Q_OBJECT
public:
    enum Role {
        HostRole = Qt::UserRole + 1,
        DisplayNameRole,
        MacAddressRole, // text, or undefined
        BannerRole,     // text, or undefined
        StatusLineRole,
        ScoreRole,
        HasHubRole,
        HubNameRole,    // text, or undefined
        HubClaimedRole, // bool, or undefined
        CandidateRole,  // the whole PiCandidate
    };
    Q_ENUM(Role)

    using KeyedRowsModel::KeyedRowsModel;

    // Follows the finder's published list from now on (none: stops following and keeps the rows).
    void follow(PiCandidateFinder *finder);

    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<PiCandidate> &candidates() const { return m_rows; }
    // Turns the rows into `candidates` row by row.
    void setCandidates(const QList<PiCandidate> &candidates);

private:
    QList<PiCandidate> m_rows;
    QPointer<PiCandidateFinder> m_finder;
    QMetaObject::Connection m_connection;
};
