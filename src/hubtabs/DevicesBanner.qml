import Corvel.Design
import QtQuick

// A sentence of the devices tab in its tone's colour on a tint of it, as wide as the column. No
// close button: it stays while its sentence is set. It comes and goes with the standard motion
// (at once when the system asks for reduced motion).
Item {
    id: banner

    property string text
    property color tone: CorvelPalette.critical
    readonly property bool shown: text.length > 0

    visible: shown || opacity > 0
    opacity: shown ? 1 : 0
    implicitHeight: shown ? label.implicitHeight + 24 : 0
    clip: true

    Behavior on opacity {
        MotionNumberAnimation {
            token: Motion.standard
        }
    }
    Behavior on implicitHeight {
        MotionNumberAnimation {
            token: Motion.standard
        }
    }

    CardSurface {
        anchors.fill: parent
        fill: Qt.alpha(banner.tone, 0.14)
        cornerRadius: 12
        bordered: false
        elevated: false
    }

    CorvelText {
        id: label
        x: 14
        y: 12
        width: parent.width - 28
        text: banner.text
        size: 13
        color: banner.tone
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
    }
}
