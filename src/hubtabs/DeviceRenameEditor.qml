import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtQuick.Layouts

// A device's name editor in place of its row: the field (focused as it opens), then "Save" and
// "Cancel", or a spinner while the name is on its way. Return saves, Escape cancels.
RowLayout {
    id: editor

    required property HubDevicesTabModel tab

    spacing: 10

    Keys.onEscapePressed: editor.tab.cancelRename()
    Component.onCompleted: field.requestFocus()

    CorvelTextField {
        id: field
        objectName: "deviceNameField"
        Layout.fillWidth: true
        Layout.maximumWidth: 300
        prompt: editor.tab.texts.namePrompt
        size: CorvelFieldSize.regular
        enabled: !editor.tab.deviceEditBusy
        text: editor.tab.deviceNameDraft
        onTextEdited: {
            editor.tab.deviceNameDraft = field.text;
            // The model keeps the first 80 characters: show what it kept.
            if (field.text !== editor.tab.deviceNameDraft)
                field.text = editor.tab.deviceNameDraft;
        }
        onAccepted: editor.tab.saveRename()
    }

    Spinner {
        objectName: "deviceRenameSpinner"
        visible: editor.tab.deviceEditBusy
    }

    AccentButtonStyle {
        objectName: "saveDeviceName"
        visible: !editor.tab.deviceEditBusy
        text: editor.tab.texts.save
        enabled: editor.tab.canSaveRename
        onClicked: editor.tab.saveRename()
        Keys.onReturnPressed: editor.tab.saveRename()
        Keys.onEnterPressed: editor.tab.saveRename()
    }

    QuietButtonStyle {
        objectName: "cancelDeviceName"
        visible: !editor.tab.deviceEditBusy
        text: editor.tab.texts.cancel
        onClicked: editor.tab.cancelRename()
        Keys.onReturnPressed: editor.tab.cancelRename()
        Keys.onEnterPressed: editor.tab.cancelRename()
    }

    Item {
        Layout.fillWidth: true
    }
}
