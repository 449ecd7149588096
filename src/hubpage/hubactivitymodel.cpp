/*
 * Keeps the activity rows that QML reads by role, each pairing an entry with its time already
 * written out.
 */
#include "hubpage/hubactivitymodel.h"

#include "hubpage/hubpagerules.h"

void HubActivityModel::setTimeFormat(const QLocale &locale, const QTimeZone &zone)
{
    // Rows already built keep their old time text until the next setEntries().
    m_locale = locale;
    m_zone = zone;
}

void HubActivityModel::setEntries(const QList<HubActivityEntry> &activity, int limit)
{
    QList<Row> next;
    next.reserve(std::min<qsizetype>(limit, activity.size()));
    for (const HubActivityEntry &entry : activity) {
        if (next.size() >= limit)
            break;
        next.append({entry, hubpagerules::activityTime(entry.at, m_locale, m_zone)});
    }
    // Rows are matched by entry id, so ids must be unique within the list. With a limit of 3 and
    // five entries, next holds the first three.
    applyRows<Row>(m_rows, next, [](const Row &row) { return QString::number(row.entry.id); });
}

QVariant HubActivityModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case IDRole:
        return row.entry.id;
    case MessageRole:
        return row.entry.message;
    case TimeRole:
        return row.time;
    case KindRole:
        return row.entry.kind;
    default:
        return {};
    }
}

QHash<int, QByteArray> HubActivityModel::roleNames() const
{
    return {{IDRole, "entryID"}, {MessageRole, "message"}, {TimeRole, "time"}, {KindRole, "kind"}};
}
