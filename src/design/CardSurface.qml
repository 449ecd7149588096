import Corvel.Design
import QtQuick

// The surface of card-like views, drawn behind their content: the fill in a rounded rectangle,
// an optional 1-pixel hairline border inside its edge, and the card shadow (clear when not
// elevated, and always clear in dark appearance).
Item {
    id: root

    property color fill: CorvelPalette.card
    // Optional: a gradient drawn instead of the plain fill.
    property Gradient gradient: null
    property real cornerRadius: 16
    property bool bordered: true
    property bool elevated: true

    readonly property alias shadow: shadowLayer

    CardShadow {
        id: shadowLayer
        objectName: "cardShadow"
        readonly property real reach: extent
        x: -reach
        y: -reach + offsetY
        width: root.width + 2 * reach
        height: root.height + 2 * reach
        color: root.elevated ? Elevation.card.color : "transparent"
        blur: Elevation.card.radius
        offsetY: Elevation.card.y
        cornerRadius: root.cornerRadius
    }

    RoundedFill {
        objectName: "cardFill"
        anchors.fill: parent
        visible: root.gradient === null
        radius: root.cornerRadius
        color: root.fill
    }

    Rectangle {
        objectName: "cardGradient"
        anchors.fill: parent
        visible: root.gradient !== null
        radius: root.cornerRadius
        gradient: root.gradient
    }

    Rectangle {
        objectName: "cardBorder"
        anchors.fill: parent
        visible: root.bordered
        radius: root.cornerRadius
        color: "transparent"
        border.width: 1
        border.color: CorvelPalette.hairline
    }
}
