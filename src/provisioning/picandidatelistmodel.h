#pragma once

// The finder's candidates as a list model for the pages: one row per machine, told apart by
// host. Each new list from the finder becomes row removals, moves, insertions and changes in
// place, never a reset, so a row under the pointer keeps its place while the sweep runs.

#include "records/picandidate.h"

#include <QAbstractListModel>
#include <QPointer>

class PiCandidateFinder;

class PiCandidateListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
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

    using QAbstractListModel::QAbstractListModel;

    // Follows the finder's published list from now on (none: stops following and keeps the rows).
    void follow(PiCandidateFinder *finder);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<PiCandidate> &candidates() const { return m_rows; }
    // Turns the rows into `candidates` row by row.
    void setCandidates(const QList<PiCandidate> &candidates);

signals:
    void countChanged();

private:
    QList<PiCandidate> m_rows;
    QPointer<PiCandidateFinder> m_finder;
    QMetaObject::Connection m_connection;
};
