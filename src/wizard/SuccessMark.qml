import Corvel.Design
import QtQuick

// The done page's check mark: when it comes on screen it grows from 86 % to full size while it
// fades in, after 0.18 s, with the appear spring. Under reduce motion it is in place at once.
// Decoration only: hidden from accessibility.
Item {
    id: mark

    property bool landed: false

    implicitWidth: glyph.implicitWidth
    implicitHeight: glyph.implicitHeight
    Accessible.ignored: true

    Icon {
        id: glyph
        anchors.centerIn: parent
        symbol: "checkmark.circle.fill"
        size: 56
        font.weight: Font.DemiBold
        color: CorvelPalette.positive
        scale: mark.landed ? 1 : 0.86
        opacity: mark.landed ? 1 : 0
        transformOrigin: Item.Center

        Behavior on scale {
            enabled: !Motion.reduceMotion
            SequentialAnimation {
                PauseAnimation { duration: 180 }
                MotionNumberAnimation { token: Motion.appear }
            }
        }
        Behavior on opacity {
            enabled: !Motion.reduceMotion
            SequentialAnimation {
                PauseAnimation { duration: 180 }
                MotionNumberAnimation { token: Motion.appear }
            }
        }
    }

    function land() {
        if (landed)
            return
        landed = true
    }

    Component.onCompleted: land()
}
