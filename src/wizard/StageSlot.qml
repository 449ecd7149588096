import Corvel.Design
import QtQuick

// Holds the page of one stage for its life: it fades in when made and, once the wizard has
// moved on, fades out and destroys itself with its page. The page animation runs whatever the
// reduce-motion setting.
Item {
    id: slot

    property Item page: null
    property bool leaving: false

    implicitHeight: page ? page.implicitHeight : 0
    enabled: !leaving
    opacity: 0

    Behavior on opacity {
        MotionNumberAnimation { token: Motion.unreduced(Motion.Page) }
    }

    onPageChanged: {
        if (page) {
            page.parent = slot
            page.width = Qt.binding(() => slot.width)
        }
    }
    onOpacityChanged: {
        if (leaving && opacity === 0)
            slot.destroy()
    }
    onLeavingChanged: opacity = 0
    Component.onCompleted: opacity = 1
}
