pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T

// A device's room: its name with a chevron, opening the room menu: one section per zone (its
// heading, then its rooms), the rooms without a zone last, a divider and "No room". The device's
// room carries a check mark; choosing another moves the device there. The menu is made when it
// opens, so a long list of devices holds no menus. It takes no hover: the devices list finds the
// control under the pointer, sets the cursor and hands the button `pointerOver`.
T.AbstractButton {
    id: control

    required property HubDevicesTabModel tab
    required property string deviceId
    required property string deviceName
    required property string roomId
    required property string roomName
    // The pointer rests on the button (set by the list).
    property bool pointerOver: false

    implicitWidth: implicitContentWidth + 12
    implicitHeight: Math.max(24, implicitContentHeight)
    leftPadding: 6
    rightPadding: 6
    focusPolicy: Qt.StrongFocus
    hoverEnabled: false
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: control.deviceName + ": " + control.roomName
    Accessible.description: control.tab.texts.roomHelp

    Basic.ToolTip.visible: control.pointerOver
    Basic.ToolTip.delay: 600
    Basic.ToolTip.text: control.tab.texts.roomHelp

    // The open menu, while one is open.
    property T.Menu menu: null

    function openMenu() {
        control.menu = menuComponent.createObject(control) as T.Menu;
        if (control.menu)
            control.menu.popup(control, 0, control.height);
    }
    onClicked: control.openMenu()
    Keys.onReturnPressed: control.openMenu()
    Keys.onEnterPressed: control.openMenu()

    contentItem: RoomMenuFace {
        text: control.roomName
        opacity: control.enabled ? 1 : 0.4
    }

    background: Rectangle {
        radius: 6
        color: control.pointerOver && control.enabled ? CorvelPalette.selection : "transparent"
    }

    FocusRing {
        cornerRadius: 6
        shown: control.visualFocus
    }

    Component {
        id: menuComponent

        RoomMenu {
            title: control.deviceName
            tab: control.tab
            deviceId: control.deviceId
            roomId: control.roomId
            onClosed: {
                control.menu = null;
                destroy();
            }
        }
    }
}
