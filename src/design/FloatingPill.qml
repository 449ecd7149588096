import Corvel.Design
import QtQuick

// A capsule behind small controls that float over scrolling content. Without a tint (left fully
// transparent) it is a control-coloured capsule; with one it takes that colour. The caller
// brings the content with its own padding and text colour; the whole capsule takes the mouse.
Rectangle {
    id: root

    property color tint: "transparent"
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    radius: height / 2
    color: tint.a > 0 ? tint : CorvelPalette.control

    Item {
        id: holder
        anchors.fill: parent
    }
}
