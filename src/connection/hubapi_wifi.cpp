// The hub's Wi-Fi networks and radio mode.
#include "connection/hubapi.h"

#include <QMap>

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<HubWiFiSettings>> HubAPIClient::wifiSettings() const
{
    return getIfPresent<HubWiFiSettings>(u"api/v1/settings/wifi"_s);
}

// The Wi-Fi changes go through a copy with a longer time-out: the hub answers only once it has
// handed the change to its network service. The caller's client is left as it is.
QCoro::Task<HubWiFiSettings> HubAPIClient::addWiFiNetwork(const QString &ssid, const QString &passphrase, bool hidden) const
{
    return withTimeout(kWiFiTimeout).sendJSON<HubWiFiSettings>(u"api/v1/settings/wifi/networks"_s,
                                                                WiFiNetworkBody{ssid, passphrase, hidden}, "POST");
}

QCoro::Task<HubWiFiSettings> HubAPIClient::removeWiFiNetwork(const QString &id) const
{
    return sendDecoding<HubWiFiSettings>(
        withTimeout(kWiFiTimeout).makeRequest(hubapi::itemPath("settings/wifi/networks", id), "DELETE"));
}

QCoro::Task<HubRadio> HubAPIClient::setRadioMode(const QString &mode) const
{
    return sendJSON<HubRadio>(u"api/v1/settings/radio"_s, QMap<QString, QString>{{u"mode"_s, mode}}, "PUT");
}
