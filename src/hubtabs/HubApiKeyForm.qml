pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtQuick.Layouts

// The new-key form of the API keys card: name, access, the extra permissions the hub lets a key
// carry and the viewer holds, lifetime, then Create Key / Cancel, the refusal, and what a key is.
// Return in the name field creates (once, however often it is pressed); Escape cancels unless a
// request runs.
Column {
    id: form

    required property HubApiKeysCardModel card
    readonly property alias nameField: nameField

    objectName: "apiKeyForm"
    spacing: 16
    Keys.onEscapePressed: form.card.cancelForm()

    Column {
        width: parent.width
        spacing: 14

        FormRow {
            width: Math.min(parent.width, (parent.width - 44) / 2)
            label: "Name"
            footnote: "So you can tell it apart here and in Recent activity."
            CorvelTextField {
                id: nameField
                objectName: "keyNameField"
                width: parent.width
                prompt: "What it's for — “Grafana”, “Porch light script”"
                accessibleLabel: "Name"
                text: form.card.nameDraft
                onTextEdited: form.card.nameDraft = nameField.text
                onAccepted: form.card.create()
            }
        }

        FormRow {
            width: parent.width
            label: "Access"
            footnote: form.card.accessFootnote
            SegmentedPills {
                objectName: "accessPills"
                options: [{ value: false, label: "Read only" }, { value: true, label: "Read & control" }]
                selection: form.card.control
                onActivated: value => form.card.control = value
            }
        }

        DetailsDisclosure {
            objectName: "extrasDisclosure"
            width: parent.width
            visible: form.card.extrasOffered.length > 0
            label: form.card.extrasLabel

            GridLayout {
                width: parent.width
                columns: 2
                columnSpacing: 44
                rowSpacing: 14
                Repeater {
                    model: form.card.extrasOffered
                    delegate: RowLayout {
                        id: cell
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        spacing: 12
                        Column {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            spacing: 2
                            CorvelText {
                                width: parent.width
                                text: cell.modelData.title
                                size: 13
                                weight: Font.Medium
                                color: CorvelPalette.ink
                                wrapMode: Text.Wrap
                            }
                            CorvelText {
                                width: parent.width
                                text: cell.modelData.summary
                                size: 11
                                color: CorvelPalette.inkTertiary
                                wrapMode: Text.Wrap
                            }
                        }
                        CorvelSwitch {
                            Layout.alignment: Qt.AlignTop
                            isOn: cell.modelData.on
                            enabled: cell.modelData.enabled
                            accessibilityLabel: cell.modelData.title
                            onToggled: form.card.setExtra(cell.modelData.key, isOn)
                        }
                    }
                }
            }
        }

        FormRow {
            width: parent.width
            label: "Expires"
            SegmentedPills {
                objectName: "expiryPills"
                options: [{ value: HubApiKeysCardModel.Day, label: "1 day" },
                          { value: HubApiKeysCardModel.Month, label: "30 days" },
                          { value: HubApiKeysCardModel.Year, label: "1 year" },
                          { value: HubApiKeysCardModel.Never, label: "Never" }]
                selection: form.card.expiry
                onActivated: value => form.card.expiry = value
            }
        }
    }

    Column {
        width: parent.width
        spacing: 8

        RowLayout {
            width: parent.width
            spacing: 10
            AccentButtonStyle {
                objectName: "createButton"
                text: form.card.inFlight ? "Creating…" : "Create Key"
                enabled: form.card.canSubmit
                Accessible.name: text
                onClicked: form.card.create()
                Keys.onReturnPressed: form.card.create()
            }
            QuietButtonStyle {
                objectName: "cancelButton"
                text: "Cancel"
                enabled: !form.card.inFlight
                Accessible.name: text
                onClicked: form.card.cancelForm()
                Keys.onReturnPressed: form.card.cancelForm()
            }
            Item {
                Layout.fillWidth: true
            }
        }
        CorvelText {
            objectName: "formError"
            width: parent.width
            visible: form.card.formError.length > 0
            text: form.card.formError
            color: CorvelPalette.critical
            wrapMode: Text.Wrap
        }
        CorvelText {
            width: Math.min(parent.width, (parent.width - 44) / 2)
            text: "A key acts as you, with only what you give it and never more than your role allows — if your role narrows, so does the key. It works only on your home network."
            size: 11
            color: CorvelPalette.inkTertiary
            wrapMode: Text.Wrap
        }
    }
}
