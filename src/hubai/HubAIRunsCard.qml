pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubAi
import Corvel.HubPage
import QtQuick

// "What the AI did": the run in progress with its steps, the hub's AI runs newest first with
// their steps and requests, and "Show earlier runs". Made afresh each time the AI tab shows, when
// it reads the newest runs once; HubAIRunsCardModel holds every state and text.
Item {
    id: card

    required property HubPageModel page
    readonly property HubAIRunsCardModel runs: runsModel

    objectName: "aiRunsCard"
    implicitHeight: column.implicitHeight + 32
    Accessible.role: Accessible.Grouping
    Accessible.name: runsModel.title

    HubAIRunsCardModel {
        id: runsModel
        page: card.page
    }
    Component.onCompleted: runsModel.start()

    CardSurface {
        anchors.fill: parent
        fill: CorvelPalette.card
        cornerRadius: 12
        bordered: false
        elevated: false
    }

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        CorvelText {
            objectName: "aiRunsTitle"
            width: parent.width
            text: runsModel.title
            weight: Font.Medium
            size: 12
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Column {
            objectName: "liveRun"
            width: parent.width
            spacing: 8
            visible: runsModel.hasLiveRun

            LiveStatus {
                objectName: "liveStatus"
                width: parent.width
                label: runsModel.liveTitle
                isBusy: true
            }
            Repeater {
                model: card.runs.liveSteps
                delegate: AIRunStepLine {
                    required property var modelData
                    width: parent.width
                    step: modelData
                }
            }
        }

        CorvelText {
            objectName: "aiRunsEmpty"
            width: parent.width
            visible: text.length > 0
            text: runsModel.emptyText
            size: 13
            color: CorvelPalette.inkTertiary
            wrapMode: Text.Wrap
        }

        Column {
            objectName: "aiRunList"
            width: parent.width
            visible: repeater.count > 0
            Repeater {
                id: repeater
                model: card.runs.rows
                delegate: AIRunRow {
                    width: parent.width
                    runs: card.runs
                }
            }
        }

        QuietButtonStyle {
            objectName: "showEarlierRuns"
            visible: runsModel.canLoadMore
            enabled: !runsModel.isLoadingMore
            text: runsModel.moreLabel
            onClicked: runsModel.showEarlier()
            Keys.onReturnPressed: runsModel.showEarlier()
            Keys.onEnterPressed: runsModel.showEarlier()
        }
    }
}
