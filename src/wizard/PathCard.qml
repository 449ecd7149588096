import Corvel.Design
import Corvel.Wizard
import QtQuick

// One of the two ways to set up a new hub, as one clickable card. The label is a plain child
// rather than the button's contentItem, which the card would draw without padding anyway.
CardButtonStyle {
    id: card

    property pathCardTexts texts

    ground: CorvelPalette.card
    radius: 14
    edge: "transparent"
    Accessible.name: texts.title

    implicitHeight: 18 + label.implicitHeight + 8 + 6 + action.implicitHeight + 16

    Column {
        id: label
        x: 18
        y: 18
        width: card.width - 36
        spacing: 8

        Item {
            width: 36
            height: 36 + 4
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

    // The action line keeps to the bottom, so both cards of a row end in line.
    Row {
        id: action
        x: 18
        y: card.height - 16 - height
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
