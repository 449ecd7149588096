import Corvel.Design
import QtQuick
import QtQuick.Controls.Basic

// The content of a secondary window (settings, feedback): its view at its own size, scrolled
// when the screen is too small for it (a 1440 × 900 screen at 1.5×), with the focused control
// kept in sight. Escape and Ctrl+W close the window.
Flickable {
    id: frame

    required property Item view
    // The window's size for the view: the view's own, as much of it as the screen holds.
    readonly property real fittedWidth: Math.min(view.implicitWidth, Screen.desktopAvailableWidth)
    readonly property real fittedHeight: Math.min(view.implicitHeight, Screen.desktopAvailableHeight)

    signal closeRequested()

    contentWidth: view.implicitWidth
    contentHeight: view.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: frame.contentHeight > frame.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
    ScrollBar.horizontal: ScrollBar { policy: frame.contentWidth > frame.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

    Component.onCompleted: {
        frame.view.parent = frame.contentItem;
        frame.view.width = Qt.binding(() => frame.view.implicitWidth);
        frame.view.height = Qt.binding(() => frame.view.implicitHeight);
    }

    Connections {
        target: frame.Window.window
        function onActiveFocusItemChanged() {
            frame.reveal(frame.Window.activeFocusItem);
        }
    }

    // Scrolls `item`, when it is in the view, into sight.
    function reveal(item: Item) {
        let inside = false;
        for (let p = item; p && !inside; p = p.parent)
            inside = p === frame.view;
        if (!inside)
            return;
        const at = item.mapToItem(frame.contentItem, 0, 0);
        frame.contentY = LayoutHelpers.revealedContentY(frame.contentY, frame.height, frame.contentHeight, at.y,
                                                        item.height, 12);
    }

    Shortcut {
        sequences: ["Escape", "Ctrl+W"]
        onActivated: frame.closeRequested()
    }
}
