// The hub's automatic updates.
#include "connection/hubapi.h"

#include <QMap>

using namespace Qt::StringLiterals;

namespace {

// Unwraps the answer record, so the caller gets its `automatic` value or absent. The coroutine
// owns the request by value, which lets setAutomaticUpdates() hand back this task while the
// request is in flight.
QCoro::Task<std::optional<HubAutoUpdate>> automaticOf(HubAPIClient::Request request)
{
    const auto answer = co_await HubAPIClient::sendDecoding<HubAPIClient::Answer>(std::move(request));
    co_return answer.automatic;
}

} // namespace

HubAPIClient::Answer HubAPIClient::Answer::decodeJson(json::Reader &r)
{
    Answer out;
    r.optional("automatic"_L1, out.automatic);
    return out;
}

void HubAPIClient::Answer::encodeJson(json::Writer &w) const
{
    w.put("automatic"_L1, automatic);
}

QCoro::Task<std::optional<HubSystemUpdate>> HubAPIClient::systemUpdate() const
{
    return getIfPresent<HubSystemUpdate>(u"api/v1/system/update"_s);
}

QCoro::Task<std::optional<HubAutoUpdate>> HubAPIClient::setAutomaticUpdates(bool enabled) const
{
    const QMap<QString, bool> body{{u"enabled"_s, enabled}};
    // This method is not a coroutine, so an encoding failure throws from the call itself, before
    // there is a task to await.
    return automaticOf(makeJSONRequest(u"api/v1/system/update/automatic"_s, "PUT", json::encode(body)));
}
