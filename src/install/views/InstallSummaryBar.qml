import Corvel.Design
import Corvel.Install
import QtQuick

// The summary line of an install: the current step's title (or "Working") with "3 of 8" at the
// trailing end, the running step's caption, and a progress bar. Refreshes every second while
// visible, so the minutes of a running step stay current.
Item {
    id: root

    property InstallProgress progress

    readonly property InstallProgressView view: summaryView

    implicitWidth: 320
    implicitHeight: stack.height

    InstallProgressView {
        id: summaryView
        progress: root.progress
        active: root.visible
        onAnnounced: sentence => announcer.say(sentence)
    }

    // Each step done, told to a screen reader.
    Announcer {
        id: announcer
        objectName: "stepAnnouncer"
    }

    Column {
        id: stack
        width: root.width
        spacing: 8

        Item {
            width: parent.width
            height: Math.max(titleText.height, countText.height)

            CorvelText {
                id: titleText
                objectName: "title"
                // A flexible space of at least 8 before the count.
                width: Math.max(0, parent.width - (countText.visible ? countText.implicitWidth + 8 : 0))
                text: summaryView.title
                weight: Font.Medium
                size: 13
                color: CorvelPalette.ink
                wrapMode: Text.Wrap
            }

            CorvelText {
                id: countText
                objectName: "stepCount"
                anchors.right: parent.right
                anchors.baseline: titleText.baseline
                visible: summaryView.stepCount.length > 0
                text: summaryView.stepCount
                weight: Font.Medium
                size: 11
                color: CorvelPalette.inkTertiary
            }
        }

        CorvelText {
            objectName: "caption"
            width: parent.width
            visible: summaryView.caption.length > 0
            text: summaryView.caption
            size: 12
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }

        Item {
            objectName: "progressBar"
            width: parent.width
            height: 4
            Accessible.role: Accessible.ProgressBar
            Accessible.name: Tones.progressText

            Rectangle {
                anchors.fill: parent
                radius: 2
                color: CorvelPalette.control
            }
            Rectangle {
                objectName: "progressFill"
                width: parent.width * Tones.clampProgress(summaryView.fraction)
                height: parent.height
                radius: 2
                color: CorvelPalette.accent
            }
        }
    }
}
