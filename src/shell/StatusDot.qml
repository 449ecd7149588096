import Corvel.Design
import QtQuick

// A 7-pixel dot coloured by a status tone (StatusBadgeTone).
Rectangle {
    property int tone: StatusBadgeTone.Neutral

    implicitWidth: 7
    implicitHeight: 7
    radius: 3.5
    color: Tones.statusDotColor(tone, CorvelPalette.dark)
}
