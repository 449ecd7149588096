import Corvel.Design
import QtQuick
import QtQuick.Templates as T

// A plain text button of a member row (medium 12): "Rename" and the sign-in code button in the
// accent text colour, "Remove" in the critical one. Disabled, it is drawn at 0.4 opacity.
T.AbstractButton {
    id: control

    property color ink: CorvelPalette.accentText

    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight
    padding: 0
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.4
    Accessible.role: Accessible.Button
    Accessible.name: text

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: CorvelText {
        text: control.text
        weight: Font.Medium
        size: 12
        color: control.ink
        Accessible.ignored: true
    }

    FocusRing {
        cornerRadius: 3
        shown: control.visualFocus
    }

    HoverCursor {
        isActive: control.enabled
        whenInactive: Qt.ArrowCursor
    }
}
