// The hub itself, devices, rooms, zones, activity, Zigbee joining and remapping.
#include "connection/hubapi.h"

#include <QMap>

using namespace Qt::StringLiterals;

namespace {

// Awaits the acknowledgement and unpacks it into the pair that permitJoin() returns: the joining
// state first, then the seconds. The request is held by value across the await.
QCoro::Task<std::pair<bool, qint64>> permitJoinAnswer(HubAPIClient::Request request)
{
    const auto ack = co_await HubAPIClient::sendDecoding<HubAPIClient::PermitJoinAck>(std::move(request));
    co_return std::pair<bool, qint64>(ack.permitJoin, ack.seconds);
}

// The acknowledgement must decode; its value is not passed on.
QCoro::Task<> remapAnswer(HubAPIClient::Request request)
{
    // An answer with "requested" false still completes normally; only a failed request or an
    // answer that does not decode is reported.
    co_await HubAPIClient::sendDecoding<HubAPIClient::RemapAck>(std::move(request));
}

} // namespace

QCoro::Task<HubInfo> HubAPIClient::hubInfo() const
{
    return get<HubInfo>(u"api/v1/hub"_s);
}

QCoro::Task<QList<HubDeviceSummary>> HubAPIClient::devices() const
{
    return get<QList<HubDeviceSummary>>(u"api/v1/devices"_s);
}

// For the room, an unset outer value leaves it alone, an empty inner value clears it and an id
// assigns it. The name can only be left alone or replaced.
QCoro::Task<HubDeviceSummary> HubAPIClient::updateDevice(const QString &id, const std::optional<QString> &name,
                                                         const std::optional<std::optional<QString>> &room) const
{
    return sendJSON<HubDeviceSummary>(hubapi::itemPath("devices", id), DevicePatch{name, room}, "PATCH");
}

QCoro::Task<> HubAPIClient::remapDevice(const QString &id) const
{
    // The endpoint takes no parameters, so the body is an empty JSON object.
    return remapAnswer(makeJSONRequest(hubapi::itemPath("devices", id, "/remap"), "POST", json::encode(QCborMap())));
}

QCoro::Task<std::pair<bool, qint64>> HubAPIClient::permitJoin(qint64 seconds) const
{
    const QMap<QString, qint64> body{{u"seconds"_s, seconds}};
    // The map is encoded to bytes before the coroutine is entered, so nothing refers to this local
    // once the function returns.
    return permitJoinAnswer(makeJSONRequest(u"api/v1/zigbee/permit-join"_s, "POST", json::encode(body)));
}

QCoro::Task<QList<HubActivityEntry>> HubAPIClient::activity(int limit) const
{
    return get<QList<HubActivityEntry>>(u"api/v1/activity?limit="_s + QString::number(limit));
}

// The optional keeps "no list from the hub" apart from an empty list of rooms; zones() does the
// same.
QCoro::Task<std::optional<QList<HubRoom>>> HubAPIClient::rooms() const
{
    return getIfPresent<QList<HubRoom>>(u"api/v1/rooms"_s);
}

QCoro::Task<std::optional<QList<HubZone>>> HubAPIClient::zones() const
{
    return getIfPresent<QList<HubZone>>(u"api/v1/zones"_s);
}
