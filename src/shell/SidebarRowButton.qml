import Corvel.Design
import QtQuick
import QtQuick.Templates as T

// The button of every sidebar row: a 30-pixel row with the label at its leading edge, the
// selection or drop-target fill below a hover and press layer, and the pointing hand. A selected
// row also shows an accent marker at its leading edge, a shape that tells it apart whatever the
// fill's contrast. The keyboard reaches the rows through the sidebar: the selected row holds
// its focus, with the focus ring while `showsFocus`.
T.Button {
    id: row

    property bool isSelected: false
    property bool isDropTarget: false
    property bool quiet: false
    property bool showsFocus: false
    readonly property color inkColor: quiet && !isSelected ? CorvelPalette.inkSecondary : CorvelPalette.ink

    implicitHeight: 30
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    leftPadding: 10
    rightPadding: 10
    topPadding: 0
    bottomPadding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    font: Typeface.font(Font.Medium, 13)
    Accessible.role: Accessible.Button
    Accessible.selectable: true
    Accessible.selected: isSelected

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: row.isDropTarget ? CorvelPalette.accentTint
                : row.isSelected ? CorvelPalette.selection : "transparent"
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: row.down ? CorvelPalette.pressed
                : row.hovered && !row.isSelected ? CorvelPalette.hover : "transparent"
            Behavior on color {
                enabled: !Motion.reduceMotion
                MotionColorAnimation { token: Motion.hover }
            }
        }
        Rectangle {
            objectName: "selectionMarker"
            x: 3
            width: 3
            height: parent.height - 12
            anchors.verticalCenter: parent.verticalCenter
            radius: 1.5
            color: CorvelPalette.accent
            visible: row.isSelected
        }
        FocusRing {
            gap: -2
            cornerRadius: 6
            shown: row.showsFocus && row.activeFocus
        }
    }

    HoverCursor {
        whenInactive: Qt.ArrowCursor
    }
}
