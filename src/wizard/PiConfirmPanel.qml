pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.Wizard
import QtQuick

// Ready to install: what the check found worth saying, the choice of a Zigbee device when one
// may be plugged in, and "Install the hub". Texts from the Pi are plain text.
FocusPanel {
    id: panel

    required property PiInstallModel page

    icon: page.confirmPanel.icon
    tone: page.confirmPanel.tone
    title: page.confirmPanel.title
    message: page.confirmPanel.message

    Column {
        id: confirmNotes
        objectName: "confirmNotes"
        width: parent.width
        visible: panel.page.confirmNotes.length > 0
        spacing: 7
        Repeater {
            model: panel.page.confirmNotes
            FactRow {
                required property piInstallFact modelData
                width: confirmNotes.width
                icon: modelData.icon
                text: modelData.text
                tone: modelData.tone
            }
        }
    }

    Column {
        objectName: "zigbeeChoice"
        width: parent.width
        visible: panel.page.showsZigbeeChoice
        spacing: 10

        Row {
            width: parent.width
            spacing: 10
            CorvelSwitch {
                id: toggle
                objectName: "zigbeeToggle"
                isOn: panel.page.enableZigbee
                accessibilityLabel: panel.page.texts.zigbeeToggle
                onToggled: panel.page.enableZigbee = toggle.isOn
            }
            Column {
                width: parent.width - toggle.width - 10
                spacing: 2
                CorvelText {
                    width: parent.width
                    text: panel.page.texts.zigbeeToggle
                    weight: Font.Medium
                    size: 13
                    color: CorvelPalette.ink
                }
                CorvelText {
                    width: parent.width
                    text: panel.page.texts.zigbeeToggleNote
                    size: 12
                    color: CorvelPalette.inkSecondary
                    wrapMode: Text.Wrap
                }
            }
        }

        FormRow {
            width: parent.width
            visible: panel.page.enableZigbee && panel.page.radioChoices.length >= 2
            label: panel.page.texts.deviceLabel
            Rectangle {
                width: parent.width
                implicitHeight: devices.implicitHeight + 14
                radius: 9
                color: CorvelPalette.well
                border.width: 1
                border.color: CorvelPalette.wellEdge
                SegmentedPills {
                    id: devices
                    objectName: "devicePicker"
                    x: 12
                    y: 7
                    options: panel.page.radioChoices
                    selection: panel.page.zigbeeAdapter
                    accessibleLabel: panel.page.texts.deviceLabel
                    onActivated: value => panel.page.zigbeeAdapter = value
                }
            }
        }

        FactRow {
            width: parent.width
            visible: panel.page.enableZigbee && panel.page.radioChoices.length === 1
            icon: "cable.connector"
            text: panel.page.radioChoices.length === 1 ? panel.page.radioChoices[0].label : ""
            tone: FactRowTone.Neutral
        }

        InfoDisclosure {
            width: parent.width
            question: panel.page.texts.whichDevice
            paragraphs: panel.page.texts.whichDeviceParagraphs
        }
    }

    Item {
        width: parent.width
        implicitHeight: install.implicitHeight
        AccentButtonStyle {
            id: install
            objectName: "installHub"
            anchors.horizontalCenter: parent.horizontalCenter
            text: panel.page.texts.installHub
            onClicked: panel.page.install()
        }
    }
}
