import Corvel.Design
import QtQuick

// The background of an item of a pop-up menu: the selection fill while the item is highlighted
// (by the keyboard or the pointer) or hovered, the pressed fill while it is pressed, and while it
// is highlighted a 2-pixel ring in the focus-ring colour inside its edge, which stands out 3:1 or
// more from the menu around it (the fill alone does not). A disabled item shows none of them.
Rectangle {
    property bool highlighted: false
    property bool hovered: false
    property bool pressed: false
    property bool enabled: true

    radius: 6
    color: !enabled ? "transparent"
        : pressed ? CorvelPalette.pressed
        : highlighted || hovered ? CorvelPalette.selection : "transparent"

    FocusRing {
        objectName: "menuHighlightRing"
        gap: -2
        cornerRadius: 6
        shown: parent.enabled && parent.highlighted
    }
}
