import Corvel.Design
import QtQuick
import QtQuick.Layouts

// The large panel that tells the user what the screen needs next: a tinted icon tile, a title,
// an optional message and, below them, whatever the caller puts inside the panel.
Item {
    id: root

    property string icon
    property int tone: FocusTone.Action
    property string title
    property string message
    default property alias content: contentColumn.data

    implicitWidth: layout.implicitWidth + 40
    implicitHeight: layout.implicitHeight + 40

    CardSurface {
        anchors.fill: parent
        fill: Palette.raised
        cornerRadius: 16
        bordered: false
        elevated: false
    }

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        Rectangle {
            objectName: "tile"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            Layout.alignment: Qt.AlignTop
            radius: 11
            color: Tones.focusTileColor(root.tone, Palette.dark)
            Accessible.ignored: true

            Icon {
                objectName: "tileGlyph"
                anchors.centerIn: parent
                symbol: root.icon
                size: 17
                color: Tones.focusGlyphColor(root.tone, Palette.dark)
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 14

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 5

                CorvelText {
                    objectName: "title"
                    Layout.fillWidth: true
                    text: root.title
                    weight: Font.DemiBold
                    size: 17
                    wrapMode: Text.Wrap
                }

                CorvelText {
                    objectName: "message"
                    Layout.fillWidth: true
                    visible: root.message.length > 0
                    text: root.message
                    size: 13
                    color: Palette.inkSecondary
                    wrapMode: Text.Wrap
                }
            }

            ColumnLayout {
                id: contentColumn
                objectName: "content"
                Layout.fillWidth: true
                // A panel without content keeps no gap for it.
                visible: children.length > 0
                spacing: 10
            }
        }
    }
}
