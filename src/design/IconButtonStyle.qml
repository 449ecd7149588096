import Corvel.Design
import QtQuick
import QtQuick.Templates as T

// The round glyph-only button. `symbol` names its glyph (or set `contentItem` for another
// label). When `isOn` it sits on a control-coloured circle with a full-ink glyph; otherwise the
// glyph is secondary ink until hovered. Disabled, it dims only when `dimsWhenDisabled`.
T.Button {
    id: control

    property real diameter: 28
    property bool isOn: false
    property bool dimsWhenDisabled: true
    property string symbol
    readonly property bool isHovering: control.hovered
    readonly property color glyphColor: control.isOn || (control.hovered && control.enabled)
        ? CorvelPalette.ink : CorvelPalette.inkSecondary
    readonly property color stateLayer: !control.enabled ? "transparent"
        : control.down ? CorvelPalette.pressed
        : control.hovered ? CorvelPalette.hover : "transparent"

    implicitWidth: diameter
    implicitHeight: diameter
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    scale: control.down && control.enabled ? 0.94 : 1
    opacity: control.enabled || !control.dimsWhenDisabled ? 1 : 0.45

    Behavior on scale {
        enabled: !Motion.reduceMotion
        MotionNumberAnimation { token: Motion.control }
    }

    contentItem: Icon {
        symbol: control.symbol
        size: 13
        color: control.glyphColor
    }

    background: Rectangle {
        radius: width / 2
        color: control.isOn ? CorvelPalette.control : "transparent"

        Rectangle {
            objectName: "stateLayer"
            anchors.fill: parent
            radius: width / 2
            color: control.stateLayer
            Behavior on color {
                enabled: !Motion.reduceMotion
                MotionColorAnimation { token: Motion.hover }
            }
        }

        FocusRing {
            gap: 0
            cornerRadius: width / 2
            shown: control.visualFocus
        }
    }

    HoverCursor {
        isActive: control.enabled
        whenInactive: Qt.ArrowCursor
    }

    Accessible.name: text
}
