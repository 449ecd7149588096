import Corvel.Design
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// An item of the window's menus: its title, and at the trailing edge the shortcut that does the
// same from the keyboard. Disabled items are drawn faint and do nothing.
T.MenuItem {
    id: item

    property string hint

    implicitWidth: Math.max(220, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 26
    leftPadding: 10
    rightPadding: 10
    topPadding: 0
    bottomPadding: 0
    hoverEnabled: true
    Accessible.name: text
    Accessible.description: hint

    contentItem: RowLayout {
        spacing: 16
        opacity: item.enabled ? 1 : 0.4
        CorvelText {
            text: item.text
            size: 13
            maximumLineCount: 1
            Accessible.ignored: true
            Layout.fillWidth: true
        }
        CorvelText {
            visible: item.hint.length > 0
            text: item.hint
            size: 12
            color: CorvelPalette.inkTertiary
            Accessible.ignored: true
        }
    }

    background: MenuHighlight {
        highlighted: item.highlighted
        hovered: item.hovered
        pressed: item.down
        enabled: item.enabled
    }
}
