import Corvel.Design
import QtQuick

// A text shown as it stands in a sunken box, selectable so it can be copied (card and
// provisioning sentences, and reached by Tab for that); with `icon`, a warning glyph before it.
Item {
    id: box

    property string text
    property string icon

    implicitHeight: note.implicitHeight + 28

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: CorvelPalette.well
        border.width: 1
        border.color: CorvelPalette.wellEdge
    }

    Icon {
        objectName: "noteIcon"
        x: 14
        y: 14
        width: 16
        visible: box.icon.length > 0
        symbol: box.icon
        size: 13
        color: CorvelPalette.warning
    }

    ReadOnlyText {
        id: note
        objectName: "noteText"
        x: box.icon.length > 0 ? 14 + 16 + 9 : 14
        y: 14
        width: box.width - x - 14
        text: box.text
        wrapMode: TextEdit.Wrap
        size: 13
    }
}
