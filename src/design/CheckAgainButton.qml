import Corvel.Design
import QtQuick
import QtQuick.Controls.Basic

// The round button that repeats a check: a spinner while `isChecking` (and then disabled),
// otherwise a clockwise arrow. Connect `onClicked` to the check.
IconButtonStyle {
    id: control

    property bool isChecking: false
    readonly property string tooltip: Tones.checkAgainText

    diameter: 28
    isOn: false
    dimsWhenDisabled: false
    enabled: !isChecking
    symbol: "arrow.clockwise"

    contentItem: Item {
        Spinner {
            objectName: "spinner"
            anchors.centerIn: parent
            visible: control.isChecking
        }
        Icon {
            objectName: "glyph"
            anchors.centerIn: parent
            visible: !control.isChecking
            symbol: control.symbol
            size: 13
            color: control.glyphColor
        }
    }

    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: tooltip
    Accessible.name: Tones.checkAgainText
}
