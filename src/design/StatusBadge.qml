import Corvel.Design
import QtQuick
import QtQuick.Layouts

// A coloured dot with a short word. The text stays on one line and is cut short when the badge
// gets less room than it needs.
RowLayout {
    id: root

    property string text
    property int tone: StatusBadgeTone.Neutral

    spacing: 6
    Layout.fillWidth: false
    Layout.fillHeight: false
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Rectangle {
        objectName: "dot"
        Layout.preferredWidth: 6
        Layout.preferredHeight: 6
        Layout.alignment: Qt.AlignVCenter
        radius: 3
        color: Tones.statusDotColor(root.tone, CorvelPalette.dark)
    }

    CorvelText {
        objectName: "label"
        // Whole pixels: layouts round sizes down, which would cut a text that just fits.
        Layout.fillWidth: true
        Layout.preferredWidth: Math.ceil(implicitWidth)
        Layout.maximumWidth: Math.ceil(implicitWidth)
        text: root.text
        weight: Font.Medium
        size: 12
        color: Tones.statusTextColor(root.tone, CorvelPalette.dark)
        maximumLineCount: 1
        elide: Text.ElideRight
        Accessible.ignored: true
    }
}
