pragma ComponentBehavior: Bound
import Corvel.Design
import QtQuick

// A line of text whose digits all take the width of the widest one, so a countdown does not
// jitter as it ticks (the typeface's figures are proportional, and Qt 6.4 cannot ask a font for
// its tabular ones). Other characters keep their own width. Read as one static text named
// `spokenText` (the text itself unless the view says otherwise: a countdown is read at a slower
// pace than it is drawn). The glyphs are no part of the accessibility tree, and a glyph keeps its
// item while the text changes, so a ticking line sends a screen reader nothing of its own.
Row {
    id: line

    property string text
    property string spokenText: text
    property int weight: Font.Normal
    property real size: 12
    property color color: CorvelPalette.ink

    readonly property real digitWidth: Math.max(metrics.advanceWidth("0"), metrics.advanceWidth("1"),
        metrics.advanceWidth("2"), metrics.advanceWidth("3"), metrics.advanceWidth("4"),
        metrics.advanceWidth("5"), metrics.advanceWidth("6"), metrics.advanceWidth("7"),
        metrics.advanceWidth("8"), metrics.advanceWidth("9"))

    baselineOffset: metrics.ascent
    Accessible.role: Accessible.StaticText
    Accessible.name: spokenText

    FontMetrics {
        id: metrics
        font: Typeface.font(line.weight, line.size)
    }

    Repeater {
        model: line.text.length

        Item {
            id: glyph
            required property int index
            readonly property string glyphText: line.text.charAt(index)
            readonly property bool isDigit: glyphText >= "0" && glyphText <= "9"
            width: isDigit ? line.digitWidth : character.implicitWidth
            height: character.implicitHeight

            // A plain text without a name of its own: its changes reach no screen reader.
            Text {
                id: character
                anchors.horizontalCenter: parent.horizontalCenter
                text: glyph.glyphText
                textFormat: Text.PlainText
                font: Typeface.font(line.weight, line.size)
                color: line.color
                Accessible.ignored: true
            }
        }
    }
}
