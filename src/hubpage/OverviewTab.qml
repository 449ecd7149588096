import Corvel.Design
import Corvel.HubPage
import Corvel.HubTabs
import QtQuick

// The Overview tab: the hub's figures, then one section per area that needs the user's eye, then
// recent activity and the hub's logs.
//
// Slots: each card of this tab goes inside its section below, and the section shows once it has
// content and its condition holds (the conditions are the page model's).
Column {
    id: tab

    required property HubPageModel page

    objectName: "overviewTab"
    spacing: 12

    StatStrip {
        objectName: "overviewStats"
        width: parent.width
        stats: tab.page.overviewStats
        Accessible.role: Accessible.Grouping
        Accessible.name: tab.page.texts.figures
    }

    SectionCard {
        objectName: "softwareSection"
        width: parent.width
        title: tab.page.texts.software
        shown: tab.page.showsSoftwareSection
        spacing: 14
        // Slot "software": the hub software card (hub software updates).
        HubUpdateCard {
            width: parent.width
            page: tab.page
        }
    }

    SectionCard {
        objectName: "zigbeeProblemSection"
        width: parent.width
        title: tab.page.texts.zigbee
        shown: tab.page.showsZigbeeProblemSection
        // Slot "zigbeeProblem": the coordinator problem card for the hub's Zigbee problem.
        CoordinatorProblemCard {
            width: parent.width
            page: tab.page
        }
    }

    SectionCard {
        objectName: "radiosSection"
        width: parent.width
        title: tab.page.texts.radios
        shown: tab.page.showsRadiosSection
        spacing: 16
        // Slot "radios": the radios card for the hub's radio.
        RadiosCard {
            width: parent.width
            page: tab.page
        }
    }

    OldHubNote {
        objectName: "wifiNetworksNote"
        width: parent.width
        title: tab.page.texts.wifiNetworks
        text: tab.page.texts.wifiNetworksNote
        shown: tab.page.wifiSection === HubSectionForm.Note
    }

    Column {
        objectName: "wifiCardSlot"
        width: parent.width
        visible: tab.page.wifiSection === HubSectionForm.Card && children.length > 0
        // Slot "wifi": the Wi-Fi networks card (it brings its own title).
        // Built afresh whenever the section comes; the page is handed to it once it is built.
        Loader {
            id: wifiCard
            objectName: "wifiCardLoader"
            width: parent.width
            active: tab.page.wifiSection === HubSectionForm.Card
            sourceComponent: HubWiFiNetworksCard {
                objectName: "wifiCard"
                canManage: true
            }
        }
        Binding {
            target: wifiCard.item
            property: "page"
            value: tab.page
            when: wifiCard.item !== null
        }
    }

    SectionCard {
        objectName: "activitySection"
        width: parent.width
        title: tab.page.texts.recentActivity
        spacing: 8

        ActivityList {
            width: parent.width
            page: tab.page
        }
    }

    Item {
        objectName: "logsRow"
        width: parent.width
        height: Math.max(logsSlot.height, forget.height) + 4

        Column {
            id: logsSlot
            objectName: "logsSlot"
            y: 4
            width: parent.width
            // Slot "logs": the hub logs disclosure for the hub's host; the forget link sits over
            // its top trailing corner.
            HubLogsDisclosure {
                width: parent.width
                host: HubUpdateCards.forPage(tab.page).hubHost
                expectedHubID: tab.page.hubID
            }
        }

        ForgetHubLink {
            id: forget
            y: 4
            anchors.right: parent.right
            page: tab.page
        }
    }
}
