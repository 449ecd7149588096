import Corvel.Design
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// A card at the foot of the sidebar (hubs nearby, an app update): a tinted glyph tile, a title
// and a second line, and a chevron.
CardButtonStyle {
    id: card

    property string symbol
    property string title
    property string detail
    property string tooltip

    ground: CorvelPalette.hover
    radius: 10
    edge: "transparent"
    Accessible.name: title + ", " + detail
    T.ToolTip.visible: hovered && tooltip.length > 0
    T.ToolTip.text: tooltip
    T.ToolTip.delay: 600

    contentItem: RowLayout {
        spacing: 10
        Item {
            Layout.leftMargin: 10
            Layout.topMargin: 9
            Layout.bottomMargin: 9
            implicitWidth: 28
            implicitHeight: 28
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: CorvelPalette.accentTint
            }
            Icon {
                anchors.centerIn: parent
                symbol: card.symbol
                size: 12
                color: CorvelPalette.accentText
            }
        }
        Column {
            spacing: 1
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            CorvelText {
                width: parent.width
                text: card.title
                weight: Font.Medium
                size: 12
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            CorvelText {
                width: parent.width
                text: card.detail
                size: 11
                color: CorvelPalette.inkTertiary
            }
        }
        Icon {
            Layout.rightMargin: 10
            Layout.leftMargin: 4
            symbol: "chevron.right"
            size: 10
            color: CorvelPalette.inkTertiary
        }
    }
}
