import Corvel.Design
import QtQuick
import QtQuick.Layouts

// A code the hub made, on one line: its label, the code large and selectable (so it can be
// copied), and the note after it.
RowLayout {
    id: line

    property string label
    property string code
    property string note

    spacing: 8

    CorvelText {
        objectName: "codeLabel"
        text: line.label
        size: 13
        color: CorvelPalette.inkSecondary
    }

    ReadOnlyText {
        objectName: "code"
        text: line.code
        weight: Font.DemiBold
        size: 18
        color: CorvelPalette.accentText
        selectionColor: CorvelPalette.accent
        selectedTextColor: CorvelPalette.onAccent
        spokenName: line.label + " " + line.code
    }

    CorvelText {
        objectName: "codeNote"
        text: line.note
        size: 12
        color: CorvelPalette.inkTertiary
    }

    Item {
        Layout.fillWidth: true
    }
}
