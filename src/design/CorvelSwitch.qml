import Corvel.Design
import QtQuick
import QtQuick.Templates as T

// The on/off switch: a capsule track, accent while on, with a round knob that slides between
// its ends. A click (or Space) flips `isOn` and emits `toggled`; the screen observes the value.
// Disabled, it is drawn at half opacity and does not flip.
T.AbstractButton {
    id: control

    property bool isOn: false
    property string accessibilityLabel
    property real trackWidth: 34
    property real trackHeight: 20
    property real inset: 2

    signal toggled()

    readonly property real knobDiameter: ControlMetrics.knobDiameter(trackHeight, inset)
    readonly property real knobX: ControlMetrics.knobX(trackWidth, trackHeight, inset, isOn)

    implicitWidth: trackWidth
    implicitHeight: trackHeight
    padding: 0
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5

    // A checkable control that reads its value, "On" or "Off" (the template calls itself a button).
    readonly property int accessibleRoleOverride: Accessible.CheckBox
    Accessible.role: Accessible.CheckBox
    Accessible.name: accessibilityLabel
    Accessible.description: ControlMetrics.switchValue(isOn)
    Accessible.checkable: true
    Accessible.checked: isOn

    onClicked: {
        isOn = !isOn
        toggled()
    }

    contentItem: Item { }

    background: Rectangle {
        objectName: "track"
        implicitWidth: control.trackWidth
        implicitHeight: control.trackHeight
        width: control.trackWidth
        height: control.trackHeight
        radius: height / 2
        color: control.isOn ? CorvelPalette.accent : CorvelPalette.control
        // Off, the track's edge shows where it is against any surface.
        border.width: control.isOn ? 0 : 1
        border.color: CorvelPalette.controlEdge
        Behavior on color {
            enabled: !Motion.reduceMotion
            MotionColorAnimation { token: Motion.control }
        }

        Rectangle {
            objectName: "knob"
            x: control.knobX
            anchors.verticalCenter: parent.verticalCenter
            width: control.knobDiameter
            height: width
            radius: width / 2
            color: CorvelPalette.onAccent
            Behavior on x {
                enabled: !Motion.reduceMotion
                MotionNumberAnimation { token: Motion.control }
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
}
