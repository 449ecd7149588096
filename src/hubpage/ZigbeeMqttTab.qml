import Corvel.HubPage
import Corvel.HubTabs
import QtQuick

// The "Zigbee & MQTT" tab: the Zigbee section, the MQTT credentials card and the live traffic
// inspector, in this order.
Column {
    id: tab

    required property HubPageModel page

    objectName: "zigbeeMqttTab"
    spacing: 12

    SectionCard {
        objectName: "zigbeeSection"
        width: parent.width
        title: tab.page.texts.zigbee
        shown: zigbeeProblem.shown || zigbeeProblem.model.showsPairingCard
        // Slot "zigbee": the pairing card, or the coordinator problem card.
        CoordinatorProblemCard {
            id: zigbeeProblem
            width: parent.width
            visible: shown
            page: tab.page
        }

        ZigbeePairingCard {
            width: parent.width
            visible: zigbeeProblem.model.showsPairingCard
            page: tab.page
        }
    }

    Column {
        objectName: "mqttCredentialsSlot"
        width: parent.width
        visible: tab.page.showsMqttCredentials && children.length > 0
        // Slot "mqttCredentials": the MQTT credentials card (unsupported also when
        // page.lacksMqttPermission; offers API keys when page.offersApiKeys).
        Loader {
            id: mqttCredentialsCard
            objectName: "mqttCredentialsCardLoader"
            width: parent.width
            active: tab.page.showsMqttCredentials
            sourceComponent: HubMqttCredentialsCard {}
        }
        Binding {
            target: mqttCredentialsCard.item
            property: "page"
            value: tab.page
            when: mqttCredentialsCard.item !== null
        }
    }

    Column {
        objectName: "mqttTrafficSlot"
        width: parent.width
        visible: children.length > 0
        // Slot "mqttTraffic": the live traffic inspector over page.session.socket.
        HubMqttTab {
            width: parent.width
            page: tab.page
        }
    }
}
