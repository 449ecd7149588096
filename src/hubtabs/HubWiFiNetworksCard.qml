import Corvel.Design
import Corvel.HubPage
import Corvel.HubTabs
import QtQuick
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
    Component.onDestruction: if (root.addForm) root.addForm.passwordField.text = ""

    // The add form, once made (see formSlot) and the removal confirmation, once asked for.
    readonly property HubWiFiAddForm addForm: formSlot.item as HubWiFiAddForm
    property var removalDialog: null

    Connections {
        target: card
        function onFormChanged() {
            if (card.isAdding && formSlot.status === Loader.Null)
                formSlot.setSource(Qt.resolvedUrl("HubWiFiAddForm.qml"), { card: card });
        }
        function onFocusName() { if (root.addForm) root.addForm.nameField.requestFocus() }
        function onFocusPassword() { if (root.addForm) root.addForm.passwordField.requestFocus() }
        function onPassphraseCleared() { if (root.addForm) root.addForm.passwordField.text = "" }
        // The dialog follows the pending removal once made.
        function onRemovalChanged() {
            if (card.asksRemoval && !root.removalDialog)
                root.removalDialog = Qt.createComponent("HubWiFiRemovalDialog.qml").createObject(root, { card: card });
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

        // The add form and the line that says how a change went come with the standard motion,
        // and what is below slides (at once while reduce motion is on).
        add: MotionAppearTransition {}
        move: MotionMoveTransition {}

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

        // The add form, made when it first opens (by its file, with the model handed in: Qt
        // 6.4's Loader cannot build a bound component) and kept; Escape anywhere inside it
        // cancels.
        Loader {
            id: formSlot
            objectName: "addFormSlot"
            width: parent.width
            visible: card.available && root.canManage && card.isAdding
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
}
