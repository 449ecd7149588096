import Corvel.Design
import Corvel.HubAi
import QtQuick

// One job of the "What the AI does" card: its model row and, when the hub offers efforts, its
// thinking row, under a hairline when another job stands above. Shown while `row` (a
// HubAIJobRow) is defined.
Column {
    id: slot

    required property HubAISettingsModel ai
    required property int job
    required property var row
    property bool divided: false

    readonly property bool listed: slot.row !== undefined && slot.row !== null

    visible: slot.listed
    spacing: 10

    Rectangle {
        width: parent.width
        height: 1
        visible: slot.divided
        color: CorvelPalette.hairline
    }

    AIModelRow {
        width: parent.width
        ai: slot.ai
        title: slot.listed ? slot.row.title : ""
        summary: slot.listed ? slot.row.summary : ""
        options: slot.listed ? slot.row.options : undefined
        onPicked: (vendor, modelID) => slot.ai.setJobModel(slot.job, modelID, vendor)
    }

    AIThinkingRow {
        width: parent.width
        visible: slot.listed && slot.row.showsThinking
        ai: slot.ai
        title: slot.listed ? slot.row.title : ""
        efforts: slot.listed ? slot.row.efforts : []
        effort: slot.listed ? slot.row.effort : ""
        onPicked: effort => slot.ai.setJobEffort(slot.job, effort)
    }
}
