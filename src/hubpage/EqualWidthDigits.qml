pragma ComponentBehavior: Bound
import Corvel.Design
import QtQuick

// A line of text whose digits all take the width of the widest one, so a countdown does not
// jitter as it ticks (the typeface's figures are proportional, and Qt 6.4 cannot ask a font for
// its tabular ones). Other characters keep their own width. Read as one static text.
Row {
    id: line

    property string text
    property int weight: Font.Normal
    property real size: 12
    property color color: CorvelPalette.ink

    readonly property real digitWidth: Math.max(metrics.advanceWidth("0"), metrics.advanceWidth("1"),
        metrics.advanceWidth("2"), metrics.advanceWidth("3"), metrics.advanceWidth("4"),
        metrics.advanceWidth("5"), metrics.advanceWidth("6"), metrics.advanceWidth("7"),
        metrics.advanceWidth("8"), metrics.advanceWidth("9"))

    baselineOffset: metrics.ascent
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    FontMetrics {
        id: metrics
        font: Typeface.font(line.weight, line.size)
    }

    Repeater {
        model: line.text.split("")

        Item {
            id: glyph
            required property string modelData
            readonly property bool isDigit: modelData >= "0" && modelData <= "9"
            width: isDigit ? line.digitWidth : character.implicitWidth
            height: character.implicitHeight

            CorvelText {
                id: character
                anchors.horizontalCenter: parent.horizontalCenter
                text: glyph.modelData
                weight: line.weight
                size: line.size
                color: line.color
                Accessible.ignored: true
            }
        }
    }
}
