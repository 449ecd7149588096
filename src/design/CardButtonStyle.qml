import Corvel.Design
import QtQuick
import QtQuick.Templates as T

// A whole card as one clickable surface: `ground` (or `groundGradient`) in a rounded rectangle
// with a 1-pixel `edge` border; hover and press darken it through a state layer, never by
// scaling. The caller's `contentItem` is drawn as it is, without padding.
T.Button {
    id: control

    property color ground: CorvelPalette.card
    property Gradient groundGradient: null
    property real radius: 14
    property color edge: CorvelPalette.hairline
    readonly property bool isHovering: control.hovered
    readonly property int pointer: Tones.cardPointer(control.enabled, control.down, control.hovered)
    readonly property color stateLayer: pointer === CardButtonPointer.Down ? CorvelPalette.pressed
        : pointer === CardButtonPointer.Over ? CorvelPalette.hover : "transparent"

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    opacity: control.enabled ? 1 : 0.45

    background: Rectangle {
        radius: control.radius
        color: control.ground
        gradient: control.groundGradient

        Rectangle {
            objectName: "stateLayer"
            anchors.fill: parent
            radius: control.radius
            color: control.stateLayer
            Behavior on color {
                enabled: !Motion.reduceMotion
                MotionColorAnimation { token: Motion.control }
            }
        }

        Rectangle {
            objectName: "edge"
            anchors.fill: parent
            radius: control.radius
            color: "transparent"
            border.width: 1
            border.color: control.edge
        }

        FocusRing {
            cornerRadius: control.radius
            shown: control.visualFocus
        }
    }

    HoverCursor {
        isActive: control.enabled
        whenInactive: Qt.ArrowCursor
    }
}
