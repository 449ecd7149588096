pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubAi
import QtQuick
import QtQuick.Controls

// The "Keys" card of the AI tab: the header (the legacy-token warning, or the note for a role
// without "hub.ai"); for a role with "hub.ai" the OpenAI and Anthropic blocks, the failure of the
// last key change, the paused line and the privacy note; and the confirmation of a key removal.
Column {
    id: card

    required property HubAISettingsModel ai
    readonly property alias removalDialog: removal

    objectName: "aiKeysCard"
    spacing: 12

    CorvelText {
        objectName: "keysHeader"
        width: parent.width
        visible: text.length > 0
        text: card.ai.keysHeader
        size: 13
        color: CorvelPalette.inkSecondary
        wrapMode: Text.Wrap
    }

    Column {
        objectName: "keysBody"
        width: parent.width
        visible: card.ai.holdsAI
        spacing: 12

        // Two fixed blocks (OpenAI, then Anthropic) that follow the model's values in place, so a
        // field keeps its focus when the hub answers.
        AIKeyBlock {
            width: parent.width
            ai: card.ai
            key: card.ai.keyBlocks[0]
        }

        Rectangle {
            width: parent.width
            height: 1
            color: CorvelPalette.hairline
        }

        AIKeyBlock {
            width: parent.width
            ai: card.ai
            key: card.ai.keyBlocks[1]
        }

        CorvelText {
            objectName: "keysError"
            width: parent.width
            visible: text.length > 0
            text: card.ai.keysError
            color: CorvelPalette.critical
            wrapMode: Text.Wrap
        }

        CorvelText {
            objectName: "pausedLine"
            width: parent.width
            visible: text.length > 0
            text: card.ai.aiPausedLine
            color: CorvelPalette.warning
            wrapMode: Text.Wrap
        }

        CorvelText {
            objectName: "privacyNotes"
            width: parent.width
            text: card.ai.aiPrivacyNotes
            size: 11
            color: CorvelPalette.inkTertiary
            wrapMode: Text.Wrap
        }
    }

    // The confirmation follows the page's pending removal (also when the tab is built anew).
    Connections {
        target: card.ai
        function onRemovalChanged() {
            if (card.ai.keyPendingRemoval)
                removal.open()
            else
                removal.close()
        }
    }
    Component.onCompleted: if (card.ai.keyPendingRemoval) removal.open()

    Dialog {
        id: removal
        objectName: "keyRemovalDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(440, parent ? parent.width - 40 : 440)
        modal: true
        title: card.ai.keyRemovalTitle
        padding: 20
        onOpened: removeButton.forceActiveFocus(Qt.TabFocusReason)
        // Escape, a click outside, or "Cancel": nothing is removed.
        onClosed: card.ai.dismissKeyRemoval()

        background: Rectangle {
            radius: 12
            color: CorvelPalette.popover
            border.color: CorvelPalette.hairline
        }
        header: CorvelText {
            leftPadding: 20
            rightPadding: 20
            topPadding: 20
            text: card.ai.keyRemovalTitle
            isHeading: true
            weight: Font.DemiBold
            size: 15
            wrapMode: Text.Wrap
        }
        contentItem: CorvelText {
            text: card.ai.keyRemovalMessage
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
                id: removeButton
                objectName: "confirmKeyRemoval"
                text: qsTr("Remove")
                Accessible.name: text
                Keys.onReturnPressed: clicked()
                onClicked: card.ai.confirmKeyRemoval()
            }
            QuietButtonStyle {
                objectName: "cancelKeyRemoval"
                text: qsTr("Cancel")
                Accessible.name: text
                Keys.onReturnPressed: clicked()
                onClicked: card.ai.dismissKeyRemoval()
            }
        }
    }
}
