pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubPage
import QtQuick

// The radios card, the content of the Overview's "What this hub can talk to": the health line
// and one row per kind of device, the board's memory warnings, and the radio mode picker with
// "Apply" (which comes and goes with a scale and a fade). Everything it says is the model's.
Column {
    id: card

    required property HubPageModel page
    readonly property RadiosCardModel model: radios

    objectName: "radiosCard"
    spacing: 10

    RadiosCardModel {
        id: radios
        page: card.page
        onChanged: card.makeStandDownReport()
    }

    function makeStandDownReport() {
        if (radios.showsStandDownReport && standDownSlot.status === Loader.Null)
            standDownSlot.setSource(Qt.resolvedUrl("RadioStandDownReport.qml"), { radios: radios });
    }

    Component.onCompleted: makeStandDownReport()

    // The health line and the status rows.
    Column {
        width: parent.width
        spacing: 9

        CorvelText {
            objectName: "healthLine"
            width: parent.width
            text: radios.healthLine
            weight: Font.Medium
            size: 13
            wrapMode: Text.Wrap
        }

        Repeater {
            model: radios.statusRows

            FactRow {
                required property hubFactRow modelData
                width: card.width
                icon: modelData.icon
                text: modelData.text
                tone: modelData.tone
            }
        }
    }

    RadioNoticeBlock {
        objectName: "pressureWarning"
        width: parent.width
        visible: radios.showsPressure
        notice: radios.pressureWarning
    }

    // Made when a radio is first handed back and kept (by its file, with the model handed in:
    // Qt 6.4's Loader cannot build a bound component).
    Loader {
        id: standDownSlot
        objectName: "standDownReport"
        width: parent.width
        visible: radios.showsStandDownReport
    }

    CorvelText {
        objectName: "bothAtOnce"
        width: parent.width
        visible: radios.canRunBoth
        text: radios.texts.bothAtOnce
        size: 12
        color: CorvelPalette.inkSecondary
        wrapMode: Text.Wrap
    }

    Rectangle {
        width: parent.width
        height: 1
        visible: !radios.canRunBoth
        color: CorvelPalette.hairline
    }

    // The mode section.
    Column {
        objectName: "modeSection"
        width: parent.width
        visible: !radios.canRunBoth
        spacing: 11

        Row {
            spacing: 12

            SegmentedPills {
                id: picker
                objectName: "modePicker"
                anchors.verticalCenter: parent.verticalCenter
                style: SegmentedPillsStyle.Track
                options: radios.modeOptions
                selection: radios.radioMode
                enabled: !radios.switching
                Accessible.name: radios.texts.modePicker
                onActivated: value => {
                    radios.radioMode = value
                    // Choosing assigned the selection: follow the model again.
                    picker.selection = Qt.binding(() => radios.radioMode)
                }
            }

            QuietButtonStyle {
                id: apply
                objectName: "applyButton"
                anchors.verticalCenter: parent.verticalCenter
                text: radios.switching ? radios.texts.switching : radios.texts.apply
                enabled: !radios.switching
                visible: opacity > 0
                opacity: radios.modeDiffers ? 1 : 0
                scale: radios.modeDiffers ? 1 : 0.94
                Accessible.name: text
                onClicked: radios.applyRadioMode()
                Keys.onReturnPressed: radios.applyRadioMode()

                Behavior on opacity {
                    MotionNumberAnimation {}
                }
                Behavior on scale {
                    MotionNumberAnimation {}
                }
            }
        }

        Row {
            objectName: "restartNote"
            width: parent.width
            visible: radios.switching
            spacing: 8

            Spinner {
                anchors.verticalCenter: parent.verticalCenter
                diameter: 14
            }

            CorvelText {
                width: parent.width - 22
                anchors.verticalCenter: parent.verticalCenter
                text: radios.texts.restartNote
                size: 12
                wrapMode: Text.Wrap
            }
        }

        // One paragraph in two runs: the mode's name in medium ink, then " — " and what it does.
        // Both are the card's own fixed texts (escaped all the same), so rich text is safe here.
        CorvelText {
            id: modeExplanation
            objectName: "modeExplanation"
            readonly property string plainText: radios.explanation.title + " — " + radios.explanation.text
            function escaped(text: string): string {
                return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
            }
            width: parent.width
            visible: !radios.switching
            textFormat: Text.RichText
            text: "<span style=\"font-weight:500; color:" + CorvelPalette.ink + "\">"
                  + escaped(radios.explanation.title) + "</span>" + escaped(" — " + radios.explanation.text)
            size: 12
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
            Accessible.name: modeExplanation.plainText
        }

        CorvelText {
            width: parent.width
            text: radios.texts.keepsPaired
            size: 11
            color: CorvelPalette.inkTertiary
            wrapMode: Text.Wrap
        }
    }
}
