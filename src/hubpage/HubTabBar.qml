import Corvel.Design
import Corvel.HubPage
import QtQuick

// The page's five tabs as segmented pills. By keyboard: Tab reaches the segments, Left and Right
// select the tab beside the focused one (the focus stays on the tab bar), Space or Return
// selects the one with the focus and `chosen` tells the page to move the focus into the tab (a
// click does the same).
SegmentedPills {
    id: bar

    required property HubPageModel page

    signal chosen()

    objectName: "hubTabBar"
    style: SegmentedPillsStyle.Tabs
    options: page.tabOptions
    selection: page.tab
    Accessible.name: page.texts.tabBar
    onActivated: value => bar.page.tab = value
    onConfirmed: bar.chosen()
}
