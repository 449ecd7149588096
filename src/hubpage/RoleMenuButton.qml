pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubPage
import QtQuick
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

    // On the popover surface, like the window's menus; the checked role carries a check mark.
    T.Menu {
        id: menu
        objectName: "roleMenuPopup"
        title: control.accessibleName
        // Under the label, its trailing edge at the label's, and inside the window.
        x: control.width - menu.width
        y: control.height + 4
        margins: 8
        padding: 5
        implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
        implicitHeight: contentHeight + topPadding + bottomPadding

        contentItem: ListView {
            implicitHeight: contentHeight
            implicitWidth: 180
            model: menu.contentModel
            interactive: false
            clip: true
            currentIndex: menu.currentIndex
        }

        background: Rectangle {
            implicitWidth: 180
            radius: 10
            color: CorvelPalette.popover
            border.color: CorvelPalette.hairline
        }

        Instantiator {
            model: control.roles
            delegate: T.MenuItem {
                id: item
                required property hubRoleOption modelData
                objectName: "roleItem-" + modelData.value
                text: modelData.label
                checkable: true
                checked: modelData.value === control.checkedID
                implicitWidth: 170
                implicitHeight: 26
                leftPadding: 8
                rightPadding: 10
                hoverEnabled: true
                Accessible.name: text
                onTriggered: control.picked(modelData.value)

                contentItem: Row {
                    spacing: 6
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        symbol: "checkmark"
                        size: 12
                        color: CorvelPalette.ink
                        opacity: item.checked ? 1 : 0
                    }
                    CorvelText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: item.text
                        size: 13
                        Accessible.ignored: true
                    }
                }

                background: MenuHighlight {
                    highlighted: item.highlighted
                    hovered: item.hovered
                    pressed: item.down
                    enabled: item.enabled
                }
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object as T.MenuItem)
            onObjectRemoved: (index, object) => menu.removeItem(object as T.MenuItem)
        }
    }
}
