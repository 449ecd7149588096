#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// A list model whose rows are values with an identity. applyRows() turns the rows held into the
// new list with row-level changes only: removes, moves, inserts and dataChanged for rows whose
// value changed. A view bound to it keeps its selection, scroll position and delegates; it never
// sees a reset for a change.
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
    // `key` gives a row's identity; two rows with the same identity are told apart by their
    // order, so every row keeps a distinct key.
    template <typename T>
    void applyRows(QList<T> &rows, const QList<T> &next, const std::function<QString(const T &)> &key)
    {
        const auto keysOf = [&key](const QList<T> &list) {
            QStringList keys;
            QHash<QString, int> seen;
            keys.reserve(list.size());
            for (const T &row : list) {
                const QString k = key(row);
                keys.append(k + QLatin1Char('\x1f') + QString::number(seen[k]++));
            }
            return keys;
        };
        const int before = int(rows.size());
        QStringList current = keysOf(rows);
        const QStringList wanted = keysOf(next);

        // Rows that are gone, from the bottom up.
        for (int i = int(current.size()) - 1; i >= 0; --i) {
            if (wanted.contains(current.at(i)))
                continue;
            beginRemoveRows({}, i, i);
            rows.removeAt(i);
            current.removeAt(i);
            endRemoveRows();
        }
        // Then each wanted row into place: kept, moved up from below, or new.
        for (int i = 0; i < int(wanted.size()); ++i) {
            const int at = int(current.indexOf(wanted.at(i), i));
            if (at < 0) {
                beginInsertRows({}, i, i);
                rows.insert(i, next.at(i));
                current.insert(i, wanted.at(i));
                endInsertRows();
                continue;
            }
            if (at != i) {
                // The row here may be the one out of place (moved down) rather than the wanted
                // one (moved up): one move either way when a single row changed place.
                const int belongs = int(wanted.indexOf(current.at(i), i));
                if (at == i + 1 && belongs > i && belongs < int(current.size())) {
                    beginMoveRows({}, i, i, {}, belongs + 1);
                    rows.move(i, belongs);
                    current.move(i, belongs);
                    endMoveRows();
                } else {
                    beginMoveRows({}, at, at, {}, i);
                    rows.move(at, i);
                    current.move(at, i);
                    endMoveRows();
                }
            }
            if (!(rows.at(i) == next.at(i))) {
                rows[i] = next.at(i);
                emit dataChanged(index(i), index(i));
            }
        }
        if (int(rows.size()) != before)
            emit countChanged();
    }
};
