import Corvel.Design
import Corvel.Shell
import QtQuick
import QtQuick.Templates as T

// The main window around its content (MainContent: the sidebar column beside the detail panel,
// under the window's own 36-pixel top band). MainWindowLoader makes the content first and hands
// it in. (The template's window: the style's sets only the colour, which this one sets too.)
T.ApplicationWindow {
    id: window

    objectName: "mainWindow"
    width: content.implicitWidth
    height: content.implicitHeight
    // A screen too small for the usual minimum (a 1440 × 900 screen at 1.5×) still holds the
    // window; the sidebar and the pages scroll.
    minimumWidth: Math.min(1000, Screen.desktopAvailableWidth)
    minimumHeight: Math.min(640, Screen.desktopAvailableHeight)
    visible: true
    title: "Corvel"
    color: CorvelPalette.canvas
    font.family: Typeface.family

    required property MainContent content
    readonly property RootController root: content.root

    onClosing: root.stop()
    FirstFrameWatch {
        window: window
        onFirstFrameShown: {
            if (window.visible)
                window.root.start();
        }
    }
    Connections {
        target: window.content
        function onSettingsRequested() {
            window.openSettings();
        }
        function onFeedbackRequested() {
            window.openFeedback();
        }
    }

    // A closing popup (a menu, a row's menu) drops the keyboard focus on the window's content;
    // it goes back to the item that had it before the popup or the menu bar took it.
    property Item focusBeforePopup: null
    property bool focusInPopup: false
    onActiveFocusItemChanged: {
        const now = window.activeFocusItem;
        if (now && LayoutHelpers.isInMenuOrPopup(now)) {
            window.focusInPopup = true;
            return;
        }
        if (window.focusInPopup && window.dropsFocus(now)) {
            window.focusInPopup = false;
            focusBack.restart();
            return;
        }
        window.focusInPopup = false;
        if (!window.dropsFocus(now))
            window.focusBeforePopup = now;
    }
    // Whether the focus on `item` is the focus of no control (the window's own content items).
    function dropsFocus(item: Item): bool {
        return !item || item === window.contentItem || item === window.contentItem.parent;
    }
    Timer {
        id: focusBack
        interval: 0
        onTriggered: window.giveFocusBack()
    }
    function giveFocusBack() {
        if (window.focusBeforePopup && window.focusBeforePopup.visible && window.dropsFocus(window.activeFocusItem))
            window.focusBeforePopup.forceActiveFocus();
    }

    Shortcut {
        sequence: "Ctrl+Alt+S"
        onActivated: CorvelShellModel.toggleSidebar()
    }
    Shortcut {
        sequence: "Ctrl+,"
        onActivated: window.openSettings()
    }
    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: Qt.quit()
    }

    // The feedback and settings windows: one of each, raised when opened again. Their QML is
    // loaded at their first opening, not with the main window.
    function openFeedback() {
        window.openSecondary("feedback", "FeedbackWindow.qml");
    }
    function openSettings() {
        window.openSecondary("settings", "SettingsWindow.qml");
    }
    function openSecondary(id: string, file: string) {
        SecondaryWindows.open(id, SecondaryWindows.window(id) ? null : Qt.createComponent(file));
    }
}
