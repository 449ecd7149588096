pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubAi
import QtQuick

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
    ConfirmationDialog {
        id: removal
        objectName: "keyRemovalDialog"
        shown: card.ai.keyPendingRemoval
        title: card.ai.keyRemovalTitle
        message: card.ai.keyRemovalMessage
        confirmLabel: qsTr("Remove")
        destructive: true
        onConfirmed: card.ai.confirmKeyRemoval()
        // Escape, a click outside, or "Cancel": nothing is removed.
        onDismissed: card.ai.dismissKeyRemoval()
    }
}
