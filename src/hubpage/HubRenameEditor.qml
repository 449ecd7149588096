import Corvel.Design
import Corvel.HubPage
import QtQuick
import QtQuick.Layouts

// The hub-name editor: the field (focused as it opens), then "Save" and "Cancel", or a spinner
// while the new name is on its way. Return saves, Escape cancels.
RowLayout {
    id: editor

    required property HubPageModel page
    readonly property HubNameEditor model: page.nameEditor

    spacing: 10

    // Escape from anywhere in the editor, the field included.
    Keys.onEscapePressed: editor.model.cancel()

    Component.onCompleted: field.requestFocus()

    CorvelTextField {
        id: field
        objectName: "hubNameField"
        Layout.preferredWidth: 300
        Layout.maximumWidth: 300
        prompt: editor.page.texts.namePrompt
        size: CorvelFieldSize.large
        enabled: !editor.model.inFlight
        text: editor.model.draftName
        onTextEdited: {
            editor.model.draftName = field.text;
            // The model keeps the first 80 characters: show what it kept.
            if (field.text !== editor.model.draftName)
                field.text = editor.model.draftName;
        }
        onAccepted: editor.model.submit()
    }

    Spinner {
        objectName: "renameSpinner"
        visible: editor.model.inFlight
    }

    AccentButtonStyle {
        objectName: "saveName"
        visible: !editor.model.inFlight
        text: editor.page.texts.save
        enabled: editor.model.canSave
        onClicked: editor.model.submit()
        Keys.onReturnPressed: editor.model.submit()
        Keys.onEnterPressed: editor.model.submit()
    }

    QuietButtonStyle {
        objectName: "cancelRename"
        visible: !editor.model.inFlight
        text: editor.page.texts.cancel
        onClicked: editor.model.cancel()
        Keys.onReturnPressed: editor.model.cancel()
        Keys.onEnterPressed: editor.model.cancel()
    }

    Item {
        Layout.fillWidth: true
    }
}
