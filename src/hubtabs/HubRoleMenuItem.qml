import Corvel.Design
import QtQuick
import QtQuick.Templates as T

// An item of a role header's menu; a destructive one is drawn in the critical colour.
T.MenuItem {
    id: item

    property bool destructive: false

    implicitWidth: 150
    implicitHeight: 26
    leftPadding: 8
    rightPadding: 10
    hoverEnabled: true
    Accessible.name: item.text

    contentItem: CorvelText {
        text: item.text
        size: 13
        color: item.destructive ? CorvelPalette.critical : CorvelPalette.ink
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }

    background: MenuHighlight {
        highlighted: item.highlighted
        hovered: item.hovered
        pressed: item.down
        enabled: item.enabled
    }
}
