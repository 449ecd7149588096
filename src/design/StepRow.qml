import Corvel.Design
import QtQuick
import QtQuick.Layouts

// One line of a step checklist: a mark for the step's state, its title and an optional detail
// line. A pending step shows a ring, with `number` inside when it is 0 or more.
RowLayout {
    id: root

    property int state: StepRowState.Pending
    property string title
    property string detail
    property int number: -1

    spacing: 12

    Item {
        objectName: "mark"
        Layout.preferredWidth: 22
        Layout.preferredHeight: 22
        Layout.alignment: Qt.AlignVCenter

        Rectangle {
            objectName: "ring"
            anchors.fill: parent
            visible: root.state === StepRowState.Pending
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Tones.stepMarkColor(StepRowState.Pending, Palette.dark)

            CorvelText {
                objectName: "ringNumber"
                anchors.centerIn: parent
                visible: root.number >= 0
                text: root.number >= 0 ? String(root.number) : ""
                weight: Font.Medium
                size: 11
                color: Palette.inkTertiary
            }
        }

        Spinner {
            objectName: "spinner"
            anchors.centerIn: parent
            visible: root.state === StepRowState.Running
        }

        Icon {
            objectName: "glyph"
            anchors.centerIn: parent
            visible: root.state === StepRowState.Done || root.state === StepRowState.Failed
            symbol: Tones.stepMarkSymbol(root.state)
            size: 18
            color: Tones.stepMarkColor(root.state, Palette.dark)
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 2

        CorvelText {
            objectName: "title"
            Layout.fillWidth: true
            text: root.title
            weight: Font.Medium
            size: 13
            color: Tones.stepTitleColor(root.state, Palette.dark)
            wrapMode: Text.Wrap
        }

        CorvelText {
            objectName: "detail"
            Layout.fillWidth: true
            visible: root.detail.length > 0
            text: root.detail
            size: 12
            color: Palette.inkSecondary
            wrapMode: Text.Wrap
        }
    }
}
