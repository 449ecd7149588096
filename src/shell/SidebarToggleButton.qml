import Corvel.Design
import Corvel.Shell
import QtQuick
import QtQuick.Templates as T

// Shows and hides the sidebar; the View menu's item and Ctrl+Alt+S do the same.
IconButtonStyle {
    objectName: "corvel.sidebarToggle"
    symbol: "sidebar.left"
    diameter: 28
    isOn: false
    dimsWhenDisabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: CorvelShellModel.sidebarActionTitle
    T.ToolTip.visible: hovered
    T.ToolTip.text: CorvelShellModel.sidebarToggleTooltip
    T.ToolTip.delay: 600
    onClicked: CorvelShellModel.toggleSidebar()
}
