import Corvel.Design
import QtQuick

// Fades its content in the first time it comes on screen, rising 6 pixels into place, after
// `index` × 30 ms plus `baseDelay` seconds. With reduce motion on, the content is in place and
// opaque from the first frame.
Item {
    id: root

    property int index: 0
    property real baseDelay: 0
    property bool shown: false
    default property alias content: holder.data

    property bool _animate: false
    readonly property int delay: Motion.staggerDelay(index, baseDelay)

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    opacity: shown ? 1 : 0
    transform: Translate {
        id: shift
        y: root.shown ? 0 : 6
        Behavior on y {
            enabled: root._animate
            SequentialAnimation {
                PauseAnimation { duration: root.delay }
                MotionNumberAnimation { token: Motion.appear }
            }
        }
    }

    Behavior on opacity {
        enabled: root._animate
        SequentialAnimation {
            PauseAnimation { duration: root.delay }
            MotionNumberAnimation { token: Motion.appear }
        }
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    Component.onCompleted: {
        if (shown)
            return
        _animate = !Motion.reduceMotion
        shown = true
    }
}
