// API keys and the MQTT broker's access.
#include "connection/hubapi.h"

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<QList<HubApiKey>>> HubAPIClient::apiKeys() const
{
    return getIfPresent<QList<HubApiKey>>(u"api/v1/api-keys"_s);
}

// An unset expiry leaves "expiresInDays" out of the body, while the name, the control flag and the
// permissions are sent even when empty or false.
QCoro::Task<HubApiKeyCreated> HubAPIClient::createApiKey(const QString &name, bool control, const QStringList &permissions,
                                                         const std::optional<qint64> &expiresInDays) const
{
    return sendJSON<HubApiKeyCreated>(u"api/v1/api-keys"_s, ApiKeyCreate{name, control, permissions, expiresInDays}, "POST");
}

// Arguments left unset stay out of the body. To renew a key, pass only expiresInDays, for example
// 30; a set outer value with an empty inner one removes the expiry instead.
QCoro::Task<HubApiKey> HubAPIClient::updateApiKey(const QString &id, const std::optional<QString> &name,
                                                  const std::optional<bool> &control, const std::optional<QStringList> &permissions,
                                                  const std::optional<std::optional<qint64>> &expiresInDays) const
{
    return sendJSON<HubApiKey>(hubapi::itemPath("api-keys", id), ApiKeyChange{name, control, permissions, expiresInDays}, "PATCH");
}

QCoro::Task<> HubAPIClient::deleteApiKey(const QString &id) const
{
    // The answer body is ignored, so an empty 2xx reply counts as success.
    return hubapi::sendDroppingBody(makeRequest(hubapi::itemPath("api-keys", id), "DELETE"));
}

QCoro::Task<std::optional<HubMqttAccess>> HubAPIClient::mqttAccess() const
{
    return getIfPresent<HubMqttAccess>(u"api/v1/settings/mqtt"_s);
}
