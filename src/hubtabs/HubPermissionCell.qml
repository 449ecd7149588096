import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtQuick.Templates as T

// One cell of the roles grid: on ("checkmark.circle.fill") or off ("minus.circle"). The owner's
// cells are always on and never a button; for a manager every other cell is a button across the
// whole column width; for a viewer the symbol alone.
Item {
    id: cell

    required property var role          // a column of HubRolesCardModel.columns
    required property var permission    // {key, title, summary}
    required property HubRolesCardModel card

    readonly property bool isOn: cell.role.owner || cell.role.permissions.indexOf(cell.permission.key) >= 0
    readonly property bool clickable: cell.card.canManage && !cell.role.owner
    readonly property string spokenName: cell.permission.title + " for " + cell.role.name

    width: 88
    height: 26

    Icon {
        objectName: "permissionMark"
        anchors.centerIn: parent
        visible: !cell.clickable
        symbol: cell.isOn ? "checkmark.circle.fill" : "minus.circle"
        size: 14
        color: cell.isOn ? CorvelPalette.positive : CorvelPalette.inkTertiary
        Accessible.role: Accessible.StaticText
        Accessible.name: cell.spokenName + ": " + (cell.isOn ? "on" : "off")
    }

    T.AbstractButton {
        id: button
        objectName: "permissionCell-" + cell.permission.key + "-" + cell.role.id
        anchors.fill: parent
        visible: cell.clickable
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.CheckBox
        Accessible.name: cell.spokenName
        Accessible.description: cell.isOn ? "on" : "off"
        Accessible.checkable: true
        Accessible.checked: cell.isOn
        onClicked: cell.card.setPermission(cell.permission.key, cell.role.id)
        Keys.onReturnPressed: cell.card.setPermission(cell.permission.key, cell.role.id)
        Keys.onEnterPressed: cell.card.setPermission(cell.permission.key, cell.role.id)

        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                symbol: cell.isOn ? "checkmark.circle.fill" : "minus.circle"
                size: 14
                color: cell.isOn ? CorvelPalette.positive : CorvelPalette.inkTertiary
            }
        }

        FocusRing {
            cornerRadius: 6
            shown: button.visualFocus
        }

        HoverCursor { }
    }
}
