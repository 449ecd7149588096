import Corvel.Design
import QtQuick
import QtQuick.Layouts

// One fact with a small glyph; the tone colours only the glyph.
RowLayout {
    id: root

    property string icon
    property string text
    property int tone: FactRowTone.Neutral

    spacing: 9

    Icon {
        objectName: "glyph"
        Layout.preferredWidth: 16
        Layout.alignment: Qt.AlignVCenter
        symbol: root.icon
        size: 12
        color: Tones.factGlyphColor(root.tone, Palette.dark)
    }

    CorvelText {
        objectName: "label"
        Layout.fillWidth: true
        text: root.text
        size: 12
        color: Palette.inkSecondary
        wrapMode: Text.Wrap
    }
}
