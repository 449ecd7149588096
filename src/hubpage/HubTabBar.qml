import Corvel.Design
import Corvel.HubPage
import QtQuick

// The page's five tabs as segmented pills. By keyboard: Tab reaches the segments, Left and Right
// move the focus between them, Space or Return selects the one with the focus (`chosen` then
// tells the page to move the focus into the tab).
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

    arrowsChoose: false
}
