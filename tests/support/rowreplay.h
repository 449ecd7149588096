#pragma once

// What a view holds of a list model: a copy of the rows that follows the model's row signals
// only. Inserted rows and rows named by dataChanged are read from the model when the signal
// arrives; removed and moved rows are taken out of and moved within the copy. When the model's
// signals describe its changes truly, the copy equals the model's rows after every change; a
// missing or wrong signal leaves them apart. Resets are counted (a keyed model never sends one).

#include <QAbstractItemModel>
#include <QObject>
#include <QStringList>

#include <functional>

class RowReplay
{
public:
    // `read` gives the text that stands for a row (for instance its key and value).
    using Read = std::function<QString(const QModelIndex &)>;

    RowReplay(QAbstractItemModel *model, Read read) : m_model(model), m_read(std::move(read))
    {
        m_rows = current();
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex &, int first, int last) {
                             for (int row = first; row <= last; ++row)
                                 m_rows.insert(row, m_read(m_model->index(row, 0)));
                             ++inserts;
                         });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex &, int first, int last) {
                             m_rows.remove(first, last - first + 1);
                             ++removes;
                         });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, &m_context,
                         [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                             const int count = last - first + 1;
                             const QStringList moving = m_rows.mid(first, count);
                             m_rows.remove(first, count);
                             const int at = destination > last ? destination - count : destination;
                             for (int i = 0; i < count; ++i)
                                 m_rows.insert(at + i, moving.at(i));
                             moves += count;
                         });
        QObject::connect(model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                             for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                                 m_rows[row] = m_read(m_model->index(row, 0));
                             changes += bottomRight.row() - topLeft.row() + 1;
                         });
        QObject::connect(model, &QAbstractItemModel::modelReset, &m_context, [this] {
            m_rows = current();
            ++resets;
        });
    }

    // The copy as the signals built it.
    const QStringList &rows() const { return m_rows; }
    // The model's rows as they are now.
    QStringList current() const
    {
        QStringList out;
        for (int row = 0; row < m_model->rowCount(); ++row)
            out.append(m_read(m_model->index(row, 0)));
        return out;
    }
    void resetCounts() { inserts = removes = moves = changes = resets = 0; }

    // Signals seen: insert and remove signals, rows moved, rows changed, resets.
    int inserts = 0;
    int removes = 0;
    int moves = 0;
    int changes = 0;
    int resets = 0;

private:
    QAbstractItemModel *m_model;
    Read m_read;
    QStringList m_rows;
    QObject m_context;
};
