import Corvel.Design
import Corvel.HubPage
import QtQuick

// The hub's own automatic updates, under the Software card's divider: the switch for members who
// may change it ("On" or "Off" for the others), the hub's account of its last attempt and the
// failure of the last change; or the note for a build from before automatic updates.
Column {
    id: root

    required property HubUpdateCardModel model

    objectName: "automaticUpdates"
    spacing: 8

    Item {
        objectName: "automaticUpdatesToggle"
        width: parent.width
        height: Math.max(label.height, trailing.height)
        visible: root.model.automaticUpdates === HubUpdateCardModel.Offered

        Column {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - trailing.width - 14
            spacing: 3

            CorvelText {
                width: parent.width
                text: root.model.texts.updateAutomatically
                size: 13
                weight: Font.Medium
                color: CorvelPalette.ink
            }
            CorvelText {
                width: parent.width
                text: root.model.texts.automaticNote
                size: 12
                color: CorvelPalette.inkSecondary
                wrapMode: Text.Wrap
            }
        }

        Item {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: root.model.canSwitchAutomaticUpdates ? toggle.width : value.implicitWidth
            height: root.model.canSwitchAutomaticUpdates ? toggle.height : value.implicitHeight

            CorvelSwitch {
                id: toggle
                objectName: "automaticSwitch"
                visible: root.model.canSwitchAutomaticUpdates
                accessibilityLabel: root.model.texts.updateAutomatically
                trackWidth: 34
                trackHeight: 20
                inset: 2
                isOn: root.model.automaticEnabled
                onToggled: {
                    const wanted = isOn
                    // The switch shows the hub's setting: only the answer moves it.
                    isOn = Qt.binding(() => root.model.automaticEnabled)
                    root.model.setAutomaticUpdates(wanted)
                }
                Keys.onReturnPressed: toggle.clicked()
                Keys.onEnterPressed: toggle.clicked()
            }
            CorvelText {
                id: value
                objectName: "automaticValue"
                visible: !root.model.canSwitchAutomaticUpdates
                text: root.model.automaticValueText
                size: 12
                weight: Font.Medium
                color: CorvelPalette.inkSecondary
            }
        }
    }

    CorvelText {
        objectName: "automaticSummary"
        width: parent.width
        visible: root.model.automaticUpdates === HubUpdateCardModel.Offered && text.length > 0
        text: root.model.automaticSummary
        size: 12
        color: CorvelPalette.inkTertiary
        wrapMode: Text.Wrap
    }
    CorvelText {
        objectName: "automaticUpdatesError"
        width: parent.width
        visible: text.length > 0
        text: root.model.automaticUpdatesError
        size: 12
        color: CorvelPalette.critical
        wrapMode: Text.Wrap
    }
    CorvelText {
        objectName: "automaticNotOnThisHub"
        width: parent.width
        visible: root.model.automaticUpdates === HubUpdateCardModel.NotOnThisHub
        text: root.model.texts.notOnThisHub
        size: 12
        color: CorvelPalette.inkTertiary
        wrapMode: Text.Wrap
    }
}
