pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubPage
import Corvel.Install
import QtQuick

// The coordinator problem card: the hub's summary in a warning banner; for a coordinator whose
// firmware is too old, the numbered update steps, the flasher link and a note; and the hub's
// error text in a disclosure. The hub's words are plain text; the error text can be selected.
Column {
    id: card

    required property HubPageModel page
    readonly property CoordinatorProblemCardModel model: coordinator
    readonly property bool shown: coordinator.shown

    spacing: 12

    CoordinatorProblemCardModel {
        id: coordinator
        page: card.page
    }

    WarningBanner {
        objectName: "problemSummary"
        width: parent.width
        text: coordinator.problem.summary
    }

    Column {
        objectName: "firmwareSteps"
        width: parent.width
        visible: coordinator.problem.showsFirmwareSteps
        spacing: 12

        CorvelText {
            text: coordinator.texts.updateTitle
            weight: Font.Medium
            size: 13
            isHeading: true
        }

        Column {
            width: parent.width
            spacing: 6

            Repeater {
                model: coordinator.texts.firmwareSteps

                Row {
                    id: step
                    required property int index
                    required property string modelData
                    width: card.width
                    spacing: 8

                    EqualWidthDigits {
                        id: number
                        // On the first line's baseline of the step.
                        y: sentence.baselineOffset - number.baselineOffset
                        text: (step.index + 1) + "."
                        weight: Font.Medium
                        size: 11
                        color: CorvelPalette.inkTertiary
                        Accessible.ignored: true
                    }

                    CorvelText {
                        id: sentence
                        width: step.width - number.width - 8
                        text: step.modelData
                        size: 12
                        color: CorvelPalette.inkSecondary
                        wrapMode: Text.Wrap
                        Accessible.name: number.text + " " + text
                    }
                }
            }
        }

        AccentTextLink {
            objectName: "flasherLink"
            text: coordinator.texts.flasherLink
            onClicked: coordinator.openFlasher()
            Keys.onReturnPressed: coordinator.openFlasher()
        }

        CorvelText {
            width: parent.width
            text: coordinator.texts.otherCoordinator
            size: 12
            color: CorvelPalette.inkTertiary
            wrapMode: Text.Wrap
        }
    }

    DetailsDisclosure {
        objectName: "errorDisclosure"
        width: parent.width
        visible: coordinator.problem.showsDetail
        label: coordinator.texts.errorDisclosure

        Column {
            width: parent.width
            spacing: 8

            Rectangle {
                width: parent.width
                height: detail.implicitHeight + 20
                radius: 10
                color: CorvelPalette.well
                border.width: 1
                border.color: CorvelPalette.wellEdge

                ReadOnlyText {
                    id: detail
                    objectName: "errorDetail"
                    x: 10
                    y: 10
                    width: parent.width - 20
                    text: coordinator.problem.detail
                    wrapMode: TextEdit.Wrap
                    font: Typeface.fixedFont(11)
                    color: CorvelPalette.inkSecondary
                }
            }

            CorvelText {
                width: parent.width
                visible: coordinator.problem.showsProtocolNote
                text: coordinator.texts.protocolNote
                size: 12
                color: CorvelPalette.inkTertiary
                wrapMode: Text.Wrap
            }
        }
    }
}
