#pragma once

// Words for devices and device schemas: the devices tab's status badge (also on the Overview's
// Zigbee join rows, in lower case after the device's name), its recognition and library lines,
// and its sentences for the hub agent's refusals.

#include "records/devices.h"

#include <QString>

#include <exception>

namespace HubDevicesTab {

// The short status of a device, first match wins: "Needs review" when the hub asks for a review;
// then by how the hub recognised it ("Recognised", "Mapped by AI", "From a file", "Not
// recognised"); otherwise, with no recognition or a source this build does not know, the device's
// adapter with each word capitalised ("zigbee" reads "Zigbee").
QString statusLabel(const HubDeviceSummary &device);

// Each word's first letter upper case, the rest lower case; anything that is not a letter or a
// digit separates words ("matter-bridge" reads "Matter-Bridge").
QString capitalisedWords(const QString &text);

} // namespace HubDevicesTab

struct HubMappingEntry;

namespace HubDevicesTab {

// Where an offline device is, as the end of its recognition line: " · not answering" when the hub
// says nothing about it, " · on another Wi-Fi from the hub" when it saw it on a network it cannot
// name, and " · on “N”, while the hub is on another Wi-Fi" with the network's name as sent.
QString offlineNote(const HubDeviceSummary &device);

// The line under a device's name: how the hub understood it (by its recognition's source, or
// "<Adapter> device" without one), followed by the offline note for a device that is not online.
QString recognitionSummary(const HubDeviceSummary &device);

// The second line of a schema in the library: "N endpoints · M devices here", or for a schema the
// hub refused "Not in use — M devices here" ("no devices here right now" without any).
QString mappingSummary(const HubMappingEntry &entry);

// The sentence for a failed request to the hub's agent (work a device out again, fix a schema):
// for a 409 whose body names "ai_not_configured", "ai_disabled" or "no_device" (first found in
// that order), what the user can do about it; otherwise the error's own sentence.
QString agentProblemMessage(const std::exception_ptr &error);

} // namespace HubDevicesTab
