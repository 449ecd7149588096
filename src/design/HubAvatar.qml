import Corvel.Design
import QtQuick

// A hub's initial on a tinted square, in the sidebar's rows and the hub page's header: accent
// while the hub answers, muted otherwise. Hidden from accessibility; the label beside it speaks
// for it.
Rectangle {
    id: avatar

    property string name
    property bool isLive: false
    property real size: 20

    implicitWidth: size
    implicitHeight: size
    radius: 0.28 * size
    color: isLive ? CorvelPalette.accentTint : CorvelPalette.control
    Accessible.ignored: true

    CorvelText {
        objectName: "initial"
        anchors.centerIn: parent
        text: Tones.avatarInitial(avatar.name)
        weight: avatar.size >= 32 ? Font.Medium : Font.Bold
        size: (avatar.size >= 32 ? 0.42 : 0.52) * avatar.size
        color: avatar.isLive ? CorvelPalette.accentText : CorvelPalette.inkTertiary
        Accessible.ignored: true
    }
}
