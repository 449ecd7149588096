#pragma once

// The rows of "Recent activity": the newest entries of the page's activity, each with its
// sentence as the hub wrote it and its time of day, identified by the entry's id.

#include "connection/keyedrowsmodel.h"
#include "records/devices.h"

#include <QLocale>
#include <QTimeZone>
#include <QtQml/qqml.h>

class HubActivityModel : public KeyedRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The hub page's activity rows come from HubPageModel.")
public:
    enum Role { IDRole = Qt::UserRole + 1, MessageRole, TimeRole, KindRole };
    Q_ENUM(Role)

    struct Row
    {
        HubActivityEntry entry;
        QString time;
        friend bool operator==(const Row &, const Row &) = default;
    };

    using KeyedRowsModel::KeyedRowsModel;

    // The locale and zone the times are written in; the system's by default.
    void setTimeFormat(const QLocale &locale, const QTimeZone &zone);
    // Shows the first `limit` entries of `activity` (newest first).
    void setEntries(const QList<HubActivityEntry> &activity, int limit);

    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const QList<Row> &rows() const { return m_rows; }

private:
    QLocale m_locale = QLocale::system();
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QList<Row> m_rows;
};

// For QML lint: the page hands its rows out as a list model.
struct QAbstractItemModelForeignForHubPage
{
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};
