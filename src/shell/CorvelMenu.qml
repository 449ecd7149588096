import Corvel.Shell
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

    background: PopoverSurface {
        implicitWidth: 220
        cornerRadius: 10
    }
}
