#pragma once

// The rules of the hub's Wi-Fi networks card as plain functions: the check of a typed network
// before it is sent, the reading of a refused change's body, and every sentence the card shows
// for a hub that cannot change its networks or for a change that failed.
//
// Byte limits count UTF-8 bytes: the hub's network service counts them that way, so a name of
// eleven three-byte characters is too long although it has eleven characters.

#include <QString>

#include <exception>
#include <optional>

namespace HubWiFiNetworksCard {

// The body of a refused Wi-Fi change: {"error", "detail", "reason"}, every key optional. Other
// keys are ignored; a null counts as absent.
struct HubRefusal
{
    std::optional<QString> error;  // the hub's refusal code, such as "wifi_network_limit"
    std::optional<QString> detail; // the hub system's own words
    std::optional<QString> reason; // why the hub cannot change its networks

    friend bool operator==(const HubRefusal &, const HubRefusal &) = default;
};

// What is wrong with the typed network, first failing check wins: the name (trimmed at both
// ends, 1 to 32 bytes), then the password, taken exactly as typed (a raw key, or 8 to 63 bytes).
// None when the network may be sent.
std::optional<QString> draftProblem(const QString &ssid, const QString &passphrase);

// `ssid` without the whitespace and line breaks at its ends: what is sent and named in sentences.
QString trimmedName(const QString &ssid);

// Exactly 64 user-perceived characters, each a hexadecimal digit (either case).
bool isRawKey(const QString &text);

// The sentence for a hub that cannot change its networks, by its reason code (exact match).
QString unavailableMessage(const std::optional<QString> &reason);

// The refusal in a body; none when the body is not JSON, not an object, or has one of the three
// keys with a value that is neither a string nor null.
std::optional<HubRefusal> refusal(const QString &body);

// The sentence for a failed add or removal; `ssid` is inserted as it comes (the trimmed name of
// an add, the network's name of a removal).
QString failureMessage(const std::exception_ptr &failure, const QString &ssid);

// "This hub keeps N networks. Remove one it no longer needs to add another."
QString limitMessage(qint64 maxNetworks);

// The name field's footnote, with the 2.4 GHz warning when the hub joins only that band.
QString nameFootnote(bool joinsOnly24GHz);

QString addedNotice(const QString &ssid, bool pending);
QString forgottenNotice(const QString &ssid, bool pending);
QString removalTitle(const QString &ssid);

} // namespace HubWiFiNetworksCard
