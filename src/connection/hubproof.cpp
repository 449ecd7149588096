#include "connection/hubapiclient.h"

QCoro::Task<bool> HubAPIClient::verifyHubProof(const QString &, const QString &) const
{
    co_return false;
}
