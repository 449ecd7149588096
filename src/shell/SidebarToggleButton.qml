import Corvel.Design
import Corvel.Shell
import QtQuick
import QtQuick.Controls.Basic

// Shows and hides the sidebar; the View menu's item and Ctrl+Alt+S do the same.
IconButtonStyle {
    objectName: "corvel.sidebarToggle"
    symbol: "sidebar.left"
    diameter: 28
    isOn: false
    dimsWhenDisabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: CorvelShellModel.sidebarActionTitle
    ToolTip.visible: hovered
    ToolTip.text: CorvelShellModel.sidebarToggleTooltip
    ToolTip.delay: 600
    onClicked: CorvelShellModel.toggleSidebar()
}
