import Corvel.HubAi
import Corvel.HubPage
import QtQuick

// The "AI" tab: the provider keys, what the AI does, device recognition and the AI run log, in
// this order. A member without "hub.ai", or a hub without a saved key, gets the keys and the
// run log only.
Column {
    id: tab

    required property HubPageModel page
    // The page's AI settings cards' model: it lives with the page, so typed keys survive tabs.
    readonly property HubAISettingsModel ai: HubAi.settings(tab.page)

    objectName: "aiTab"
    spacing: 12

    SectionCard {
        objectName: "aiKeysSection"
        width: parent.width
        title: tab.page.texts.aiKeys
        spacing: 14
        // Slot "aiKeys": the provider keys card (it applies the "hub.ai" gate itself).
        AIKeysCard {
            width: parent.width
            ai: tab.ai
        }
    }

    SectionCard {
        objectName: "aiJobsSection"
        width: parent.width
        title: tab.page.texts.aiJobs
        shown: tab.page.showsAISettingsCards && tab.ai.showsJobsCard
        // Slot "aiJobs": the AI jobs card (shown once the settings list a job).
        AIJobsCard {
            width: parent.width
            ai: tab.ai
        }
    }

    SectionCard {
        objectName: "recognitionSection"
        width: parent.width
        title: tab.page.texts.recognition
        shown: tab.page.showsAISettingsCards
        // Nothing of the card (a menu's highlight, a row on its way in) draws past its edges; its
        // content sits 16 inside, so the rounded corners (radius 12) are never reached.
        clip: true
        // Slot "recognition": the device-recognition card.
        RecognitionCard {
            width: parent.width
            ai: tab.ai
        }
    }

    Column {
        objectName: "aiRunsSlot"
        width: parent.width
        visible: children.length > 0
        // Slot "aiRuns": the AI run log over page.session.socket.
        HubAIRunsCard {
            width: parent.width
            page: tab.page
        }
    }
}
