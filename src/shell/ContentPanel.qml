import Corvel.Design
import QtQuick

// The detail panel: the page on the panel colour with rounded corners and a hairline edge.
// The host places it; it sets no space around itself.
Item {
    id: panel

    default property alias content: holder.data

    RoundedFill {
        anchors.fill: parent
        radius: 14
        color: CorvelPalette.panel
    }
    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: 1
        clip: true
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: "transparent"
        border.width: 1
        border.color: CorvelPalette.panelEdge
    }
}
