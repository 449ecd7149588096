import Corvel.Shell
import QtQuick
import QtQuick.Controls.Basic

// A hub row's context menu: "Move Up" and "Move Down". The row makes it at its first right click.
Menu {
    id: menu

    required property HubRow row

    MenuItem {
        text: ShellTexts.moveUp
        enabled: menu.row.canMoveUp
        onTriggered: menu.row.sidebarModel.moveHub(menu.row.hubID, -1)
    }
    MenuItem {
        text: ShellTexts.moveDown
        enabled: menu.row.canMoveDown
        onTriggered: menu.row.sidebarModel.moveHub(menu.row.hubID, 1)
    }
}
