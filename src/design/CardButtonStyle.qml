import Corvel.Design
import QtQuick
import QtQuick.Templates as T

// A whole card as one clickable surface: `ground` (or `groundGradient`) in a rounded rectangle
// with a 1-pixel `edge` border; hover and press darken it through a state layer, never by
// scaling. The caller's `contentItem` is drawn as it is, without padding.
T.Button {
    id: control

    property color ground: Palette.card
    property Gradient groundGradient: null
    property real radius: 14
    property color edge: Palette.hairline
    readonly property bool isHovering: control.hovered
    readonly property int pointer: Tones.cardPointer(control.enabled, control.down, control.hovered)
    readonly property color stateLayer: pointer === CardButtonPointer.Down ? Palette.pressed
        : pointer === CardButtonPointer.Over ? Palette.hover : "transparent"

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
                ColorAnimation { duration: Motion.control.duration; easing: Motion.control.easing }
            }
        }

        Rectangle {
            objectName: "edge"
            anchors.fill: parent
            radius: control.radius
            color: "transparent"
            border.width: 1
            border.color: control.visualFocus
                ? Qt.rgba(Palette.accent.r, Palette.accent.g, Palette.accent.b, 0.7) : control.edge
        }
    }

    HoverCursor {
        isActive: control.enabled
        whenInactive: Qt.ArrowCursor
    }
}
