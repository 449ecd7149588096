pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubPage
import Corvel.HubTabs
import QtQuick

// The "Broker traffic" section of the Zigbee & MQTT tab: the stream's status line with Pause and
// Resume; once the hub names its MQTT stream, the filter bar, the list and the caption; otherwise
// the sentence for a hub without traffic. HubMqttTabModel holds every state and text.
SectionCard {
    id: root

    required property HubPageModel page
    readonly property HubMqttTabModel model: tabModel

    objectName: "mqttTraffic"
    title: tabModel.title

    HubMqttTabModel {
        id: tabModel
        socket: root.page.session ? root.page.session.socket : null
    }

    LiveStatus {
        objectName: "mqttStatus"
        width: parent.width
        label: tabModel.statusLabel
        // "Live — N messages" counts every batch.
        quietLabel: true
        isBusy: tabModel.statusBusy
        actionLabel: tabModel.statusAction
        actionHandler: tabModel.statusAction.length > 0 ? () => tabModel.togglePause() : null
    }

    Item {
        objectName: "mqttFilterBar"
        visible: tabModel.showsTraffic
        width: parent.width
        height: Math.max(pills.implicitHeight, search.implicitHeight, clear.implicitHeight)

        SegmentedPills {
            id: pills
            objectName: "mqttFilter"
            anchors.verticalCenter: parent.verticalCenter
            style: SegmentedPillsStyle.Track
            options: tabModel.filterOptions
            selection: tabModel.filter
            Accessible.name: tabModel.filterLabel
            onActivated: value => tabModel.filter = value
        }

        CorvelTextField {
            id: search
            objectName: "mqttSearch"
            anchors.verticalCenter: parent.verticalCenter
            x: pills.width + 12
            width: Math.max(0, Math.min(260, clear.x - x - 12))
            prompt: tabModel.searchPrompt
            accessibleLabel: tabModel.searchPrompt
            icon: "magnifyingglass"
            text: tabModel.search
            onTextEdited: tabModel.search = search.text
        }

        QuietButtonStyle {
            id: clear
            objectName: "mqttClear"
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            text: tabModel.clearTitle
            onClicked: tabModel.clear()
        }
    }

    MqttStream {
        objectName: "mqttStream"
        visible: tabModel.showsTraffic
        width: parent.width
        height: 380
        stream: tabModel.stream
    }

    CorvelText {
        objectName: "mqttCaption"
        visible: tabModel.showsTraffic
        width: parent.width
        text: tabModel.caption
        size: 11
        color: CorvelPalette.inkTertiary
        wrapMode: Text.Wrap
    }

    CorvelText {
        objectName: "mqttUnavailable"
        visible: !tabModel.showsTraffic && text.length > 0
        width: parent.width
        text: tabModel.unavailableMessage
        color: CorvelPalette.inkSecondary
        wrapMode: Text.Wrap
    }
}
