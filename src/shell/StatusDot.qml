import Corvel.Design
import QtQuick

// A 7-pixel mark coloured by a status tone (StatusBadgeTone), whose shape tells the tones apart
// as well as its colour does: a filled dot for a positive tone, a diamond for a warning, a
// square for a critical one and a ring for a neutral one (a hub that is offline or still being
// checked).
Rectangle {
    property int tone: StatusBadgeTone.Neutral

    readonly property color toneColor: Tones.statusDotColor(tone, CorvelPalette.dark)

    implicitWidth: 7
    implicitHeight: 7
    radius: tone === StatusBadgeTone.Positive || tone === StatusBadgeTone.Neutral ? 3.5 : 1
    scale: tone === StatusBadgeTone.Warning ? 0.85 : 1
    rotation: tone === StatusBadgeTone.Warning ? 45 : 0
    color: tone === StatusBadgeTone.Neutral ? "transparent" : toneColor
    border.width: tone === StatusBadgeTone.Neutral ? 1.5 : 0
    border.color: toneColor
}
