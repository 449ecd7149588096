import Corvel.Design
import QtQuick

// A text shown as it stands in a sunken box, selectable so it can be copied (card and
// provisioning sentences).
Item {
    id: box

    property string text

    implicitHeight: note.implicitHeight + 28

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: CorvelPalette.well
        border.width: 1
        border.color: CorvelPalette.wellEdge
    }

    TextEdit {
        id: note
        x: 14
        y: 14
        width: box.width - 28
        text: box.text
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font: Typeface.font(Font.Normal, 13)
        color: CorvelPalette.ink
        selectionColor: CorvelPalette.accentTint
        selectedTextColor: CorvelPalette.ink
    }
}
