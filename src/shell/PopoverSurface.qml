import Corvel.Design
import QtQuick

// The surface of floating cards and menus: the popover fill with a hairline edge, casting the
// popover shadow (12 px blur, 4 px down).
Item {
    id: surface

    property real cornerRadius: 13

    CardShadow {
        readonly property real reach: extent
        x: -reach
        y: -reach + offsetY
        width: surface.width + 2 * reach
        height: surface.height + 2 * reach
        color: CorvelPalette.popoverShadow
        blur: 12
        offsetY: 4
        cornerRadius: surface.cornerRadius
    }

    Rectangle {
        anchors.fill: parent
        radius: surface.cornerRadius
        color: CorvelPalette.popover
        border.width: 1
        border.color: CorvelPalette.hairline
    }
}
