import Corvel.Design
import QtQuick

// What a room button shows: the room's name, then the chevron 4 pixels after it, both centred on
// the taller of the two. Placed by hand rather than by a Row: buttons in a scrolling list get a
// new room name often, and a positioner would lay them out again in a polish step of its own.
Item {
    id: face

    property string text

    implicitWidth: chevron.x + chevron.implicitWidth
    implicitHeight: Math.max(name.implicitHeight, chevron.implicitHeight)

    CorvelText {
        id: name
        anchors.verticalCenter: parent.verticalCenter
        text: face.text
        size: 12
        color: CorvelPalette.ink
        Accessible.ignored: true
    }
    Icon {
        id: chevron
        x: name.implicitWidth + 4
        anchors.verticalCenter: parent.verticalCenter
        symbol: "chevron.down"
        size: 10
        color: CorvelPalette.inkSecondary
    }
}
