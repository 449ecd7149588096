pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// The room menu of one device (see RoomMenuButton): zone headings with their rooms, a divider
// and "No room"; the device's room is checked.
T.Menu {
    id: menu

    required property HubDevicesTabModel tab
    required property string deviceId
    required property string roomId

    objectName: "roomMenu"
    padding: 5
    implicitWidth: Math.max(220, contentWidth + leftPadding + rightPadding)
    implicitHeight: contentHeight + topPadding + bottomPadding

    contentItem: ListView {
        implicitHeight: contentHeight
        implicitWidth: 220
        model: menu.contentModel
        interactive: false
        clip: true
        currentIndex: menu.currentIndex
    }

    background: CardSurface {
        implicitWidth: 220
        fill: CorvelPalette.card
        cornerRadius: 10
        bordered: true
        elevated: true
    }

    Component.onCompleted: {
        const items = menu.tab.roomMenu;
        for (let i = 0; i < items.length; ++i) {
            const entry = items[i];
            menu.addItem(entry.heading
                ? headingComponent.createObject(menu.contentItem, { text: entry.title }) as T.MenuItem
                : roomComponent.createObject(menu.contentItem, { text: entry.title, roomId: entry.roomId }) as T.MenuItem);
        }
        menu.addItem(separatorComponent.createObject(menu.contentItem) as T.MenuSeparator);
        menu.addItem(roomComponent.createObject(menu.contentItem, { text: menu.tab.texts.noRoom, roomId: "", clearsRoom: true }) as T.MenuItem);
    }

    Component {
        id: headingComponent

        T.MenuItem {
            id: heading
            enabled: false
            implicitWidth: 220
            implicitHeight: 24
            leftPadding: 10
            Accessible.role: Accessible.Heading
            Accessible.name: text
            contentItem: CorvelText {
                text: heading.text
                size: 11
                weight: Font.DemiBold
                color: CorvelPalette.inkSecondary
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
        }
    }

    Component {
        id: roomComponent

        T.MenuItem {
            id: item

            property string roomId
            property bool clearsRoom: false
            readonly property bool isCurrent: item.clearsRoom ? menu.roomId.length === 0 : item.roomId === menu.roomId

            implicitWidth: Math.max(220, implicitContentWidth + leftPadding + rightPadding)
            implicitHeight: 26
            leftPadding: 10
            rightPadding: 10
            hoverEnabled: true
            checkable: true
            checked: item.isCurrent
            Accessible.role: Accessible.CheckBox
            Accessible.name: text
            Accessible.checked: item.isCurrent

            function choose() {
                menu.tab.move(menu.deviceId, item.clearsRoom ? null : item.roomId);
                menu.dismiss();
            }
            onTriggered: item.choose()
            Keys.onReturnPressed: item.choose()
            Keys.onEnterPressed: item.choose()

            contentItem: RowLayout {
                spacing: 8
                Icon {
                    symbol: "checkmark"
                    size: 12
                    color: CorvelPalette.ink
                    opacity: item.isCurrent ? 1 : 0
                }
                CorvelText {
                    text: item.text
                    size: 13
                    maximumLineCount: 1
                    Layout.fillWidth: true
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
    }

    Component {
        id: separatorComponent

        T.MenuSeparator {
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            leftPadding: 10
            rightPadding: 10
            topPadding: 4
            bottomPadding: 4
            contentItem: Rectangle {
                implicitWidth: 200
                implicitHeight: 1
                color: CorvelPalette.hairline
            }
        }
    }
}
