import Corvel.Design
import Corvel.HubPage
import Corvel.HubTabs
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The Wi-Fi networks a hub knows: the list with "Connected" or Remove, the form that adds the
// Wi-Fi of the place the hub is going, the confirmation before the hub forgets one, and one line
// that says how the last change went. The hub page hands in `page`; the wizard's done page hands
// in the saved hub, what the hub said about changing its networks and the hub store. Everything
// it shows and decides is its model's; the password field's text is handed to the model as it is
// typed and emptied when the model drops it and when the card goes.
Item {
    id: root

    // On the hub page: the page (its hub, store and capability win over the three below).
    property HubPageModel page: null
    property var hub
    property var capability
    property QtObject hubStore: null
    property bool canManage: false
    property bool compact: false
    readonly property HubWiFiNetworksCardModel model: card

    implicitHeight: column.height + 32

    HubWiFiNetworksCardModel {
        id: card
        page: root.page
        hubStore: root.hubStore
        hub: root.hub
        capability: root.capability
        canManage: root.canManage
        compact: root.compact
    }

    Component.onCompleted: card.appear()
    Component.onDestruction: addForm.passwordField.text = ""

    Connections {
        target: card
        function onFocusName() { addForm.nameField.requestFocus() }
        function onFocusPassword() { addForm.passwordField.requestFocus() }
        function onPassphraseCleared() { addForm.passwordField.text = "" }
        function onRemovalChanged() {
            if (card.asksRemoval)
                removalDialog.open()
            else
                removalDialog.close()
        }
    }

    CardSurface {
        anchors.fill: parent
        cornerRadius: 12
        bordered: false
        elevated: false
    }

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 12

        CorvelText {
            objectName: "title"
            width: parent.width
            text: card.texts.title
            weight: Font.Medium
            size: 12
            color: CorvelPalette.inkSecondary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        CorvelText {
            objectName: "unavailable"
            width: parent.width
            visible: !card.available
            text: card.unavailableMessage
            size: 13
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }

        CorvelText {
            objectName: "explanation"
            width: parent.width
            visible: card.showsExplanation
            text: card.texts.explanation
            size: 12
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }

        // The networks, or why there are none to show.
        Column {
            id: networkList
            objectName: "networkList"
            width: parent.width
            visible: card.available
            spacing: 10

            Repeater {
                model: card.networks
                delegate: HubWiFiNetworkRow {}
                // A row takes the card from here (a delegate sees nothing outside itself).
                onItemAdded: (index, item) => {
                    const row = item as HubWiFiNetworkRow
                    row.card = root.model
                    row.width = Qt.binding(() => networkList.width)
                }
            }

            CorvelText {
                objectName: "listMessage"
                width: parent.width
                visible: card.listMessage.length > 0
                text: card.listMessage
                size: 12
                color: CorvelPalette.inkTertiary
                wrapMode: Text.Wrap
            }

            CorvelText {
                objectName: "connectedNote"
                width: parent.width
                visible: card.showsConnectedNote && card.listMessage.length === 0
                text: card.texts.connectedNote
                size: 11
                color: CorvelPalette.inkTertiary
                wrapMode: Text.Wrap
            }
        }

        Rectangle {
            objectName: "divider"
            width: parent.width
            height: 1
            visible: card.available && root.canManage
            color: CorvelPalette.hairline
        }

        RowLayout {
            objectName: "addButtonRow"
            width: parent.width
            visible: card.available && root.canManage && !card.isAdding
            spacing: 10

            QuietButtonStyle {
                objectName: "addNetworkButton"
                text: card.texts.addANetwork
                enabled: !card.atLimit
                Accessible.name: text
                onClicked: card.startAdding()
                Keys.onReturnPressed: if (enabled) card.startAdding()
            }
            CorvelText {
                objectName: "limitMessage"
                Layout.fillWidth: true
                visible: card.atLimit
                text: card.limitMessage
                size: 12
                color: CorvelPalette.inkTertiary
                wrapMode: Text.Wrap
            }
            Item {
                Layout.fillWidth: !card.atLimit
            }
        }

        // The add form, built while it is open (so its password field lives no longer); Escape
        // anywhere inside it cancels.
        HubWiFiAddForm {
            id: addForm
            width: parent.width
            visible: card.available && root.canManage && card.isAdding
            card: root.model
        }

        // How the last change went: the error wins over the notice.
        CorvelText {
            objectName: "errorLine"
            width: parent.width
            visible: card.available && card.error.length > 0
            text: card.error
            size: 12
            color: CorvelPalette.critical
            wrapMode: Text.Wrap
        }
        FactRow {
            objectName: "noticeLine"
            width: parent.width
            visible: card.available && card.error.length === 0 && card.notice.length > 0
            icon: "checkmark.circle.fill"
            text: card.notice
            tone: FactRowTone.Positive
        }
    }

    Dialog {
        id: removalDialog
        objectName: "removalDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, parent ? parent.width - 40 : 420)
        modal: true
        focus: true
        title: card.removalTitle
        padding: 20
        onClosed: card.dismissRemoval()
        onOpened: keepButton.forceActiveFocus()

        background: Rectangle {
            radius: 12
            color: CorvelPalette.popover
            border.color: CorvelPalette.hairline
        }
        header: CorvelText {
            leftPadding: 20
            rightPadding: 20
            topPadding: 20
            text: card.removalTitle
            weight: Font.DemiBold
            size: 15
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        contentItem: CorvelText {
            text: card.texts.removalMessage
            size: 13
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            spacing: 8
            rightPadding: 20
            bottomPadding: 20
            AccentButtonStyle {
                id: confirmButton
                objectName: "removalConfirm"
                text: card.texts.remove
                Accessible.name: text
                onClicked: card.confirmRemoval()
                Keys.onReturnPressed: card.confirmRemoval()
            }
            QuietButtonStyle {
                id: keepButton
                objectName: "removalCancel"
                text: card.texts.cancel
                Accessible.name: text
                onClicked: removalDialog.close()
                Keys.onReturnPressed: removalDialog.close()
            }
        }
    }
}
