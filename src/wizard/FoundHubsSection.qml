import Corvel.Design
import Corvel.Wizard
import QtQuick
import QtQuick.Layouts

pragma ComponentBehavior: Bound

// The hubs announced on the network, one row each, with "Claim" or "Open". Names and addresses
// come from the network and are shown as plain text.
Rectangle {
    id: root

    property string heading
    property alias model: rows.model

    signal claim(int row)
    signal open(int row)

    radius: 12
    color: CorvelPalette.card
    implicitHeight: column.implicitHeight + 4

    Column {
        id: column
        x: 16
        width: root.width - 32

        CorvelText {
            topPadding: 12
            bottomPadding: 2
            text: root.heading
            weight: Font.Medium
            size: 12
            color: CorvelPalette.inkSecondary
        }

        Repeater {
            id: rows

            Column {
                id: entry

                required property int index
                required property string serviceName
                required property string address
                required property bool saved
                required property string symbol
                required property string badgeText
                required property int badgeTone
                required property string actionText
                required property bool isFirst

                objectName: "hubRow" + index
                width: column.width

                Rectangle {
                    width: entry.width
                    height: 1
                    visible: !entry.isFirst
                    color: CorvelPalette.hairline
                }

                RowLayout {
                    width: entry.width
                    spacing: 12

                    Icon {
                        Layout.preferredWidth: 18
                        Layout.topMargin: 10
                        Layout.bottomMargin: 10
                        symbol: entry.symbol
                        size: 14
                        color: entry.saved ? CorvelPalette.positive : CorvelPalette.inkSecondary
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.minimumHeight: 44
                        Layout.topMargin: 10
                        Layout.bottomMargin: 10
                        spacing: 2
                        CorvelText {
                            objectName: "serviceName"
                            Layout.fillWidth: true
                            text: entry.serviceName
                            weight: Font.Medium
                            size: 13
                            elide: Text.ElideRight
                        }
                        CorvelText {
                            objectName: "address"
                            Layout.fillWidth: true
                            visible: entry.address.length > 0
                            text: entry.address
                            size: 12
                            color: CorvelPalette.inkTertiary
                            elide: Text.ElideRight
                        }
                    }

                    StatusBadge {
                        Layout.leftMargin: 0
                        text: entry.badgeText
                        tone: entry.badgeTone
                    }

                    Item {
                        Layout.minimumWidth: 64
                        Layout.preferredWidth: Math.max(64, action.implicitWidth)
                        Layout.preferredHeight: action.implicitHeight
                        QuietButtonStyle {
                            id: action
                            objectName: "action"
                            anchors.right: parent.right
                            visible: entry.actionText.length > 0
                            size: CorvelButtonSize.Small
                            text: entry.actionText
                            onClicked: entry.saved ? root.open(entry.index) : root.claim(entry.index)
                        }
                    }
                }
            }
        }
    }
}
