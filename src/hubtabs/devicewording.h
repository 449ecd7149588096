#pragma once

// Words for a device that more than one screen shows: the devices tab's status badge, and the
// Zigbee join rows on the Overview (in lower case after the device's name).

#include "records/devices.h"

#include <QString>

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
