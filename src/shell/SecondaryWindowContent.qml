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
    FollowsFocus.enabled: true
    ScrollBar.vertical: ScrollBar { policy: frame.contentHeight > frame.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
    ScrollBar.horizontal: ScrollBar { policy: frame.contentWidth > frame.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

    Component.onCompleted: {
        frame.view.parent = frame.contentItem;
        frame.view.width = Qt.binding(() => frame.view.implicitWidth);
        frame.view.height = Qt.binding(() => frame.view.implicitHeight);
    }

    Shortcut {
        sequences: ["Escape", "Ctrl+W"]
        onActivated: frame.closeRequested()
    }
}
