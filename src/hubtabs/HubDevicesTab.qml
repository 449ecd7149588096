pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubTabs
import Corvel.HubPage
import QtQuick

// The devices tab's content: the banners of the schema operations and of the last failed edit,
// the "Devices" card (a lazy list: only the rows near the view are made) and the "Device
// schemas" card with the hub's library. Made anew, and loaded, each time the tab is shown.
Column {
    id: tab

    required property HubPageModel page
    readonly property HubDevicesTabModel devicesModel: tabModel

    objectName: "hubDevicesTab"
    spacing: 20

    HubDevicesTabModel {
        id: tabModel
        page: tab.page
    }
    Component.onCompleted: tabModel.appear()

    DevicesBanner {
        objectName: "schemaProblemBanner"
        width: parent.width
        bringsIntoView: true
        text: tabModel.problem
        tone: CorvelPalette.critical
    }
    DevicesBanner {
        objectName: "schemaNoteBanner"
        width: parent.width
        bringsIntoView: true
        text: tabModel.note
        tone: CorvelPalette.positive
    }
    DevicesBanner {
        objectName: "deviceEditErrorBanner"
        width: parent.width
        text: tabModel.deviceEditError
        tone: CorvelPalette.critical
    }

    SectionCard {
        objectName: "devicesCard"
        width: parent.width
        title: tabModel.texts.devices

        CorvelText {
            visible: deviceList.count === 0
            width: parent.width
            text: tabModel.texts.noDevices
            size: 13
            color: CorvelPalette.inkTertiary
            wrapMode: Text.Wrap
        }

        ListView {
            id: deviceList
            objectName: "deviceList"
            visible: count > 0
            width: parent.width
            // Short lists show whole; a long one scrolls inside the card.
            height: Math.min(contentHeight, 640)
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            FollowsFocus.enabled: true
            model: tabModel.devices
            reuseItems: true
            delegate: DeviceEntry {
                width: deviceList.width
                tab: tabModel
            }

            // The control under the pointer ("Rename", a room, a recognition header), found here
            // for the whole list: the entries take no hover themselves, since a pointer resting
            // on the list as it scrolls would have every entry's controls walked for each frame.
            readonly property Item pointed: {
                if (!pointer.hovered)
                    return null;
                const p = pointer.point.position;
                const entry = deviceList.itemAt(p.x + deviceList.contentX, p.y + deviceList.contentY) as DeviceEntry;
                return entry ? entry.controlAt(deviceList.mapToItem(entry, p)) : null;
            }
            // The room under the pointer lights up. Handed over here rather than bound in every
            // entry, so that a new control under the pointer costs no evaluation per entry.
            property RoomMenuButton litRoom: null
            onPointedChanged: {
                if (litRoom)
                    litRoom.pointerOver = false;
                litRoom = pointed as RoomMenuButton;
                if (litRoom)
                    litRoom.pointerOver = true;
            }
            HoverHandler {
                id: pointer
                objectName: "devicePointer"
                cursorShape: deviceList.pointed ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }
    }

    SectionCard {
        objectName: "schemasCard"
        width: parent.width
        title: tabModel.texts.schemas

        CorvelText {
            width: parent.width
            text: tabModel.texts.libraryIntro
            size: 12
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }
        CorvelText {
            objectName: "libraryEmpty"
            visible: schemaRepeater.count === 0
            width: parent.width
            text: tabModel.libraryUnavailable ? tabModel.texts.libraryUnavailable : tabModel.texts.libraryEmpty
            size: 13
            color: CorvelPalette.inkTertiary
            wrapMode: Text.Wrap
        }
        Repeater {
            id: schemaRepeater
            model: tabModel.schemas
            delegate: SchemaEntry {
                width: parent.width
                tab: tabModel
            }
        }
    }
}
