import Corvel.Design
import Corvel.Shell
import QtQuick
import QtQuick.Window

// The settings window, sized to its content (scrolled on a screen too small for it); Escape and
// Ctrl+W close it.
Window {
    id: window

    objectName: "settingsWindow"
    title: "Corvel Settings"
    color: CorvelPalette.panel
    width: frame.fittedWidth
    height: frame.fittedHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    x: Math.round((Screen.width - width) / 2)
    y: Math.round((Screen.height - height) / 2)

    property alias updater: view.updater

    SecondaryWindowContent {
        id: frame
        anchors.fill: parent
        view: CorvelSettingsView {
            id: view
            objectName: "settingsView"
        }
        onCloseRequested: window.close()
    }
}
