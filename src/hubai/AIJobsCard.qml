pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubAi
import QtQuick

// "What the AI does": for the assistant and the automations agent, the model row and, when the
// hub offers efforts, the thinking row; a hairline between the jobs, the note on efforts, and the
// failure of the last change made here. Every pick is one change; the rows move only when the
// hub's answer arrives.
Column {
    id: card

    required property HubAISettingsModel ai

    objectName: "aiJobsCard"
    spacing: 12

    // One slot per job that may be listed, so the rows stay (with their focus) while the hub's
    // answers replace the settings; a slot shows while the settings list its job.
    Repeater {
        model: [HubAIJobKind.Assistant, HubAIJobKind.Automations]
        delegate: Column {
            id: job

            required property int modelData
            readonly property var row: card.ai.aiJobRows.find(r => r.job === job.modelData)
            readonly property bool first: card.ai.aiJobRows.length > 0 && card.ai.aiJobRows[0].job === job.modelData

            objectName: "jobRow_" + job.modelData
            width: parent.width
            visible: job.row !== undefined
            spacing: 10

            Rectangle {
                width: parent.width
                height: 1
                visible: !job.first
                color: CorvelPalette.hairline
            }

            AIModelRow {
                width: parent.width
                ai: card.ai
                title: job.row ? job.row.title : ""
                summary: job.row ? job.row.summary : ""
                options: job.row ? job.row.options : undefined
                onPicked: (vendor, modelID) => card.ai.setJobModel(job.modelData, modelID, vendor)
            }

            AIThinkingRow {
                width: parent.width
                visible: job.row !== undefined && job.row.showsThinking
                ai: card.ai
                title: job.row ? job.row.title : ""
                efforts: job.row ? job.row.efforts : []
                effort: job.row ? job.row.effort : ""
                onPicked: effort => card.ai.setJobEffort(job.modelData, effort)
            }
        }
    }

    CorvelText {
        objectName: "effortNote"
        width: parent.width
        visible: card.ai.showsEffortNote
        text: card.ai.effortNote
        size: 11
        color: CorvelPalette.inkTertiary
        wrapMode: Text.Wrap
    }

    CorvelText {
        objectName: "jobsError"
        width: parent.width
        visible: text.length > 0
        text: card.ai.jobsError
        color: CorvelPalette.critical
        wrapMode: Text.Wrap
    }
}
