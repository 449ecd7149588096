import Corvel.Design
import QtQuick

// One fact with a small glyph; the tone colours only the glyph. The text wraps.
Item {
    id: root

    property string icon
    property string text
    property int tone: FactRowTone.Neutral

    implicitWidth: 16 + 9 + label.implicitWidth
    implicitHeight: Math.max(glyph.implicitHeight, label.height)

    Icon {
        id: glyph
        objectName: "glyph"
        width: 16
        anchors.verticalCenter: parent.verticalCenter
        symbol: root.icon
        size: 12
        color: Tones.factGlyphColor(root.tone, CorvelPalette.dark)
    }

    CorvelText {
        id: label
        objectName: "label"
        x: 16 + 9
        width: Math.max(0, root.width - x)
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        size: 12
        color: CorvelPalette.inkSecondary
        wrapMode: Text.Wrap
    }
}
