import Corvel.Design
import QtQuick

// The page of a feature that is announced but not built: its glyph on a tile, its name with
// "Soon", and what it will do. Centred a little above the middle.
Item {
    id: stub

    property string icon
    property string title
    property string message

    StaggeredAppear {
        index: 0
        baseDelay: 0.04
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -28

        Column {
            spacing: 14
            width: Math.min(480, stub.width - 80)

            Item {
                width: parent.width
                height: 60
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 56
                    height: 56
                    radius: 16
                    color: CorvelPalette.accentTint
                    Icon {
                        anchors.centerIn: parent
                        symbol: stub.icon
                        size: 24
                        color: CorvelPalette.accentText
                    }
                }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                CorvelText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: stub.title
                    weight: Font.DemiBold
                    size: 26
                }
                SoonBadge {
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            CorvelText {
                width: parent.width
                text: stub.message
                size: 14
                color: CorvelPalette.inkSecondary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: 22
            }
        }
    }
}
