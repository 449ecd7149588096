import Corvel.Design
import Corvel.Wizard
import QtQuick

pragma ComponentBehavior: Bound

// The four numbered steps of a journey in equal columns: a mark on a track of connector halves,
// the title under it (wrapping inside its column) and the caption of the current step.
Row {
    id: rail

    property int journey: SetupJourney.Ssh
    property int current: 1
    property bool allDone: false
    readonly property var steps: Journeys.railSteps(journey, current, allDone)

    Repeater {
        model: rail.steps

        Column {
            id: column

            required property railStep modelData
            readonly property bool isDone: modelData.state === JourneyStepState.Done
            readonly property bool isCurrent: modelData.state === JourneyStepState.Current

            objectName: "step" + modelData.number
            width: rail.width / Math.max(1, rail.steps.length)
            spacing: 8
            Accessible.role: Accessible.StaticText
            Accessible.name: modelData.accessibilityLabel

            Item {
                width: column.width
                height: 22

                Rectangle {
                    objectName: "leftConnector"
                    anchors.verticalCenter: parent.verticalCenter
                    width: (parent.width - 22) / 2
                    height: 2
                    visible: column.modelData.leftConnector !== JourneyConnector.Hidden
                    color: column.modelData.leftConnector === JourneyConnector.Reached
                        ? Qt.rgba(CorvelPalette.positive.r, CorvelPalette.positive.g, CorvelPalette.positive.b, 0.45)
                        : CorvelPalette.control
                    Behavior on color { MotionColorAnimation { token: Motion.unreduced(Motion.Standard) } }
                }

                Rectangle {
                    objectName: "mark"
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    radius: 11
                    color: column.isDone
                        ? Qt.rgba(CorvelPalette.positive.r, CorvelPalette.positive.g, CorvelPalette.positive.b, 0.16)
                        : column.isCurrent ? CorvelPalette.accent : CorvelPalette.control
                    Behavior on color { MotionColorAnimation { token: Motion.unreduced(Motion.Standard) } }

                    Icon {
                        anchors.centerIn: parent
                        visible: column.isDone
                        symbol: "checkmark"
                        size: 11
                        color: CorvelPalette.positive
                    }

                    CorvelText {
                        anchors.centerIn: parent
                        visible: !column.isDone
                        text: column.modelData.number
                        weight: Font.Medium
                        size: 11
                        color: column.isCurrent ? CorvelPalette.onAccent : CorvelPalette.inkTertiary
                    }
                }

                Rectangle {
                    objectName: "rightConnector"
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: parent.right
                    width: (parent.width - 22) / 2
                    height: 2
                    visible: column.modelData.rightConnector !== JourneyConnector.Hidden
                    color: column.modelData.rightConnector === JourneyConnector.Reached
                        ? Qt.rgba(CorvelPalette.positive.r, CorvelPalette.positive.g, CorvelPalette.positive.b, 0.45)
                        : CorvelPalette.control
                    Behavior on color { MotionColorAnimation { token: Motion.unreduced(Motion.Standard) } }
                }
            }

            Column {
                x: 4
                width: column.width - 8
                spacing: 3

                CorvelText {
                    objectName: "title"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: column.modelData.title
                    weight: column.modelData.state === JourneyStepState.Upcoming ? Font.Normal : Font.Medium
                    size: 12
                    color: column.isDone ? CorvelPalette.inkSecondary
                        : column.isCurrent ? CorvelPalette.ink : CorvelPalette.inkTertiary
                }

                CorvelText {
                    objectName: "caption"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    visible: column.modelData.showsCaption
                    text: column.modelData.caption
                    size: 11
                    color: CorvelPalette.inkTertiary
                }
            }
        }
    }
}
