import Corvel.Design
import QtQuick

// A sentence of the devices tab in its tone's colour on a tint of it, as wide as the column. No
// close button: it stays while its sentence is set. It comes and goes with the standard motion
// (at once when the system asks for reduced motion).
Item {
    id: banner

    property string text
    property color tone: CorvelPalette.critical
    // Whether a sentence that comes while the banner is out of view (the answer to a button at
    // the foot of the tab) scrolls the page to it.
    property bool bringsIntoView: false
    readonly property bool shown: text.length > 0

    // Once the turn that showed it has ended: the focus that turn moved has been brought into
    // view by then, and the sentence is what the user must read now.
    onShownChanged: if (shown && bringsIntoView) Qt.callLater(banner.scrollIntoView)

    // Scrolls the nearest scrolling ancestor so that the banner's top is in view.
    function scrollIntoView() {
        for (let at = banner.parent; at !== null; at = at.parent) {
            if (at.contentItem === undefined || at.contentY === undefined || at.flickableDirection === undefined)
                continue
            const top = banner.mapToItem(at.contentItem, 0, 0).y
            const bottom = top + label.implicitHeight + 24
            if (top < at.contentY || bottom > at.contentY + at.height)
                at.contentY = Math.max(0, Math.min(top - 16, at.contentHeight - at.height))
            return
        }
    }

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
