// Device mappings (device schemas): list, download, upload, delete, repair.
#include "connection/hubapi.h"

using namespace Qt::StringLiterals;

namespace {

// A 422 whose body is a rejection becomes `rejected` with its problems; a 422 with any other
// body, and every other failure, is thrown unchanged.
QCoro::Task<HubAPIClient::MappingUploadResult> uploadAnswer(HubAPIClient::Request request)
{
    QByteArray body;
    std::optional<HubAPIClient::ClientError> refused;
    try {
        body = co_await HubAPIClient::send(std::move(request));
    } catch (const HubAPIClient::ClientError &e) {
        if (!e.isBadStatus() || e.status() != 422)
            throw;
        refused = e;
    }
    if (refused) {
        HubMappingRejection rejection;
        try {
            rejection = json::decode<HubMappingRejection>(refused->body().toUtf8());
        } catch (const json::DecodeError &) {
            throw *refused;
        }
        co_return HubAPIClient::MappingUploadResult::rejected(rejection.problems);
    }
    co_return HubAPIClient::MappingUploadResult::accepted(json::decode<HubMappingImport>(body));
}

} // namespace

QCoro::Task<QList<HubMappingEntry>> HubAPIClient::deviceMappings() const
{
    return get<QList<HubMappingEntry>>(u"api/v1/device-mappings"_s);
}

QCoro::Task<QByteArray> HubAPIClient::deviceMapping(const QString &id) const
{
    return send(makeRequest(hubapi::itemPath("device-mappings", id), "GET"));
}

QCoro::Task<HubAPIClient::MappingUploadResult> HubAPIClient::uploadDeviceMapping(const QString &id, const QByteArray &data) const
{
    // The user's file goes out as it is: neither checked nor re-encoded here.
    return uploadAnswer(makeJSONRequest(hubapi::itemPath("device-mappings", id), "PUT", data));
}

QCoro::Task<> HubAPIClient::deleteDeviceMapping(const QString &id) const
{
    return hubapi::sendDroppingBody(makeRequest(hubapi::itemPath("device-mappings", id), "DELETE"));
}

QCoro::Task<HubMappingRepair> HubAPIClient::repairDeviceMapping(const QString &id) const
{
    return sendDecoding<HubMappingRepair>(
        makeJSONRequest(hubapi::itemPath("device-mappings", id, "/repair"), "POST", json::encode(QCborMap())));
}
