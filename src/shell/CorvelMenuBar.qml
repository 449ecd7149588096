pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.Shell
import QtQuick
import QtQuick.Templates as T

// The window's own menu bar, in its top band: Corvel (update check, settings, quit), View (the
// sidebar) and Help (feedback and the legal pages). The keyboard shortcuts live in the window;
// the items show them. From the keyboard, F10 opens the first menu and Alt with a menu's first
// letter opens that menu, its first item highlighted; Left and Right move between the menus,
// Escape closes them, and the focus goes back where it was.
T.MenuBar {
    id: bar

    signal settingsRequested()
    signal feedbackRequested()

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
        background: Rectangle {
            radius: 6
            color: entry.down || entry.highlighted ? CorvelPalette.selection
                : entry.hovered ? CorvelPalette.hover : "transparent"
        }
    }

    contentItem: Row {
        spacing: bar.spacing
        Repeater {
            model: bar.contentModel
        }
    }

    background: null

    // Opens the menu at `index` as a click on its title does, its first item highlighted.
    function openMenuFromKeyboard(index: int) {
        const entry = bar.itemAt(index) as T.MenuBarItem;
        if (!entry || !entry.menu)
            return;
        if (!entry.menu.visible)
            entry.clicked();
        if (entry.menu.visible)
            entry.menu.currentIndex = 0;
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
