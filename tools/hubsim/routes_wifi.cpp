// The hub's Wi-Fi networks and its radio mode. Wi-Fi takes "hub.wifi".
//
// A change (an added or a forgotten network) is "pending" while the hub applies it, for
// `wifi.applySeconds` (5 by default) on the simulator's clock; it then becomes the finished
// `lastChange`, "applied", or "failed" with "wifi_change_failed" and a detail when
// `wifi.outcome` is "failed" (the network then goes back to how it was). A second change
// meanwhile answers 409 "wifi_change_pending". With `wifi.outcome` "refused" the hub's system
// refuses a change at once: 502 "wifi_change_failed" with its words in "detail"; with
// "refused-quietly" the same without any words. Passphrases are 8 to 63 bytes of UTF-8 or a raw
// key of 64 hexadecimal digits; an empty one is refused unless `wifi.openNetworks` is true.
// Stored passphrases never leave the hub.
//
// A radio mode change answers at once with the new radio; the radios then restart, and the
// "hubStatus" frame that reports them comes 2 seconds later on the simulator's clock.
#include "routes_common.h"

#include <QRegularExpression>

using namespace sim;

namespace {

constexpr int kMostSsidBytes = 32;
constexpr int kRadioQuietMs = 2000;

QJsonObject wifiAnswer(HubSim &hub)
{
    QJsonObject wifi = object(hub, "wifi");
    QJsonArray networks;
    for (const QJsonValue &n : wifi.value(str("networks")).toArray()) {
        QJsonObject network = n.toObject();
        network.remove(str("passphrase"));
        network.remove(str("hidden"));
        networks.append(network);
    }
    wifi.insert(str("networks"), networks);
    for (const char *knob : {"applySeconds", "outcome", "openNetworks", "undo"})
        wifi.remove(str(knob));
    return wifi;
}

// Ends the pending change: applied, or failed with the network list put back as it was.
void finishChange(HubSim &hub, QJsonObject change)
{
    QJsonObject wifi = object(hub, "wifi");
    const bool failed = wifi.value(str("outcome")).toString() == QLatin1String("failed");
    if (failed) {
        wifi.insert(str("networks"), wifi.value(str("undo")).toArray());
        change.insert(str("state"), str("failed"));
        change.insert(str("error"), str("wifi_change_failed"));
        change.insert(str("detail"), QStringLiteral("NetworkManager could not apply the change to “%1”.").arg(change.value(str("ssid")).toString()));
    } else {
        change.insert(str("state"), str("applied"));
    }
    wifi.remove(str("undo"));
    wifi.insert(str("pending"), false);
    wifi.insert(str("lastChange"), change);
    wifi.insert(str("updatedAt"), nowText(hub));
    setValue(hub, "wifi", wifi);
}

// Stores the new network list with the change the hub starts for it, and answers the settings
// with that change.
SimResponse startChange(HubSim &hub, QJsonObject wifi, const QJsonArray &networks, const char *action, const QJsonValue &ssid)
{
    const QJsonObject change{{str("id"), newId("c-")}, {str("action"), str(action)}, {str("state"), str("pending")},
                             {str("ssid"), ssid}};
    wifi.insert(str("undo"), wifi.value(str("networks")));
    wifi.insert(str("networks"), networks);
    wifi.insert(str("updatedAt"), nowText(hub));
    wifi.insert(str("pending"), true);
    const int seconds = wifi.value(str("applySeconds")).toInt(5);
    setValue(hub, "wifi", wifi);
    hub.clock().after(qint64(seconds) * 1000, [&hub, change] { finishChange(hub, change); });
    QJsonObject answer = wifiAnswer(hub);
    answer.insert(str("change"), change);
    return SimResponse::json(answer);
}

// The refusal when the hub cannot take a change now.
std::optional<SimResponse> checkChangeable(HubSim &hub)
{
    const QJsonObject wifi = object(hub, "wifi");
    if (!wifi.value(str("available")).toBool(true)) {
        QJsonObject body{{str("error"), str("wifi_unsupported")}};
        if (wifi.contains(str("reason")))
            body.insert(str("reason"), wifi.value(str("reason")));
        return SimResponse::json(body, 409);
    }
    if (wifi.value(str("pending")).toBool())
        return conflict(QStringLiteral("wifi_change_pending"), QStringLiteral("The hub is still applying another change."));
    if (wifi.value(str("outcome")).toString() == QLatin1String("refused"))
        return refusal(502, QStringLiteral("wifi_change_failed"), QStringLiteral("Secrets were required, but not provided."));
    if (wifi.value(str("outcome")).toString() == QLatin1String("refused-quietly"))
        return SimResponse::json(QJsonObject{{str("error"), str("wifi_change_failed")}}, 502);
    return std::nullopt;
}

bool isRawKey(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return hex.match(text).hasMatch();
}

SimResponse wifiSettings(HubSim &hub, const SimRequest &, const Captures &)
{
    return SimResponse::json(wifiAnswer(hub));
}

SimResponse addWiFiNetwork(HubSim &hub, const SimRequest &, const Captures &, const QJsonObject &body)
{
    const QJsonValue ssid = body.value(str("ssid"));
    const QJsonValue passphrase = body.value(str("passphrase"));
    if (!ssid.isString() || !passphrase.isString() || !body.value(str("hidden")).isBool())
        return badRequest(QStringLiteral("invalid_body"), QStringLiteral("ssid, passphrase and hidden are all needed."));
    if (auto refused = checkChangeable(hub))
        return *refused;
    const QString name = ssid.toString().trimmed();
    if (name.isEmpty())
        return refusal(400, QStringLiteral("invalid_ssid"), QStringLiteral("A Wi-Fi network needs a name."));
    if (name.toUtf8().size() > kMostSsidBytes)
        return refusal(400, QStringLiteral("invalid_ssid"), QStringLiteral("A Wi-Fi name is at most 32 bytes long."));
    QJsonObject wifi = object(hub, "wifi");
    const QString secret = passphrase.toString();
    const qsizetype bytes = secret.toUtf8().size();
    if (secret.isEmpty() && !wifi.value(str("openNetworks")).toBool())
        return refusal(400, QStringLiteral("invalid_passphrase"), QStringLiteral("The hub only joins networks that have a password."));
    if (!secret.isEmpty() && !isRawKey(secret) && (bytes < 8 || bytes > 63))
        return refusal(400, QStringLiteral("invalid_passphrase"), QStringLiteral("A Wi-Fi password is 8 to 63 characters long."));
    QJsonArray networks = wifi.value(str("networks")).toArray();
    if (indexOf(networks, name, "ssid") >= 0)
        return conflict(QStringLiteral("wifi_network_exists"), QStringLiteral("The hub already knows this network."));
    if (wifi.contains(str("maxNetworks")) && networks.size() >= wifi.value(str("maxNetworks")).toInt())
        return conflict(QStringLiteral("wifi_network_limit"), QStringLiteral("The hub keeps no more networks."));
    networks.append(QJsonObject{{str("id"), newId("w-")},
                                {str("ssid"), name},
                                {str("connected"), false},
                                {str("passphrase"), secret},
                                {str("hidden"), body.value(str("hidden")).toBool()}});
    return startChange(hub, wifi, networks, "add", name);
}

SimResponse removeWiFiNetwork(HubSim &hub, const SimRequest &, const Captures &captures)
{
    QJsonObject wifi = object(hub, "wifi");
    QJsonArray networks = wifi.value(str("networks")).toArray();
    const qsizetype i = indexOf(networks, captures.at(0));
    if (i < 0)
        return notFound(QStringLiteral("No such network."));
    if (auto refused = checkChangeable(hub))
        return *refused;
    const QJsonObject network = networks.at(i).toObject();
    if (network.value(str("connected")).toBool())
        return conflict(QStringLiteral("wifi_network_connected"), QStringLiteral("The hub is connected through this network."));
    networks.removeAt(i);
    return startChange(hub, wifi, networks, "remove", network.value(str("ssid")));
}

SimResponse setRadioMode(HubSim &hub, const SimRequest &, const Captures &, const QJsonObject &body)
{
    QJsonObject info = hub.hubInfo();
    QJsonObject radio = info.value(str("radio")).toObject();
    const QJsonValue mode = body.value(str("mode"));
    QJsonArray offered = radio.value(str("modes")).toArray();
    if (offered.isEmpty())
        offered = QJsonArray{str("auto"), str("zigbee"), str("matter")};
    if (!mode.isString() || !offered.contains(mode))
        return badRequest(QStringLiteral("invalid_mode"), QStringLiteral("This hub offers no such radio mode."));
    radio.insert(str("mode"), mode);
    radio.insert(str("matter"), mode.toString() == QLatin1String("matter") || mode.toString() == QLatin1String("both"));
    info.insert(str("radio"), radio);
    hub.setHubInfo(info);
    // The radios restart: the hub goes quiet, then tells its clients how they came back.
    hub.clock().after(kRadioQuietMs, [&hub] { hub.broadcast(hubStatusFrame(hub)); });
    return SimResponse::json(radio);
}

} // namespace

void registerWiFiRoutes(HubSim &hub)
{
    const auto p = [](const char *path) { return QString::fromLatin1(path); };
    hub.route("GET", p("api/v1/settings/wifi"), needs("hub.wifi", wifiSettings));
    hub.route("POST", p("api/v1/settings/wifi/networks"), needs("hub.wifi", withBody<addWiFiNetwork>));
    hub.route("DELETE", p("api/v1/settings/wifi/networks/{}"), needs("hub.wifi", removeWiFiNetwork));
    hub.route("PUT", p("api/v1/settings/radio"), withBody<setRadioMode>);
}
