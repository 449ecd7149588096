import Corvel.Design
import QtQuick
import QtQuick.Layouts

// A settings row: title and explanation, then a switch. The switch shows `isOn` and reports a
// flip through `switched`; the owner writes the value where it lives, and the switch follows it
// back. Disabled, the texts fade to half and the switch does not flip.
RowLayout {
    id: row

    property string title
    property string detail
    property bool isOn: false

    signal switched(bool on)

    spacing: 14

    ColumnLayout {
        spacing: 3
        opacity: row.enabled ? 1 : 0.5
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        CorvelText {
            text: row.title
            weight: Font.Medium
            size: 13
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        CorvelText {
            text: row.detail
            size: 12
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    Item {
        Layout.minimumWidth: 12
        implicitWidth: 12
    }

    CorvelSwitch {
        id: control
        objectName: "switch"
        isOn: row.isOn
        accessibilityLabel: row.title
        trackWidth: 34
        trackHeight: 20
        inset: 2
        onToggled: {
            const wanted = control.isOn;
            control.isOn = Qt.binding(() => row.isOn);
            row.switched(wanted);
        }
    }
}
