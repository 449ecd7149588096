import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtQuick.Templates as T

// One cell of the roles grid: on ("checkmark.circle.fill") or off ("minus.circle"). The owner's
// cells are always on and never change; for a manager every other cell switches with a click
// across the whole column width, Space or Return; for a viewer the symbol alone. Every cell reads
// as a check box named by its role and permission, with its state, also when it can't be
// changed. The grid is one stop of the Tab chain: only its current cell takes the Tab focus, and
// the arrow keys move it (see HubRolesGrid).
T.AbstractButton {
    id: cell

    required property var role          // a column of HubRolesCardModel.columns
    required property var permission    // {key, title, summary}
    required property HubRolesCardModel card
    // Whether this is the grid's current cell, the one Tab reaches.
    property bool isCurrent: false

    readonly property bool isOn: cell.role.owner || cell.role.permissions.indexOf(cell.permission.key) >= 0
    readonly property bool clickable: cell.card.canManage && !cell.role.owner

    // An arrow key: the grid moves its current cell by `rows` and `columns`.
    signal moveRequested(int rows, int columns)
    // The cell took the focus (a click): it becomes the grid's current cell.
    signal focusTaken()

    objectName: "permissionCell-" + cell.permission.key + "-" + cell.role.id
    width: 88
    height: 26
    padding: 0
    // Tab reaches the current cell only (the one left keeps its stop until the focus has gone:
    // Qt refuses to take it from the focused item); a click makes a cell that switches current.
    focusPolicy: (cell.isCurrent || cell.activeFocus ? Qt.TabFocus : Qt.NoFocus) | (cell.clickable ? Qt.ClickFocus : Qt.NoFocus)
    hoverEnabled: cell.clickable
    // A check box (the template calls itself a button).
    readonly property int accessibleRoleOverride: Accessible.CheckBox
    Accessible.role: Accessible.CheckBox
    Accessible.name: cell.role.name + ": " + cell.permission.title
    Accessible.description: cell.isOn ? "on" : "off"
    Accessible.checkable: true
    Accessible.checked: cell.isOn
    // Qt reads a check box's state from the control's own `checked`: it follows the model, also
    // after a click has flipped it.
    checkable: true
    checked: cell.isOn
    Accessible.readOnly: !cell.clickable

    function toggle() {
        if (cell.clickable)
            cell.card.setPermission(cell.permission.key, cell.role.id)
    }

    onActiveFocusChanged: if (activeFocus) cell.focusTaken()
    onClicked: {
        cell.toggle()
        cell.checked = Qt.binding(() => cell.isOn)
    }
    Keys.onReturnPressed: cell.toggle()
    Keys.onEnterPressed: cell.toggle()
    Keys.onLeftPressed: cell.moveRequested(0, -1)
    Keys.onRightPressed: cell.moveRequested(0, 1)
    Keys.onUpPressed: cell.moveRequested(-1, 0)
    Keys.onDownPressed: cell.moveRequested(1, 0)

    contentItem: Item {
        Icon {
            objectName: "permissionMark"
            anchors.centerIn: parent
            symbol: cell.isOn ? "checkmark.circle.fill" : "minus.circle"
            size: 14
            color: cell.isOn ? CorvelPalette.positive : CorvelPalette.inkTertiary
        }
    }

    FocusRing {
        cornerRadius: 6
        shown: cell.visualFocus
    }

    HoverCursor {
        isActive: cell.clickable
    }
}
