import Corvel.Design
import QtQuick

// The large panel that tells the user what the screen needs next: a tinted icon tile, a title,
// an optional message and, below them, whatever the caller puts inside the panel (stacked in a
// column; give wide items `width: parent.width`).
Item {
    id: root

    property string icon
    property int tone: FocusTone.Action
    property string title
    property string message
    default property alias content: contentColumn.data

    readonly property real textX: 20 + 40 + 16

    // Puts the keyboard focus on the title, so that a screen reader reads where the user is and
    // the next Tab goes on from there.
    function focusTitle() {
        titleText.forceActiveFocus(Qt.OtherFocusReason)
    }

    implicitWidth: textX + 20 + Math.max(titleText.implicitWidth,
                                         messageText.visible ? messageText.implicitWidth : 0,
                                         contentColumn.visible ? contentColumn.implicitWidth : 0)
    implicitHeight: 40 + Math.max(40, texts.height)

    CardSurface {
        anchors.fill: parent
        fill: CorvelPalette.raised
        cornerRadius: 16
        bordered: false
        elevated: false
    }

    Rectangle {
        objectName: "tile"
        x: 20
        y: 20
        width: 40
        height: 40
        radius: 11
        color: Tones.focusTileColor(root.tone, CorvelPalette.dark)
        Accessible.ignored: true

        Icon {
            objectName: "tileGlyph"
            anchors.centerIn: parent
            symbol: root.icon
            size: 17
            color: Tones.focusGlyphColor(root.tone, CorvelPalette.dark)
        }
    }

    // Positioners, not layouts: wrapped text keeps its true height while the width settles.
    Column {
        id: texts
        x: root.textX
        y: 20
        width: Math.max(0, root.width - root.textX - 20)
        spacing: 14

        Column {
            width: parent.width
            spacing: 5

            CorvelText {
                id: titleText
                objectName: "title"
                width: parent.width
                text: root.title
                weight: Font.DemiBold
                size: 17
                wrapMode: Text.Wrap
                isHeading: true
            }

            CorvelText {
                id: messageText
                objectName: "message"
                width: parent.width
                visible: root.message.length > 0
                text: root.message
                size: 13
                color: CorvelPalette.inkSecondary
                wrapMode: Text.Wrap
            }
        }

        Column {
            id: contentColumn
            objectName: "content"
            width: parent.width
            // A panel without content keeps no gap for it.
            visible: children.length > 0
            spacing: 10
        }
    }
}
