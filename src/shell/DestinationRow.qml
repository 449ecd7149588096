import Corvel.Design
import QtQuick
import QtQuick.Layouts

// A sidebar row that selects a page: its glyph, its title and, for announced features, "Soon".
SidebarRowButton {
    id: row

    property string symbol
    property bool showsSoon: false

    text: ""
    contentItem: RowLayout {
        spacing: 10
        Icon {
            symbol: row.symbol
            size: 13
            color: row.isSelected ? CorvelPalette.ink : CorvelPalette.inkSecondary
            horizontalAlignment: Text.AlignHCenter
            Layout.preferredWidth: 20
        }
        CorvelText {
            text: row.Accessible.name
            weight: Font.Medium
            size: 13
            color: row.inkColor
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: !row.showsSoon
        }
        Item {
            visible: row.showsSoon
            Layout.fillWidth: true
            Layout.minimumWidth: 6
        }
        SoonBadge {
            visible: row.showsSoon
        }
    }
}
