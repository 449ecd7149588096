import Corvel.Design
import QtQuick

// The keyboard focus ring of every focusable control: 2 pixels in the focus-ring colour (3:1 or
// more against every surface), `gap` pixels outside the edge of the item it fills (its parent
// by default). Give it the control's corner radius; it grows that by the distance it stands out.
Rectangle {
    property bool shown: false
    property real gap: 1
    property real cornerRadius: 0

    objectName: "keyboardFocusRing"
    anchors.fill: parent
    anchors.margins: -(gap + 2)
    radius: cornerRadius > 0 ? cornerRadius + gap + 2 : 0
    color: "transparent"
    border.width: 2
    border.color: CorvelPalette.focusRing
    visible: shown
}
