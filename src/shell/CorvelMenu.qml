import Corvel.Design
import QtQuick
import QtQuick.Templates as T

// A menu of the window's menu bar, on the popover surface.
T.Menu {
    id: menu

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: 5
    margins: 0
    overlap: 0

    delegate: CorvelMenuItem { }

    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: false
        clip: true
        currentIndex: menu.currentIndex
    }

    background: Item {
        implicitWidth: 220
        CardShadow {
            readonly property real reach: extent
            x: -reach
            y: -reach + offsetY
            width: parent.width + 2 * reach
            height: parent.height + 2 * reach
            color: CorvelPalette.popoverShadow
            blur: 12
            offsetY: 4
            cornerRadius: 10
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: CorvelPalette.popover
            border.width: 1
            border.color: CorvelPalette.hairline
        }
    }
}
