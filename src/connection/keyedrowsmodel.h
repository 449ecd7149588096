#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <algorithm>
#include <vector>

namespace keyedrows_detail {

// The row-level steps that turn one keyed list into another, in the order they are applied.
// Positions are those of the list at the moment the step is applied.
struct Plan
{
    struct Run
    {
        int first = 0;
        int count = 0;
    };
    struct Move
    {
        int from = 0;
        int to = 0; // the row's index once moved (QList::move)
    };
    std::vector<Run> removals; // bottom up
    std::vector<Move> moves;   // then these, one row each
    std::vector<Run> inserts;  // then these, top down; `first` is also the row's index in the new list
};

// Plans the change from `current` to `wanted` (the keys of both lists, starting at list row
// `offset`). The n-th row of a key in `current` is the n-th row of that key in `wanted`; the rows
// without a partner are removed or inserted; the rows kept move as few times as their order
// allows (those in a longest run already in the new order stay where they are).
// Linear in the two lists while the kept rows keep their order; m log m more when they do not.
Plan plan(const QList<QString> &current, const QList<QString> &wanted, int offset);

} // namespace keyedrows_detail

// A list model whose rows are values with an identity. applyRows() turns the rows held into the
// new list with row-level changes only: removes, moves, inserts and dataChanged for rows whose
// value changed. A view bound to it keeps its selection, scroll position and delegates; it never
// sees a reset for a change.
//
// A change costs one pass over the rows that keep their place at the head of the list, which
// are compared in place, and a hash of the keys of the rest (see keyedrows_detail::plan), so a
// change to one row of a long list, rows added at its end or taken from its end cost one pass.
class KeyedRowsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;

    virtual int count() const = 0;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }

signals:
    void countChanged();

protected:
    // `key(row)` gives a row's identity as a QString; two rows with the same identity are told
    // apart by their order (the second row of a key before is the second row of it after).
    // Removed runs of rows go in one step each, inserted runs likewise; moves and dataChanged
    // are one row each.
    template <typename T, typename Key>
    void applyRows(QList<T> &rows, const QList<T> &next, Key key)
    {
        const int before = int(rows.size());
        const int wanted = int(next.size());

        // The head of the list whose rows keep their identity and place: changed in place. An
        // equal row has an equal key, so only a changed row's key is asked for.
        int head = 0;
        for (const int shorter = std::min(before, wanted); head < shorter; ++head) {
            if (rows.at(head) == next.at(head))
                continue;
            if (key(rows.at(head)) != key(next.at(head)))
                break;
            rows[head] = next.at(head);
            emit dataChanged(index(head), index(head));
        }
        if (head == before && head == wanted)
            return;

        QList<QString> currentKeys;
        currentKeys.reserve(before - head);
        for (int i = head; i < before; ++i)
            currentKeys.append(key(rows.at(i)));
        QList<QString> wantedKeys;
        wantedKeys.reserve(wanted - head);
        for (int i = head; i < wanted; ++i)
            wantedKeys.append(key(next.at(i)));
        const keyedrows_detail::Plan steps = keyedrows_detail::plan(currentKeys, wantedKeys, head);

        for (const auto &run : steps.removals) {
            beginRemoveRows({}, run.first, run.first + run.count - 1);
            rows.remove(run.first, run.count);
            endRemoveRows();
        }
        for (const auto &move : steps.moves) {
            if (move.from == move.to)
                continue;
            beginMoveRows({}, move.from, move.from, {}, move.to > move.from ? move.to + 1 : move.to);
            rows.move(move.from, move.to);
            endMoveRows();
        }
        std::vector<bool> inserted;
        if (!steps.inserts.empty())
            inserted.assign(std::size_t(wanted), false);
        for (const auto &run : steps.inserts) {
            beginInsertRows({}, run.first, run.first + run.count - 1);
            rows.insert(run.first, run.count, next.at(run.first));
            for (int i = 1; i < run.count; ++i)
                rows[run.first + i] = next.at(run.first + i);
            endInsertRows();
            std::fill_n(inserted.begin() + run.first, run.count, true);
        }
        for (int i = head; i < wanted; ++i) {
            if ((!inserted.empty() && inserted[std::size_t(i)]) || rows.at(i) == next.at(i))
                continue;
            rows[i] = next.at(i);
            emit dataChanged(index(i), index(i));
        }
        if (int(rows.size()) != before)
            emit countChanged();
    }
};
