import Corvel.Design
import QtQuick
import QtQuick.Layouts

// A switch row of the recognition card: a title over an explanation, and the switch. The switch
// shows `isOn` (the hub's state): a flip emits `flipped` with the new value and snaps back to
// `isOn`, so it moves only when the hub's answer changes `isOn`.
RowLayout {
    id: row

    property string title
    property string explanation
    property string switchLabel
    property bool isOn: false

    signal flipped(bool on)

    spacing: 14

    Column {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 3

        CorvelText {
            width: parent.width
            text: row.title
            weight: Font.Medium
            size: 13
            wrapMode: Text.Wrap
        }
        CorvelText {
            objectName: "switchExplanation"
            width: parent.width
            text: row.explanation
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }
    }

    CorvelSwitch {
        id: toggle
        objectName: "switch"
        Layout.alignment: Qt.AlignVCenter
        isOn: row.isOn
        accessibilityLabel: row.switchLabel
        trackWidth: 34
        trackHeight: 20
        inset: 2
        Keys.onReturnPressed: clicked()
        onToggled: {
            const wanted = toggle.isOn
            toggle.isOn = Qt.binding(() => row.isOn)
            row.flipped(wanted)
        }
    }
}
