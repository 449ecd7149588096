import Corvel.Design
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// A row of the Help card: glyph, title and, for rows that leave the application, an up-right
// arrow. Hover lays the selection fill, a press the pressed fill over it.
T.Button {
    id: row

    property string symbol
    property bool leavesApp: false
    property string hint

    implicitHeight: 30
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    leftPadding: 10
    rightPadding: 10
    topPadding: 0
    bottomPadding: 0
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    // An item of the Help card's menu (the template calls itself a button).
    readonly property int accessibleRoleOverride: Accessible.MenuItem
    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    Accessible.description: hint

    contentItem: RowLayout {
        spacing: 10
        Icon {
            symbol: row.symbol
            size: 13
            color: CorvelPalette.inkSecondary
            horizontalAlignment: Text.AlignHCenter
            Layout.preferredWidth: 20
        }
        CorvelText {
            text: row.text
            weight: Font.Medium
            size: 13
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.ignored: true
            Layout.fillWidth: true
            Layout.minimumWidth: 0
        }
        Icon {
            visible: row.leavesApp
            symbol: "arrow.up.right"
            size: 11
            color: CorvelPalette.inkTertiary
            Layout.leftMargin: 8
        }
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: row.hovered ? CorvelPalette.selection : "transparent"
            Behavior on color {
                enabled: !Motion.reduceMotion
                MotionColorAnimation { token: Motion.hover }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: row.down ? CorvelPalette.pressed : "transparent"
        }
        FocusRing {
            gap: -2
            cornerRadius: 6
            shown: row.visualFocus
        }
    }

    HoverCursor {
        whenInactive: Qt.ArrowCursor
    }
}
