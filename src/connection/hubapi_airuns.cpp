// The hub's AI run log, one page at a time.
#include "connection/hubapi.h"

using namespace Qt::StringLiterals;

QCoro::Task<QList<HubAiRun>> HubAPIClient::aiRuns(int limit, const std::optional<QString> &before) const
{
    QString path = u"api/v1/ai/runs?limit="_s + QString::number(limit);
    // The cursor is a run id from the hub: every character outside the unreserved set is escaped,
    // "&", "=", "+" and "#" included, so the hub reads back exactly the id it sent and a cursor
    // can never add or change a query parameter. An empty cursor still sends "before=".
    if (before)
        path += u"&before="_s + queryValue(*before);
    return get<QList<HubAiRun>>(path);
}

QCoro::Task<QList<HubAiExchange>> HubAPIClient::aiRunExchanges(const QString &id) const
{
    return get<QList<HubAiExchange>>(hubapi::itemPath("ai/runs", id, "/exchanges"));
}
