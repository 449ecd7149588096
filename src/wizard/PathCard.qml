import Corvel.Design
import QtQuick

// One of the two ways to set up a new hub, as one clickable card.
CardButtonStyle {
    id: card

    property var texts

    ground: CorvelPalette.card
    radius: 14
    edge: "transparent"
    Accessible.name: texts.title

    implicitHeight: 18 + label.implicitHeight + 6 + action.implicitHeight + 16

    contentItem: Item {
        Column {
            id: label
            x: 18
            y: 18
            width: card.width - 36
            spacing: 8

            Rectangle {
                width: 36
                height: 36 + 4
                color: "transparent"
                Rectangle {
                    width: 36
                    height: 36
                    radius: 10
                    color: CorvelPalette.accentTint
                    Icon {
                        anchors.centerIn: parent
                        symbol: card.texts.symbol
                        size: 16
                        color: CorvelPalette.accentText
                    }
                }
            }
            CorvelText {
                width: parent.width
                text: card.texts.title
                weight: Font.DemiBold
                size: 15
                wrapMode: Text.Wrap
            }
            CorvelText {
                width: parent.width
                text: card.texts.description
                size: 13
                color: CorvelPalette.inkSecondary
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: Math.round(font.pixelSize * 1.3 + 2)
            }
        }

        Row {
            id: action
            x: 18
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            spacing: 3
            CorvelText {
                anchors.verticalCenter: parent.verticalCenter
                text: card.texts.action
                weight: Font.Medium
                size: 12.5
                color: CorvelPalette.accentText
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.right"
                size: 10
                color: CorvelPalette.accentText
            }
        }
    }
}
