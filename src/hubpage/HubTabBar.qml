import Corvel.Design
import Corvel.HubPage
import QtQuick

// The page's five tabs as segmented pills. By keyboard: Tab reaches the segments, Left and Right
// move between them, Space or Return selects the one with the focus (`chosen` then tells the
// page to move the focus into the tab).
SegmentedPills {
    id: bar

    required property HubPageModel page

    signal chosen()

    objectName: "hubTabBar"
    style: SegmentedPillsStyle.Tabs
    options: page.tabOptions
    selection: page.tab
    Accessible.name: page.texts.tabBar
    onActivated: value => {
        bar.page.tab = value;
        bar.chosen();
    }

    function focusedSegment() {
        const item = bar.Window.activeFocusItem;
        return item && String(item.objectName).startsWith("segment_") ? item : null;
    }
    function moveFocus(forward) {
        const from = focusedSegment();
        if (!from)
            return;
        const next = from.nextItemInFocusChain(forward);
        if (next && String(next.objectName).startsWith("segment_"))
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
    }
    function chooseFocused() {
        const segment = focusedSegment();
        if (segment)
            segment.clicked();
    }

    // The segments draw no focus of their own: a ring around the one the keyboard is on.
    readonly property Item keyboardSegment: {
        const item = bar.Window.activeFocusItem;
        return item && String(item.objectName).startsWith("segment_") && (item as SegmentFace).visualFocus ? item : null;
    }
    Rectangle {
        objectName: "segmentFocusRing"
        visible: bar.keyboardSegment !== null
        x: bar.keyboardSegment ? bar.keyboardSegment.mapToItem(bar, 0, 0).x - 3 : 0
        y: bar.keyboardSegment ? bar.keyboardSegment.mapToItem(bar, 0, 0).y - 3 : 0
        width: bar.keyboardSegment ? bar.keyboardSegment.width + 6 : 0
        height: bar.keyboardSegment ? bar.keyboardSegment.height + 6 : 0
        radius: height / 2
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(CorvelPalette.accent.r, CorvelPalette.accent.g, CorvelPalette.accent.b, 0.7)
    }

    Keys.onLeftPressed: bar.moveFocus(false)
    Keys.onRightPressed: bar.moveFocus(true)
    Keys.onReturnPressed: bar.chooseFocused()
    Keys.onEnterPressed: bar.chooseFocused()
}
