import Corvel.Design
import QtQuick
import QtQuick.Templates as T

// A plain text button in the accent colour ("Rename"). Space and Return press it. It takes no
// hover: the devices list sets the cursor over its rows' controls itself.
T.AbstractButton {
    id: control

    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight
    padding: 0
    focusPolicy: Qt.StrongFocus
    hoverEnabled: false
    Accessible.role: Accessible.Button
    Accessible.name: text

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: CorvelText {
        text: control.text
        weight: Font.Medium
        size: 12
        color: CorvelPalette.accentText
        Accessible.ignored: true
    }

    FocusRing {
        cornerRadius: 3
        shown: control.visualFocus
    }
}
