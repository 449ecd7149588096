import Corvel.Design
import QtQuick

// The small "Soon" capsule of features that are announced but not built.
Rectangle {
    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: CorvelPalette.hover

    CorvelText {
        id: label
        anchors.centerIn: parent
        text: Tones.soonText
        weight: Font.Medium
        size: 10.5
        color: CorvelPalette.inkTertiary
    }
}
