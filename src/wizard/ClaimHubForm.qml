pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.Wizard
import QtQuick

// The claim page's form: the name, the address (one line with "Change" or the field) and the
// code area (the hand-over fact, the read-code fact, the lookup's status or the code entry).
// Every text and rule comes from ClaimHubModel; texts from the Pi are plain text.
Column {
    id: form

    property ClaimHubModel model
    readonly property claimHubTexts texts: model.texts

    spacing: 12

    FormRow {
        width: form.width
        label: form.texts.nameLabel
        footnote: form.texts.nameFootnote
        CorvelTextField {
            id: nameField
            objectName: "nameField"
            width: parent.width
            prompt: form.texts.namePrompt
            text: form.model.memberName
            onTextEdited: form.model.memberName = nameField.text
            onAccepted: form.model.claim()
        }
    }

    Row {
        objectName: "addressLine"
        visible: form.model.showsAddressLine
        spacing: 9
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            symbol: "network"
            size: 12
            font.weight: Font.Medium
            color: CorvelPalette.inkTertiary
        }
        CorvelText {
            objectName: "addressText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, form.width - 25 - change.width - 9)
            text: form.model.addressLine
            size: 12
            color: CorvelPalette.inkSecondary
            elide: Text.ElideMiddle
        }
        PlainAccentButton {
            id: change
            objectName: "changeAddress"
            anchors.verticalCenter: parent.verticalCenter
            text: form.texts.changeAddress
            onClicked: form.model.showsAddress = true
        }
    }

    FormRow {
        objectName: "addressRow"
        width: form.width
        visible: !form.model.showsAddressLine
        label: form.texts.addressLabel
        opacity: visible ? 1 : 0
        Behavior on opacity {
            MotionNumberAnimation { token: Motion.standard }
        }
        CorvelTextField {
            id: hostField
            objectName: "hostField"
            width: parent.width
            prompt: form.texts.addressPrompt
            text: form.model.hostField
            onTextEdited: form.model.hostField = hostField.text
            onAccepted: form.model.claim()
        }
    }

    FactRow {
        objectName: "codeFact"
        width: form.width
        visible: form.model.codeArea === ClaimCodeArea.OverSSH || form.model.codeArea === ClaimCodeArea.CodeRead
        icon: "checkmark.seal"
        text: form.model.codeFact
        tone: FactRowTone.Positive
    }

    LiveStatus {
        objectName: "lookingStatus"
        width: form.width
        visible: form.model.codeArea === ClaimCodeArea.Looking
        label: form.model.codeFact
        isBusy: true
    }

    Column {
        objectName: "codeEntry"
        width: form.width
        visible: form.model.codeArea === ClaimCodeArea.Entry
        spacing: 10

        FormRow {
            width: parent.width
            label: form.texts.codeLabel
            CorvelTextField {
                id: codeField
                objectName: "codeField"
                width: parent.width
                prompt: form.texts.codePrompt
                text: form.model.code
                onTextEdited: form.model.code = codeField.text
                onAccepted: form.model.claim()
            }
        }

        ReadOnlyText {
            objectName: "lookupProblem"
            width: parent.width
            visible: form.model.lookupProblem.length > 0
            text: form.model.lookupProblem
            wrapMode: TextEdit.Wrap
            size: 12
            color: CorvelPalette.inkSecondary
        }

        AccentButtonStyle {
            objectName: "forgetKeysButton"
            visible: form.model.showsForgetKeys
            enabled: !form.model.isLooking
            text: form.texts.forgetKeys
            onClicked: form.model.forgetChangedKeysAndRetry()
        }

        DetailsDisclosure {
            objectName: "codeHelp"
            width: parent.width
            label: form.texts.codeHelpLabel
            alignment: Qt.AlignLeft

            Column {
                width: parent.width
                spacing: 8
                CorvelText {
                    width: parent.width
                    text: form.texts.codeHelpKept
                    size: 12
                    color: CorvelPalette.inkSecondary
                    wrapMode: Text.Wrap
                }
                CorvelText {
                    width: parent.width
                    text: form.texts.codeHelpSignIn
                    size: 12
                    color: CorvelPalette.inkSecondary
                    wrapMode: Text.Wrap
                }
                LogConsole {
                    width: parent.width
                    height: 64
                    lines: [form.texts.codeHelpCommand]
                    selectable: true
                }
                CorvelText {
                    width: parent.width
                    text: form.texts.codeHelpOtherComputer
                    size: 12
                    color: CorvelPalette.inkSecondary
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
