import Corvel.Design
import QtQuick

// The focus ring of the text field and the editor, drawn over the field inside its edge: accent
// at 70 % and 1.5 pixels wide while focused, the well's own edge at 1 pixel otherwise. Both
// changes follow the control motion. Takes no clicks.
Rectangle {
    property bool focused: false

    objectName: "focusRing"
    color: "transparent"
    border.width: focused ? 1.5 : 1
    border.color: focused
        ? Qt.rgba(CorvelPalette.accent.r, CorvelPalette.accent.g, CorvelPalette.accent.b, 0.7)
        : CorvelPalette.wellEdge
    Behavior on border.color {
        enabled: !Motion.reduceMotion
        MotionColorAnimation { token: Motion.control }
    }
    Behavior on border.width {
        enabled: !Motion.reduceMotion
        MotionNumberAnimation { token: Motion.control }
    }
}
