import Corvel.Design
import QtQuick
import QtQuick.Layouts

// A coloured dot with a short word. The text stays on one line and is cut short when the badge
// gets less room than it needs.
//
// Placed by hand rather than by a layout: badges sit in long lists that hand them a new word as
// they scroll, and a layout would be laid out again for each. The dot and the word are centred
// on the badge's height, in whole pixels; in a layout the badge shrinks no further than the dot
// and its gap.
Item {
    id: root

    property string text
    property int tone: StatusBadgeTone.Neutral

    implicitWidth: 12 + label.naturalWidth
    implicitHeight: Math.max(6, label.implicitHeight)
    Layout.minimumWidth: 12
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Rectangle {
        objectName: "dot"
        y: Math.round((root.height - 6) / 2)
        width: 6
        height: 6
        radius: 3
        color: Tones.statusDotColor(root.tone, CorvelPalette.dark)
    }

    CorvelText {
        id: label
        objectName: "label"

        // Whole pixels, so that a text that just fits is never cut.
        readonly property real naturalWidth: Math.ceil(implicitWidth)

        x: 12
        y: Math.round((root.height - height) / 2)
        width: Math.max(0, Math.min(naturalWidth, root.width - 12))
        text: root.text
        weight: Font.Medium
        size: 12
        color: Tones.statusTextColor(root.tone, CorvelPalette.dark)
        maximumLineCount: 1
        elide: Text.ElideRight
        Accessible.ignored: true
    }
}
