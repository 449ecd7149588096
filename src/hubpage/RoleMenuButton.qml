pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubPage
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T

// A borderless menu button sized to its label: the label (medium, `labelSize`, secondary ink)
// opens a menu of `roles` (value: the role's id, label: its name), one item each; the role whose id
// is `checkedID` carries the check mark. Picking an item emits `picked` with the role's id.
T.AbstractButton {
    id: control

    property list<hubRoleOption> roles
    property string checkedID
    property real labelSize: 11
    property string accessibleName

    signal picked(string roleID)

    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight
    padding: 0
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: control.accessibleName

    onClicked: menu.open()
    Keys.onReturnPressed: menu.open()
    Keys.onEnterPressed: menu.open()

    contentItem: Row {
        spacing: 3
        CorvelText {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            weight: Font.Medium
            size: control.labelSize
            color: CorvelPalette.inkSecondary
            Accessible.ignored: true
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.down"
            size: control.labelSize - 2
            color: CorvelPalette.inkSecondary
        }
    }

    FocusRing {
        cornerRadius: 3
        shown: control.visualFocus
    }

    HoverCursor { }

    Menu {
        id: menu
        objectName: "roleMenuPopup"
        y: control.height

        Instantiator {
            model: control.roles
            delegate: MenuItem {
                required property hubRoleOption modelData
                objectName: "roleItem-" + modelData.value
                text: modelData.label
                checkable: true
                checked: modelData.value === control.checkedID
                Accessible.name: modelData.label
                onTriggered: control.picked(modelData.value)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object as MenuItem)
            onObjectRemoved: (index, object) => menu.removeItem(object as MenuItem)
        }
    }
}
