import Corvel.Design
import Corvel.HubPage
import QtQuick
import QtQuick.Layouts

// The hub-name editor: the field (focused as it opens), then "Save" and "Cancel", or a spinner
// while the new name is on its way. Return saves, Escape cancels.
RowLayout {
    id: editor

    required property HubPageModel page

    spacing: 10

    // Escape from anywhere in the editor, the field included.
    Keys.onEscapePressed: editor.page.cancelRename()

    Component.onCompleted: field.requestFocus()

    CorvelTextField {
        id: field
        objectName: "hubNameField"
        Layout.preferredWidth: 300
        Layout.maximumWidth: 300
        prompt: editor.page.texts.namePrompt
        size: CorvelFieldSize.large
        enabled: !editor.page.renameInFlight
        text: editor.page.draftName
        onTextEdited: {
            editor.page.draftName = field.text;
            // The model keeps the first 80 characters: show what it kept.
            if (field.text !== editor.page.draftName)
                field.text = editor.page.draftName;
        }
        onAccepted: editor.page.saveName()
    }

    Spinner {
        objectName: "renameSpinner"
        visible: editor.page.renameInFlight
    }

    AccentButtonStyle {
        objectName: "saveName"
        visible: !editor.page.renameInFlight
        text: editor.page.texts.save
        enabled: editor.page.canSaveName
        onClicked: editor.page.saveName()
        Keys.onReturnPressed: editor.page.saveName()
        Keys.onEnterPressed: editor.page.saveName()
    }

    QuietButtonStyle {
        objectName: "cancelRename"
        visible: !editor.page.renameInFlight
        text: editor.page.texts.cancel
        onClicked: editor.page.cancelRename()
        Keys.onReturnPressed: editor.page.cancelRename()
        Keys.onEnterPressed: editor.page.cancelRename()
    }

    Item {
        Layout.fillWidth: true
    }
}
