pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.Shell
import QtQuick
import QtQuick.Templates as T

// The window's own menu bar, in its top band: Corvel (update check, settings, quit), View (the
// sidebar) and Help (feedback and the legal pages). The keyboard shortcuts live in the window;
// the items show them. From the keyboard, F10 opens the first menu and Alt with a menu's first
// letter opens that menu; Left and Right move between the menus, Escape closes them, and the
// focus goes back where it was. A menu opened from the keyboard starts on its first item that
// can be chosen (a screen reader reads it at once). Inside the bar a menu's title reads as a menu
// item: Qt 6.4's AT-SPI bridge has no role that reaches readers as "menu".
T.MenuBar {
    id: bar

    signal settingsRequested()
    signal feedbackRequested()

    // True while the menus are worked from the keyboard (F10, Alt with a letter, Left and Right
    // from an open menu); a press on a title ends it.
    property bool keyboardOpening: false

    implicitWidth: contentWidth + leftPadding + rightPadding
    implicitHeight: 28
    padding: 0
    spacing: 2

    delegate: T.MenuBarItem {
        id: entry

        // The bar (Qt 6.4) stays in its open-menus mode when a menu closes by itself (Escape, or
        // an entry chosen from the keyboard) while the pointer rests on the menu's entry, and
        // would take the next click on the entry for one that closes the menu. The entry is
        // then triggered once more, as a click does, which ends that mode; `toggling` tells the
        // bar's own opening and closing apart.
        property bool toggling: false
        onTriggered: entry.toggling = true
        onPressed: bar.keyboardOpening = false
        // A menu's title, as a screen reader reads it inside the bar (Qt reads it as a menu bar).
        readonly property int accessibleRoleOverride: Accessible.MenuItem
        Connections {
            target: entry.menu
            function onAboutToShow() {
                entry.toggling = false;
            }
            function onClosed() {
                if (entry.toggling)
                    entry.toggling = false;
                else if (entry.hovered && entry.highlighted)
                    entry.triggered();
            }
        }
        Connections {
            target: entry.menu as CorvelMenu
            function onOpened() {
                const menu = entry.menu as CorvelMenu;
                if (bar.keyboardOpening && menu.currentIndex < 0)
                    menu.selectFirstItem();
            }
            function onMovedByKeyboard() {
                bar.keyboardOpening = true;
            }
        }

        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: 26
        leftPadding: 9
        rightPadding: 9
        hoverEnabled: true
        contentItem: CorvelText {
            text: entry.text
            weight: Font.Medium
            size: 13
            color: entry.highlighted ? CorvelPalette.ink : CorvelPalette.inkSecondary
            verticalAlignment: Text.AlignVCenter
        }
        background: MenuHighlight {
            highlighted: entry.highlighted
            hovered: entry.hovered
            pressed: entry.down
        }
    }

    contentItem: Row {
        spacing: bar.spacing
        Repeater {
            model: bar.contentModel
        }
    }

    background: null

    // Opens the menu at `index` as a click on its title does, its first item that can be chosen
    // highlighted.
    function openMenuFromKeyboard(index: int) {
        const entry = bar.itemAt(index) as T.MenuBarItem;
        if (!entry || !entry.menu)
            return;
        bar.keyboardOpening = true;
        if (!entry.menu.visible)
            entry.clicked();
        const menu = entry.menu as CorvelMenu;
        if (menu && menu.visible)
            menu.selectFirstItem();
    }

    Shortcut {
        sequence: "F10"
        onActivated: bar.openMenuFromKeyboard(0)
    }
    Shortcut {
        sequence: "Alt+C"
        onActivated: bar.openMenuFromKeyboard(0)
    }
    Shortcut {
        sequence: "Alt+V"
        onActivated: bar.openMenuFromKeyboard(1)
    }
    Shortcut {
        sequence: "Alt+H"
        onActivated: bar.openMenuFromKeyboard(2)
    }

    CorvelMenu {
        objectName: "corvelMenu"
        title: "Corvel"
        entries: CorvelMenuGroup {
            CorvelMenuItem {
                objectName: "checkForUpdatesItem"
                text: "Check for Updates…"
                enabled: CorvelUpdater.canCheckForUpdates
                onTriggered: CorvelUpdater.checkForUpdates()
            }
            CorvelMenuItem {
                objectName: "settingsItem"
                text: "Settings…"
                hint: "Ctrl+,"
                onTriggered: bar.settingsRequested()
            }
            CorvelMenuSeparator { }
            CorvelMenuItem {
                objectName: "quitItem"
                text: "Quit Corvel"
                hint: "Ctrl+Q"
                onTriggered: Qt.quit()
            }
        }
    }

    CorvelMenu {
        objectName: "viewMenu"
        title: "View"
        entries: CorvelMenuGroup {
            CorvelMenuItem {
                objectName: "sidebarItem"
                text: CorvelShellModel.sidebarActionTitle
                hint: "Ctrl+Alt+S"
                onTriggered: CorvelShellModel.toggleSidebar()
            }
        }
    }

    CorvelMenu {
        id: helpMenu
        objectName: "helpMenu"
        title: "Help"
        entries: CorvelMenuGroup {
            CorvelMenuItem {
                objectName: "sendFeedbackItem"
                text: "Send Feedback…"
                onTriggered: bar.feedbackRequested()
            }
            CorvelMenuSeparator { }
        }
        // The legal pages follow, once the entries above are in.
        Instantiator {
            active: helpMenu.populated
            model: LegalPages.pages
            delegate: CorvelMenuItem {
                required property var modelData
                objectName: "legalItem_" + modelData.page
                text: modelData.title
                onTriggered: LegalPages.open(modelData.page)
            }
            onObjectAdded: (index, object) => helpMenu.insertItem(index + 2, object as CorvelMenuItem)
            onObjectRemoved: (index, object) => helpMenu.removeItem(object as CorvelMenuItem)
        }
    }
}
