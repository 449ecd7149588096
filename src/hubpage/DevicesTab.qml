import Corvel.HubPage
import Corvel.HubTabs
import QtQuick

// The Devices tab. It loads and changes its own data.
Column {
    id: tab

    required property HubPageModel page

    objectName: "devicesTab"
    spacing: 12

    // Slot "devices": the devices tab's content for the page's hub (device list, names and
    // rooms, device schemas).
    HubDevicesTab {
        width: parent.width
        page: tab.page
    }
}
