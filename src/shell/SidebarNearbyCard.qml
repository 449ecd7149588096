import Corvel.Shell
import QtQuick

// The card that tells of hubs nearby waiting to be claimed; choosing it opens the set-up page.
SidebarCard {
    required property CorvelSidebar sidebar

    objectName: "nearbyCard"
    symbol: "wifi"
    title: sidebar.model.nearbyTitle
    detail: ShellTexts.readyToClaim
    tooltip: ShellTexts.nearbyTooltip
    onClicked: sidebar.choose(DestinationKind.SetupHub, false)
}
