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
    AIJobSlot {
        id: assistant
        objectName: "jobRow_" + HubAIJobKind.Assistant
        width: parent.width
        ai: card.ai
        job: HubAIJobKind.Assistant
        row: card.ai.assistantRow
    }

    AIJobSlot {
        objectName: "jobRow_" + HubAIJobKind.Automations
        width: parent.width
        ai: card.ai
        job: HubAIJobKind.Automations
        row: card.ai.automationsRow
        divided: assistant.listed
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
