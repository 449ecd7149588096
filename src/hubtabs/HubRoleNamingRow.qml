import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtQuick.Layouts

// The row that names a new role or gives a role a new name: the field (focused as it opens,
// kept to 80 units as it changes), "Save" (off while the name is blank) and "Cancel". Return
// saves, Escape cancels.
RowLayout {
    id: row

    required property HubRolesCardModel model

    spacing: 10

    Keys.onEscapePressed: row.model.cancelNaming()

    Connections {
        target: row.model
        function onNameFocusRequested() {
            field.text = row.model.nameDraft;
            field.requestFocus();
        }
    }

    CorvelTextField {
        id: field
        objectName: "roleNameField"
        Layout.preferredWidth: 260
        Layout.maximumWidth: 260
        prompt: row.model.namePrompt
        size: CorvelFieldSize.regular
        text: row.model.nameDraft
        onTextEdited: {
            row.model.nameDraft = field.text;
            // The model keeps the clamped name: show what it kept.
            if (field.text !== row.model.nameDraft)
                field.text = row.model.nameDraft;
        }
        onAccepted: row.model.commitName()
    }

    AccentButtonStyle {
        objectName: "saveRoleName"
        text: row.model.texts.save
        enabled: row.model.canSaveName
        onClicked: row.model.commitName()
        Keys.onReturnPressed: row.model.commitName()
        Keys.onEnterPressed: row.model.commitName()
    }

    QuietButtonStyle {
        objectName: "cancelRoleName"
        text: row.model.texts.cancel
        onClicked: row.model.cancelNaming()
        Keys.onReturnPressed: row.model.cancelNaming()
        Keys.onEnterPressed: row.model.cancelNaming()
    }

    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 0
    }
}
