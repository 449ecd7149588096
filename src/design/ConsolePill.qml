import Corvel.Design
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// The one look of a log console's pills: a glyph in a 14-pixel frame and an optional title,
// one colour for both, on a floating pill (tinted when `tint` is set). `help` is its tooltip.
T.AbstractButton {
    id: control

    property string symbol
    property color ink: CorvelPalette.ink
    property color tint: "transparent"
    property string help

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 26
    leftPadding: 9
    rightPadding: 9
    topPadding: 5
    bottomPadding: 5
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text.length > 0 ? text : help

    background: FloatingPill {
        tint: control.tint
    }

    contentItem: Row {
        spacing: 5

        Icon {
            objectName: "pillGlyph"
            width: 14
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            symbol: control.symbol
            size: 11
            font.weight: Font.DemiBold
            color: control.ink
        }

        CorvelText {
            objectName: "pillTitle"
            visible: control.text.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            weight: Font.Medium
            size: 11
            color: control.ink
        }
    }

    FocusRing {
        gap: 0
        cornerRadius: height / 2
        shown: control.visualFocus
    }

    ToolTip.visible: hovered && help.length > 0
    ToolTip.delay: 600
    ToolTip.text: help

    HoverCursor {
        isActive: control.enabled
        whenInactive: Qt.ArrowCursor
    }
}
