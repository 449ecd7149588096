import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtQuick.Layouts

// The new key's one-time secret: the heading, the secret (selectable, wrapped), Copy Key /
// Copy as .env / Done, the clipboard's refusal, and how to hand the key to an AI agent. The
// secret is asked of the model only while the panel shows, and the text is emptied when it goes.
Column {
    id: panel

    required property HubApiKeysCardModel card

    objectName: "apiKeySecretPanel"
    spacing: 12

    Component.onDestruction: secretText.text = ""

    Column {
        width: parent.width
        spacing: 4
        RowLayout {
            width: parent.width
            spacing: 7
            Icon {
                symbol: "checkmark.circle.fill"
                size: 13
                font.weight: Font.DemiBold
                color: CorvelPalette.positive
                Accessible.ignored: true
            }
            CorvelText {
                Layout.fillWidth: true
                text: panel.card.createdHeading
                isHeading: true
                size: 13
                weight: Font.Medium
                color: CorvelPalette.ink
                wrapMode: Text.Wrap
            }
        }
        CorvelText {
            width: parent.width
            text: "Corvel won't show it again, and the hub keeps only a fingerprint of it."
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }
    }

    Rectangle {
        width: parent.width
        height: secretText.implicitHeight + 20
        radius: 10
        color: CorvelPalette.well
        border.color: CorvelPalette.wellEdge
        border.width: 1
        ReadOnlyText {
            id: secretText
            objectName: "secretText"
            text: panel.card.bottom === HubApiKeysCardModel.SecretPanel ? panel.card.secretText() : ""
            x: 12
            y: 10
            width: parent.width - 24
            wrapMode: TextEdit.WrapAnywhere
            font: Typeface.fixedFont(12)
            selectionColor: CorvelPalette.accentTint
            spokenName: "The new key: " + text
        }
    }

    RowLayout {
        width: parent.width
        spacing: 10
        AccentButtonStyle {
            objectName: "copyKeyButton"
            text: panel.card.copied === "key" ? "Copied" : "Copy Key"
            Accessible.name: "Copy Key"
            onClicked: panel.card.copySecret()
            Keys.onReturnPressed: panel.card.copySecret()
        }
        QuietButtonStyle {
            objectName: "copyEnvButton"
            text: panel.card.copied === "env" ? "Copied" : "Copy as .env"
            Accessible.name: "Copy as .env"
            onClicked: panel.card.copyEnvText()
            Keys.onReturnPressed: panel.card.copyEnvText()
        }
        Item {
            Layout.fillWidth: true
        }
        QuietButtonStyle {
            objectName: "doneButton"
            text: "Done"
            Accessible.name: text
            onClicked: panel.card.dismissCreated()
            Keys.onReturnPressed: panel.card.dismissCreated()
        }
    }

    CorvelText {
        objectName: "copyFailed"
        width: parent.width
        visible: panel.card.copyFailed
        text: "Corvel couldn't put that on the clipboard. Select the key and copy it instead."
        color: CorvelPalette.critical
        wrapMode: Text.Wrap
    }

    InfoDisclosure {
        width: parent.width
        question: "Using it with an AI agent?"
        paragraphs: ["Give the agent the key through its environment, never the conversation: put the .env lines in a file your tool loads, or put “export” before each one in the terminal you start the agent from.",
                     "The vantory agent skills teach it this hub's API and the rules for using it. Building on a hub says how to install them."]
        linkLabel: "Building on a hub"
        linkUrl: panel.card.agentGuideUrl
    }
}
