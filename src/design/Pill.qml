import Corvel.Design
import QtQuick
import QtQuick.Templates as T

// The capsule push button behind AccentButtonStyle and QuietButtonStyle. The label sits on the
// base fill; a state layer over it shows hover and press; a press shrinks the capsule to 97 %.
// Disabled, it dims and shows neither hover nor press.
T.Button {
    id: control

    property bool accent: false
    property int size: CorvelButtonSize.Regular
    readonly property bool isHovering: control.hovered
    readonly property color stateLayer: !control.enabled ? "transparent"
        : control.down ? CorvelPalette.pressed
        : control.hovered ? CorvelPalette.hover : "transparent"

    implicitHeight: Tones.pillHeight(size)
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    leftPadding: Tones.pillPadding(size)
    rightPadding: Tones.pillPadding(size)
    topPadding: 0
    bottomPadding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    scale: control.down && control.enabled ? 0.97 : 1
    opacity: control.enabled ? 1 : (control.accent ? 0.4 : 0.45)

    Behavior on scale {
        enabled: !Motion.reduceMotion
        MotionNumberAnimation { token: Motion.control }
    }

    contentItem: CorvelText {
        text: control.text
        // Semibold for accent, medium for quiet: both land on the medium face.
        weight: control.accent ? Font.DemiBold : Font.Medium
        size: Tones.pillLabelSize(control.size)
        color: control.accent ? CorvelPalette.onAccent : CorvelPalette.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        maximumLineCount: 1
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: height / 2
        color: control.accent ? CorvelPalette.accent : CorvelPalette.control

        Rectangle {
            objectName: "stateLayer"
            anchors.fill: parent
            radius: parent.radius
            color: control.stateLayer
            Behavior on color {
                enabled: !Motion.reduceMotion
                MotionColorAnimation { token: Motion.hover }
            }
        }

        FocusRing {
            cornerRadius: height / 2
            shown: control.visualFocus
        }
    }

    HoverCursor {
        isActive: control.enabled
        whenInactive: Qt.ArrowCursor
    }

    // Why the button cannot be used, read while it is disabled (where the screen says why).
    property string disabledReason

    Accessible.name: text
    Accessible.description: !enabled ? disabledReason : ""
}
