import Corvel.Design
import Corvel.Shell
import QtQuick
import QtQuick.Controls.Basic

// A hub row's context menu: "Move Up" and "Move Down". The row makes it at its first right click.
Menu {
    id: menu

    required property HubRow row

    // What a screen reader calls the menu: the hub it acts on.
    title: menu.row.name

    MenuItem {
        id: moveUpItem
        text: ShellTexts.moveUp
        enabled: menu.row.canMoveUp
        onTriggered: menu.row.sidebarModel.moveHub(menu.row.hubID, -1)
        background: MenuHighlight {
            highlighted: moveUpItem.highlighted
            hovered: moveUpItem.hovered
            pressed: moveUpItem.down
            enabled: moveUpItem.enabled
        }
    }
    MenuItem {
        id: moveDownItem
        text: ShellTexts.moveDown
        enabled: menu.row.canMoveDown
        onTriggered: menu.row.sidebarModel.moveHub(menu.row.hubID, 1)
        background: MenuHighlight {
            highlighted: moveDownItem.highlighted
            hovered: moveDownItem.hovered
            pressed: moveDownItem.down
            enabled: moveDownItem.enabled
        }
    }
}
