import Corvel.Design
import Corvel.Wizard
import QtQuick

// The Wi-Fi networks card of a hub, in its short form: a card that says where the hub's Wi-Fi
// networks are added and forgotten. Takes the inputs of the full card (the saved hub, what the
// hub said about managing Wi-Fi, whether this computer may change them, the compact form), so the
// done page stays as it is when the card lists and edits the networks itself.
Item {
    id: root

    property var hub
    property var capability
    property bool canManage: false
    property bool compact: false

    implicitHeight: column.height + 32

    CardSurface {
        anchors.fill: parent
        cornerRadius: 12
        elevated: false
    }

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 6

        CorvelText {
            objectName: "title"
            width: parent.width
            text: HubSectionTexts.wifiTitle
            weight: Font.DemiBold
            size: 13
            color: CorvelPalette.ink
        }
        CorvelText {
            objectName: "message"
            width: parent.width
            text: HubSectionTexts.wifiMessage(root.hub ? root.hub.name : "", root.canManage)
            size: 12
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }
    }
}
