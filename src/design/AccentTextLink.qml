import Corvel.Design
import QtQuick
import QtQuick.Templates as T

// An accent text with an up-right arrow that leads out of the application.
T.AbstractButton {
    id: control

    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight
    padding: 0
    focusPolicy: Qt.StrongFocus
    // A link (the template calls itself a button).
    readonly property int accessibleRoleOverride: Accessible.Link
    Accessible.role: Accessible.Link
    Accessible.name: text

    contentItem: Row {
        spacing: 5

        CorvelText {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            weight: Font.Medium
            size: 12
            color: CorvelPalette.accentText
            // The link's own name says it.
            Accessible.ignored: true
        }

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "arrow.up.right"
            size: 9
            font.weight: Font.DemiBold
            color: CorvelPalette.accentText
        }
    }

    FocusRing {
        cornerRadius: 3
        shown: control.visualFocus
    }

    HoverCursor { }
}
