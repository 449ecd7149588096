import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtQuick.Layouts

// The add form of the Wi-Fi networks card: the network's name, its password in a secure field
// (handed to the card as it is typed, never bound to anything), the hidden-network switch, and
// Add Network / Cancel with the typed network's problem beside them. Return in the name field
// sends when a password is typed and otherwise moves to the password; Escape cancels.
Column {
    id: form
    objectName: "addForm"

    required property HubWiFiNetworksCardModel card

    readonly property alias nameField: nameField
    readonly property alias passwordField: passwordField
    spacing: 16
    Keys.onEscapePressed: if (!form.card.busy) form.card.cancelAdding()

    Column {
        width: Math.min(400, parent.width)
        spacing: 12

        FormRow {
            width: parent.width
            label: form.card.texts.networkName
            footnote: form.card.nameFootnote
            CorvelTextField {
                id: nameField
                objectName: "nameField"
                width: parent.width
                prompt: form.card.texts.namePrompt
                text: form.card.draftSSID
                onTextEdited: form.card.draftSSID = nameField.text
                onAccepted: form.card.returnInName()
            }
        }
        FormRow {
            width: parent.width
            label: form.card.texts.password
            footnote: form.card.texts.passwordFootnote
            CorvelTextField {
                id: passwordField
                objectName: "passwordField"
                width: parent.width
                kind: CorvelTextFieldKind.Secure
                prompt: form.card.texts.passwordPrompt
                onTextEdited: form.card.setDraftPassphrase(passwordField.text)
                onAccepted: form.card.submitForm()
            }
        }
        RowLayout {
            width: parent.width
            spacing: 10
            Column {
                Layout.fillWidth: true
                spacing: 3
                CorvelText {
                    width: parent.width
                    text: form.card.texts.hiddenNetwork
                    weight: Font.Medium
                    size: 12
                    color: CorvelPalette.inkSecondary
                }
                CorvelText {
                    width: parent.width
                    text: form.card.texts.hiddenHelp
                    size: 11
                    color: CorvelPalette.inkTertiary
                    wrapMode: Text.Wrap
                }
            }
            CorvelSwitch {
                objectName: "hiddenSwitch"
                isOn: form.card.draftHidden
                accessibilityLabel: form.card.texts.hiddenNetwork
                trackWidth: 34
                trackHeight: 20
                inset: 2
                onToggled: form.card.draftHidden = isOn
            }
        }
    }

    RowLayout {
        width: parent.width
        spacing: 10
        AccentButtonStyle {
            objectName: "submitButton"
            text: form.card.addButtonTitle
            enabled: form.card.canSubmit
            Accessible.name: text
            onClicked: form.card.submitForm()
            Keys.onReturnPressed: form.card.submitForm()
        }
        QuietButtonStyle {
            objectName: "cancelButton"
            text: form.card.texts.cancel
            enabled: !form.card.busy
            Accessible.name: text
            onClicked: form.card.cancelAdding()
            Keys.onReturnPressed: form.card.cancelAdding()
        }
        CorvelText {
            objectName: "formProblem"
            Layout.fillWidth: true
            visible: form.card.formProblem.length > 0
            text: form.card.formProblem
            size: 11
            color: CorvelPalette.inkTertiary
            wrapMode: Text.Wrap
        }
        Item {
            Layout.fillWidth: form.card.formProblem.length === 0
        }
    }
}
