import QtQuick

// Sets the mouse cursor over its parent: `cursor` while `isActive`, otherwise `whenInactive`;
// with `whenInactive` left at -1 an inactive parent leaves the cursor alone. Leaving the parent
// restores the arrow. (A disabled parent gets no hover at all, so it shows the arrow.)
HoverHandler {
    property int cursor: Qt.PointingHandCursor
    property bool isActive: true
    property int whenInactive: -1

    enabled: isActive || whenInactive >= 0
    cursorShape: isActive ? cursor : Math.max(0, whenInactive)
}
