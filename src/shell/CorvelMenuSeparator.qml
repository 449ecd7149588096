import Corvel.Design
import QtQuick
import QtQuick.Templates as T

// The hairline between groups of a menu.
T.MenuSeparator {
    implicitWidth: 200
    implicitHeight: 11
    padding: 0
    contentItem: Item {
        Rectangle {
            x: 10
            width: parent.width - 20
            height: 1
            anchors.verticalCenter: parent.verticalCenter
            color: CorvelPalette.hairline
        }
    }
}
