import Corvel.Design
import Corvel.HubPage
import QtQuick

// The page's five tabs as segmented pills, one stop of the Tab chain: Tab reaches the selected
// tab, Left and Right select the tab beside it, and the focus stays on the tab bar (also after a
// click) until the user moves on; Shift+Tab from the tab comes back to the selected tab.
SegmentedPills {
    id: bar

    required property HubPageModel page

    objectName: "hubTabBar"
    style: SegmentedPillsStyle.Tabs
    options: page.tabOptions
    selection: page.tab
    takesFocusOnClick: true
    Accessible.name: page.texts.tabBar
    onActivated: value => bar.page.tab = value
}
