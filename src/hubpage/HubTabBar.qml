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

    Keys.onLeftPressed: bar.moveFocus(false)
    Keys.onRightPressed: bar.moveFocus(true)
    Keys.onReturnPressed: bar.chooseFocused()
    Keys.onEnterPressed: bar.chooseFocused()
}
