import QtQuick

// Sets the mouse cursor over its parent: `cursor` while `isActive`, otherwise `whenInactive`
// (or nothing at all when that is left at -1). Leaving the parent restores the arrow.
HoverHandler {
    property int cursor: Qt.PointingHandCursor
    property bool isActive: true
    property int whenInactive: -1

    cursorShape: isActive ? cursor : (whenInactive >= 0 ? whenInactive : Qt.ArrowCursor)
}
