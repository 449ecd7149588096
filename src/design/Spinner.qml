pragma ComponentBehavior: Bound
import Corvel.Design
import QtQuick

// The small indeterminate spinner: twelve fading bars turning in steps of one bar.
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

        Repeater {
            model: 12
            delegate: Rectangle {
                id: bar
                required property int index
                x: (wheel.width - bar.width) / 2
                y: 0
                width: Math.max(1.5, root.diameter / 9)
                height: root.diameter * 0.28
                radius: bar.width / 2
                color: root.color
                opacity: 0.18 + 0.82 * (bar.index / 11)
                transform: Rotation {
                    origin.x: bar.width / 2
                    origin.y: wheel.height / 2
                    angle: bar.index * 30
                }
            }
        }

        // Turns bar by bar, as a system spinner does; runs while it is on screen.
        property int step
        rotation: (wheel.step % 12) * 30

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
