import Corvel.Design
import QtQuick

// The edge of the text field and the editor, drawn over the field inside its edge: the focus
// ring, 2 pixels in the focus-ring colour, while focused, the control edge at 1 pixel otherwise
// (both stand out 3:1 from the surfaces around). Both changes follow the control motion. Takes
// no clicks.
Rectangle {
    property bool focused: false

    objectName: "focusRing"
    color: "transparent"
    border.width: focused ? 2 : 1
    border.color: focused ? CorvelPalette.focusRing : CorvelPalette.controlEdge
    Behavior on border.color {
        enabled: !Motion.reduceMotion
        MotionColorAnimation { token: Motion.control }
    }
    Behavior on border.width {
        enabled: !Motion.reduceMotion
        MotionNumberAnimation { token: Motion.control }
    }
}
