import Corvel.Design
import QtQuick

// Text in the application's typeface at a size in logical pixels. Always plain text: many texts
// come from hubs and Pis and must never be read as markup (which could fetch images).
//
// A screen reader reads it as static text whose name is the text itself (Qt Quick leaves a plain
// Text out of the accessibility tree), or as a heading with `isHeading`. Inside a button the
// button's own name is read instead: Qt leaves a button's children out of the tree.
Text {
    property int weight: Font.Normal
    property real size: 12
    property bool isHeading: false

    font: Typeface.font(weight, size)
    color: CorvelPalette.ink
    textFormat: Text.PlainText
    Accessible.role: isHeading ? Accessible.Heading : Accessible.StaticText
    Accessible.name: text
    // An empty text says nothing.
    Accessible.ignored: text.length === 0
}
