import Corvel.Design
import QtQuick
import QtQuick.Controls

// A borderless button drawn as accent text, with the pointing hand while hovered.
AbstractButton {
    id: control

    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight
    padding: 0
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    contentItem: CorvelText {
        text: control.text
        weight: Font.Medium
        size: 12
        color: CorvelPalette.accentText
    }

    FocusRing {
        cornerRadius: 3
        shown: control.visualFocus
    }

    HoverCursor {
        whenInactive: Qt.ArrowCursor
    }
}
