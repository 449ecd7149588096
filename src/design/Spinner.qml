pragma ComponentBehavior: Bound
import Corvel.Design
import QtQuick

// The small indeterminate spinner: twelve fading bars (SpinnerBars) turning in steps of one bar.
Item {
    id: root

    property color color: CorvelPalette.inkSecondary
    property real diameter: 16

    implicitWidth: diameter
    implicitHeight: diameter
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Busy")

    Item {
        id: wheel
        anchors.fill: parent

        SpinnerBars {
            anchors.fill: parent
            color: root.color
            step: wheel.step % 12
        }

        // Turns bar by bar, as a system spinner does; runs while it is on screen.
        property int step

        NumberAnimation {
            target: wheel
            property: "step"
            from: 0
            to: 12
            duration: 1000
            loops: Animation.Infinite
            running: root.visible
        }
    }
}
