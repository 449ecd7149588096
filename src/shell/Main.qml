import QtQuick
import QtQuick.Controls.Basic
import Corvel.Design

// The main window. Its content (sidebar and detail panel) arrives with the app shell;
// until then it shows an empty panel.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    width: 1280
    height: 820
    minimumWidth: 1000
    minimumHeight: 640
    visible: true
    title: "Corvel"
    color: CorvelPalette.canvas
    font.family: "Manrope"

    Rectangle {
        id: detailPanel
        objectName: "detailPanel"
        anchors.fill: parent
        color: CorvelPalette.panel
    }
}
