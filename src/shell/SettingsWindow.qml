import Corvel.Design
import Corvel.Shell
import QtQuick
import QtQuick.Window

// The settings window, sized to its content.
Window {
    id: window

    objectName: "settingsWindow"
    title: "Corvel Settings"
    color: CorvelPalette.panel
    width: view.implicitWidth
    height: view.implicitHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    x: Math.round((Screen.width - width) / 2)
    y: Math.round((Screen.height - height) / 2)

    property alias updater: view.updater

    CorvelSettingsView {
        id: view
        anchors.fill: parent
    }
}
