import Corvel.Design
import QtQuick

// One step of an AI run: its symbol, what it did and, when the hub sent one, the detail in a
// small monospaced line that can be selected. `step` is {symbol, summary, detail}.
Row {
    id: line

    required property var step

    spacing: 8

    // The symbol sits on the first line's baseline, in a 14-wide frame.
    Item {
        width: 14
        height: summary.height
        Icon {
            objectName: "stepIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            y: summary.baselineOffset - baselineOffset
            symbol: line.step.symbol
            size: 10
            font.weight: Font.DemiBold
            color: CorvelPalette.inkTertiary
            Accessible.ignored: true
        }
    }

    Column {
        width: line.width - 22
        spacing: 2

        CorvelText {
            id: summary
            objectName: "stepSummary"
            width: parent.width
            text: line.step.summary
            size: 12
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }
        ReadOnlyText {
            objectName: "stepDetail"
            width: parent.width
            visible: text.length > 0
            text: line.step.detail
            wrapMode: TextEdit.Wrap
            font: Typeface.fixedFont(11)
            color: CorvelPalette.inkTertiary
        }
    }
}
