import Corvel.Design
import QtQuick

// Text in the application's typeface at a size in logical pixels. Always plain text: many texts
// come from hubs and Pis and must never be read as markup (which could fetch images).
Text {
    property int weight: Font.Normal
    property real size: 12

    font: Typeface.font(weight, size)
    color: CorvelPalette.ink
    textFormat: Text.PlainText
}
