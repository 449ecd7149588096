import Corvel.Design
import Corvel.HubPage
import Corvel.HubTabs
import QtQuick

// The Overview's sections below the figures: one section per area that needs the user's eye,
// then recent activity and the hub's logs. OverviewTab.qml loads it under the figures.
//
// Slots: each card goes inside its section below, and the section shows once it has content and
// its condition holds (the conditions are the page model's).
Column {
    id: sections

    required property HubPageModel page

    objectName: "overviewSections"
    spacing: 12

    // A section that a status frame brings (a Zigbee problem, radio information) fades in and the
    // ones below slide, with the standard motion (at once while reduce motion is on).
    add: MotionAppearTransition {}
    move: MotionMoveTransition {}

    SectionCard {
        objectName: "softwareSection"
        width: parent.width
        title: sections.page.texts.software
        shown: sections.page.showsSoftwareSection
        spacing: 14
        // Slot "software": the hub software card (hub software updates).
        HubUpdateCard {
            width: parent.width
            page: sections.page
        }
    }

    SectionCard {
        objectName: "zigbeeProblemSection"
        width: parent.width
        title: sections.page.texts.zigbee
        shown: sections.page.showsZigbeeProblemSection
        // Slot "zigbeeProblem": the coordinator problem card for the hub's Zigbee problem, made
        // once the section first shows (by its file, with the page handed in: Qt 6.4's Loader
        // cannot build a bound component).
        Loader {
            id: zigbeeProblem
            width: parent.width
        }
        onShownChanged: sections.makeZigbeeProblemCard()
    }
    function makeZigbeeProblemCard() {
        if (sections.page.showsZigbeeProblemSection && zigbeeProblem.status === Loader.Null)
            zigbeeProblem.setSource(Qt.resolvedUrl("CoordinatorProblemCard.qml"), { page: sections.page });
    }
    Component.onCompleted: sections.makeZigbeeProblemCard()

    SectionCard {
        objectName: "radiosSection"
        width: parent.width
        title: sections.page.texts.radios
        shown: sections.page.showsRadiosSection
        spacing: 16
        // Slot "radios": the radios card for the hub's radio.
        RadiosCard {
            width: parent.width
            page: sections.page
        }
    }

    OldHubNote {
        objectName: "wifiNetworksNote"
        width: parent.width
        title: sections.page.texts.wifiNetworks
        text: sections.page.texts.wifiNetworksNote
        shown: sections.page.wifiSection === HubSectionForm.Note
    }

    Column {
        objectName: "wifiCardSlot"
        width: parent.width
        visible: sections.page.wifiSection === HubSectionForm.Card && children.length > 0
        // Slot "wifi": the Wi-Fi networks card (it brings its own title).
        // Built afresh whenever the section comes; the page is handed to it once it is built.
        Loader {
            id: wifiCard
            objectName: "wifiCardLoader"
            width: parent.width
            active: sections.page.wifiSection === HubSectionForm.Card
            sourceComponent: HubWiFiNetworksCard {
                objectName: "wifiCard"
                canManage: true
            }
        }
        Binding {
            target: wifiCard.item
            property: "page"
            value: sections.page
            when: wifiCard.item !== null
        }
    }

    SectionCard {
        objectName: "activitySection"
        width: parent.width
        title: sections.page.texts.recentActivity
        spacing: 8

        ActivityList {
            width: parent.width
            page: sections.page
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
            // Slot "logs": the hub logs disclosure for the hub's host; the forget link
            // sits over its top trailing corner.
            HubLogsDisclosure {
                width: parent.width
                host: HubUpdateCards.forPage(sections.page).hubHost
                expectedHubID: sections.page.hubID
            }
        }

        ForgetHubLink {
            id: forget
            y: 4
            anchors.right: parent.right
            page: sections.page
        }
    }
}
