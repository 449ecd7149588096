import Corvel.Design
import Corvel.HubAi
import QtQuick

// "Device recognition": the switch that turns recognition on and off; while it is on, the model
// row (when the hub offers recognition models) and the switch that keeps what each request said
// (when the hub can keep it); then the failure of the last change made here. The switches show
// the hub's state: a flip sends one change and the switch moves only with the hub's answer.
Column {
    id: card

    required property HubAISettingsModel ai

    objectName: "recognitionCard"
    spacing: 12

    // Turning recognition on or off brings or takes its rows with the page motion (at once while
    // reduce motion is on).
    add: MotionAppearTransition { token: Motion.page }
    move: MotionMoveTransition { token: Motion.page }

    AISwitchRow {
        objectName: "recognitionToggle"
        width: parent.width
        title: qsTr("Recognise unknown devices")
        explanation: qsTr("Works out devices the hub can’t place. Each new kind of device is one paid run.")
        switchLabel: qsTr("Device recognition")
        isOn: card.ai.recognitionEnabled
        onFlipped: on => card.ai.setRecognitionEnabled(on)
    }

    Rectangle {
        width: parent.width
        height: 1
        visible: card.ai.showsRecognitionModelRow
        color: CorvelPalette.hairline
    }

    AIModelRow {
        objectName: "recognitionModel"
        width: parent.width
        visible: card.ai.showsRecognitionModelRow
        ai: card.ai
        title: qsTr("Model")
        summary: qsTr("Recognises each new kind of device the hub meets.")
        options: card.ai.recognitionModelOptions
        onPicked: (vendor, modelID) => card.ai.setJobModel(HubAIJobKind.Recognition, modelID, vendor)
    }

    Rectangle {
        width: parent.width
        height: 1
        visible: card.ai.showsRequestLoggingRow
        color: CorvelPalette.hairline
    }

    AISwitchRow {
        objectName: "requestLoggingToggle"
        width: parent.width
        visible: card.ai.showsRequestLoggingRow
        title: qsTr("Keep what each request said")
        explanation: card.ai.requestLoggingExplanation
        switchLabel: qsTr("Keep what each request said")
        isOn: card.ai.recordExchanges
        onFlipped: on => card.ai.setRecordExchanges(on)
    }

    CorvelText {
        objectName: "recognitionError"
        width: parent.width
        visible: text.length > 0
        text: card.ai.recognitionError
        color: CorvelPalette.critical
        wrapMode: Text.Wrap
    }
}
