pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubAi
import QtQuick

// One run of the log: its title and detail line with the outcome badge; "What it looked up" with
// its steps; the requests it made, read from the hub when that list comes on screen and shown in
// a console 320 tall (or the line that says they couldn't be read); then a hairline unless it is
// the last run.
Column {
    id: row

    required property HubAIRunsCardModel runs
    required property string runId
    required property string title
    required property string detail
    required property string outcome
    required property int tone
    required property var steps
    required property string requestsLabel
    required property bool isLast

    // The opened request list's state and lines, followed as the card's reads arrive.
    readonly property int roundsState: runs.roundsRevision >= 0 ? runs.roundsState(runId) : 0
    readonly property var roundsLines: runs.roundsRevision >= 0 ? runs.roundsLines(runId) : []

    spacing: 8
    topPadding: 2
    bottomPadding: 2

    Item {
        width: parent.width
        height: Math.max(texts.implicitHeight, badge.implicitHeight)

        Column {
            id: texts
            width: parent.width - badge.width - 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            CorvelText {
                objectName: "runTitle"
                width: parent.width
                text: row.title
                weight: Font.Medium
                size: 13
                color: CorvelPalette.ink
                wrapMode: Text.Wrap
            }
            CorvelText {
                objectName: "runDetail"
                width: parent.width
                visible: text.length > 0
                text: row.detail
                size: 12
                color: CorvelPalette.inkSecondary
                wrapMode: Text.Wrap
            }
        }
        StatusBadge {
            id: badge
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.outcome
            tone: row.tone
        }
    }

    DetailsDisclosure {
        objectName: "stepsDisclosure"
        width: parent.width
        visible: row.steps.length > 0
        label: row.runs.stepsLabel

        Column {
            width: parent.width
            spacing: 6
            Repeater {
                model: row.steps
                delegate: AIRunStepLine {
                    required property var modelData
                    width: parent.width
                    step: modelData
                }
            }
        }
    }

    DetailsDisclosure {
        id: requests
        objectName: "requestsDisclosure"
        width: parent.width
        visible: row.requestsLabel.length > 0
        label: row.requestsLabel

        readonly property bool onScreen: requests.disclosure.isMounted
        onOnScreenChanged: onScreen ? row.runs.openRounds(row.runId) : row.runs.closeRounds(row.runId)

        // The console (and the reading status in its place) is 320 tall; the failure line is
        // only as tall as itself.
        Item {
            objectName: "roundsView"
            width: parent.width
            height: row.roundsState === HubAIRunsCardModel.Failed ? roundsFailed.implicitHeight : 320

            CorvelText {
                id: roundsFailed
                objectName: "roundsFailed"
                width: parent.width
                visible: row.roundsState === HubAIRunsCardModel.Failed
                text: row.runs.roundsFailedText
                size: 12
                color: CorvelPalette.warning
                wrapMode: Text.Wrap
            }
            LogConsole {
                objectName: "roundsConsole"
                anchors.fill: parent
                visible: row.roundsState === HubAIRunsCardModel.Lines
                lines: visible ? row.roundsLines : []
                excerptable: true
                selectable: false
            }
            LiveStatus {
                objectName: "roundsReading"
                width: parent.width
                visible: row.roundsState === HubAIRunsCardModel.Reading
                label: row.runs.roundsReadingText
                isBusy: true
            }
        }
    }

    Rectangle {
        width: parent.width
        height: 1
        visible: !row.isLast
        color: CorvelPalette.hairline
    }
}
