import Corvel.Design
import Corvel.HubAi
import QtQuick
import QtQuick.Layouts

// How much an AI job thinks: one line ("Balanced thinking — the usual balance of speed and
// thought.") and a segment per effort the hub offers, the current one selected. Choosing another
// segment emits `picked` with the hub's own effort text; the selection moves only when the owner
// hands in the hub's new effort.
RowLayout {
    id: row

    required property HubAISettingsModel ai
    required property string title
    required property var efforts
    required property string effort

    signal picked(string effort)

    readonly property string effortList: JSON.stringify(row.efforts)

    spacing: 12

    // Another effort (the hub's answer to a pick) fades its explanation in with the standard
    // motion (at once while reduce motion is on); the selection slides as segments do.
    onEffortChanged: effortFade.restart()
    MotionNumberAnimation {
        id: effortFade
        target: line
        property: "opacity"
        from: 0
        to: 1
        token: Motion.standard
    }

    // Two runs, both plain text (the effort may be a word of the hub's): the word in medium ink,
    // then the sentence in secondary ink, wrapping under it when the row is narrow.
    Flow {
        id: line
        objectName: "effortLine"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: word.text + sentence.text

        readonly property hubAIEffortExplanation explanation: row.ai.effortExplanation(row.effort)

        CorvelText {
            id: word
            text: line.explanation.word
            weight: Font.Medium
            Accessible.ignored: true
        }
        CorvelText {
            id: sentence
            width: Math.min(implicitWidth, line.width)
            text: line.explanation.sentence
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }

    SegmentedPills {
        id: segments
        objectName: "effortSegments"
        Layout.alignment: Qt.AlignVCenter
        Layout.leftMargin: 12
        style: SegmentedPillsStyle.Track
        // Rebuilt only when the efforts themselves change, so a segment keeps its focus.
        options: row.ai.effortOptions(JSON.parse(row.effortList))
        selection: row.effort
        Accessible.name: row.title + " thinking"
        onActivated: value => {
            // The selection follows the hub, not the click.
            segments.selection = Qt.binding(() => row.effort)
            if (value !== row.effort)
                row.picked(value)
        }
    }
}
