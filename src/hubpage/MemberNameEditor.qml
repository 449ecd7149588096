import Corvel.Design
import Corvel.HubPage
import QtQuick
import QtQuick.Layouts

// This computer's name on the hub, edited in place of its row (shown while `visible`): the field
// (focused as it opens,
// kept to 80 units), then "Save" and "Cancel", or a spinner while the name is on its way; the
// failure under it. Return saves, Escape cancels.
ColumnLayout {
    id: editor

    required property HubMembersModel members

    spacing: 6

    Keys.onEscapePressed: editor.members.cancelRename()

    // The field takes the focus as the editor opens.
    onVisibleChanged: {
        if (editor.visible)
            field.requestFocus();
    }

    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        CorvelTextField {
            id: field
            objectName: "memberNameField"
            Layout.preferredWidth: 300
            Layout.maximumWidth: 300
            prompt: editor.members.texts.namePrompt
            size: CorvelFieldSize.regular
            enabled: !editor.members.renameBusy
            text: editor.members.nameDraft
            onTextEdited: {
                editor.members.nameDraft = field.text;
                // The model keeps the clamped name: show what it kept.
                if (field.text !== editor.members.nameDraft)
                    field.text = editor.members.nameDraft;
            }
            onAccepted: editor.members.saveName()
        }

        Spinner {
            objectName: "memberNameSpinner"
            visible: editor.members.renameBusy
        }

        AccentButtonStyle {
            objectName: "saveMemberName"
            visible: !editor.members.renameBusy
            text: editor.members.texts.save
            enabled: editor.members.canSaveName
            onClicked: editor.members.saveName()
            Keys.onReturnPressed: editor.members.saveName()
            Keys.onEnterPressed: editor.members.saveName()
        }

        QuietButtonStyle {
            objectName: "cancelMemberName"
            visible: !editor.members.renameBusy
            text: editor.members.texts.cancel
            onClicked: editor.members.cancelRename()
            Keys.onReturnPressed: editor.members.cancelRename()
            Keys.onEnterPressed: editor.members.cancelRename()
        }

        Item {
            Layout.fillWidth: true
        }
    }

    CorvelText {
        objectName: "memberNameError"
        Layout.fillWidth: true
        visible: text.length > 0
        text: editor.members.renameError
        size: 12
        color: CorvelPalette.critical
        wrapMode: Text.Wrap
    }
}
