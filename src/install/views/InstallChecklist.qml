import Corvel.Design
import Corvel.Install
import QtQuick

pragma ComponentBehavior: Bound

// The steps of an install, one StepRow each, on a card without border or visible shadow.
// Refreshes every second while visible, so the minutes of a running step stay current.
Item {
    id: root

    property InstallProgress progress

    readonly property InstallProgressView view: checklistView

    implicitWidth: 320
    implicitHeight: stack.height + 32

    InstallProgressView {
        id: checklistView
        progress: root.progress
        active: root.visible
    }

    CardSurface {
        anchors.fill: parent
        cornerRadius: 12
        bordered: false
        elevated: false
        gradient: Gradient {
            GradientStop { position: 0; color: CorvelPalette.card }
            GradientStop { position: 1; color: CorvelPalette.card }
        }
    }

    Column {
        id: stack
        x: 16
        y: 16
        width: root.width - 32
        spacing: 12

        Repeater {
            model: checklistView.rows

            StepRow {
                required property string stepTitle
                required property string stepDetail
                required property int stepState
                width: stack.width
                state: stepState
                title: stepTitle
                detail: stepDetail
            }
        }
    }
}
