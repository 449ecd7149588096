import Corvel.Shell
import QtQuick
import QtQuick.Templates as T

// A menu of the window's menu bar, on the popover surface. Its entries are made when it is first
// about to show (or populate() is called): a menu nobody opens costs the window nothing.
T.Menu {
    id: menu

    // The entries: a CorvelMenuGroup of menu items and separators.
    property Component entries
    // True once the entries are in the menu (entries added on it follow them).
    property bool populated: false

    function populate() {
        if (menu.populated)
            return;
        const group = menu.entries ? menu.entries.createObject(menu) as CorvelMenuGroup : null;
        const entries = group ? group.items : [];
        for (let i = 0; i < entries.length; ++i)
            menu.addItem(entries[i]);
        menu.populated = true;
    }

    onAboutToShow: menu.populate()

    // Left or Right went to the menu bar from here: the keyboard works the menus.
    signal movedByKeyboard()

    // Makes the first item that can be chosen the current one (the keyboard's highlight).
    function selectFirstItem() {
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i) as T.MenuItem;
            if (item && item.enabled) {
                menu.currentIndex = i;
                return;
            }
        }
    }

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: 5
    margins: 0
    overlap: 0

    delegate: CorvelMenuItem { }

    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: false
        clip: true
        currentIndex: menu.currentIndex
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Left || event.key === Qt.Key_Right)
                menu.movedByKeyboard();
            event.accepted = false;
        }
    }

    background: PopoverSurface {
        implicitWidth: 220
        cornerRadius: 10
    }
}
