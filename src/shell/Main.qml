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
    minimumWidth: 1000
    minimumHeight: 640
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
