import Corvel.Design
import QtQuick

// One line of a step checklist: a mark for the step's state, its title and an optional detail
// line, centred against the 22-pixel mark. A pending step shows a ring, with `number` inside
// when it is 0 or more.
//
// Wrapping texts are stacked with a positioner rather than a layout: Qt Quick Layouts can keep
// a stale height for text that rewraps after its width settles.
Item {
    id: root

    property int state: StepRowState.Pending
    property string title
    property string detail
    property int number: -1

    readonly property real textX: 22 + 12
    // The flexible spacer at the end keeps at least 8 pixels free.
    readonly property real textWidth: Math.max(0, width - textX - 8)

    implicitWidth: textX + Math.max(titleText.implicitWidth, detailText.visible ? detailText.implicitWidth : 0) + 8
    implicitHeight: Math.max(22, texts.height)

    Item {
        id: mark
        objectName: "mark"
        width: 22
        height: 22
        anchors.verticalCenter: parent.verticalCenter

        Rectangle {
            objectName: "ring"
            anchors.fill: parent
            visible: root.state === StepRowState.Pending
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Tones.stepMarkColor(StepRowState.Pending, CorvelPalette.dark)

            CorvelText {
                objectName: "ringNumber"
                anchors.centerIn: parent
                visible: root.number >= 0
                text: root.number >= 0 ? String(root.number) : ""
                weight: Font.Medium
                size: 11
                color: CorvelPalette.inkTertiary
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
            color: Tones.stepMarkColor(root.state, CorvelPalette.dark)
        }
    }

    Column {
        id: texts
        x: root.textX
        width: root.textWidth
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        CorvelText {
            id: titleText
            objectName: "title"
            width: parent.width
            text: root.title
            weight: Font.Medium
            size: 13
            color: Tones.stepTitleColor(root.state, CorvelPalette.dark)
            wrapMode: Text.Wrap
        }

        CorvelText {
            id: detailText
            objectName: "detail"
            width: parent.width
            visible: root.detail.length > 0
            text: root.detail
            size: 12
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }
    }
}
