pragma ComponentBehavior: Bound
import Corvel.Design
import QtQuick

// The small indeterminate spinner: twelve fading bars (SpinnerBars) turning in steps of one bar,
// twelve steps a second, while it is on screen. With reduced motion the bars stand still.
Item {
    id: root

    property color color: CorvelPalette.inkSecondary
    property real diameter: 16
    // The bars turn while the spinner is shown in a window that is on screen, unless the desktop
    // asks for reduced motion.
    readonly property bool turning: visible && !Motion.reduceMotion
                                    && Window.visibility !== Window.Hidden
                                    && Window.visibility !== Window.Minimized

    implicitWidth: diameter
    implicitHeight: diameter
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Busy")

    SpinnerBars {
        id: bars
        objectName: "bars"
        anchors.fill: parent
        color: root.color
    }

    // A timer, not an animation: a running animation makes the render loop draw every frame it
    // can whenever frames come slowly (a busy machine, a slow renderer), although the bars change
    // only twelve times a second. The timer changes them twelve times a second and asks for
    // nothing else.
    Timer {
        objectName: "stepper"
        interval: 1000 / 12
        repeat: true
        running: root.turning
        onTriggered: bars.step = (bars.step + 1) % 12
    }
}
