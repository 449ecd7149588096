pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubTabs
import QtQuick

// One device of the devices card: its row (name with "Rename", how the hub understood it, its
// room and its status), or the name editor in its place; then "How this device was recognised"
// for a device with a schema; a hairline below every entry but the last.
FocusScope {
    id: entry

    required property int index
    required property HubDevicesTabModel tab
    required property string deviceId
    required property string name
    required property string summary
    required property string status
    required property bool needsReview
    required property string roomId
    required property string roomName
    required property bool isLast
    required property bool hasDetails
    required property string schemaHash
    required property string uncoveredLine
    required property string unmappedLine
    required property bool canUseLibrary
    required property bool isZigbee
    required property bool canDownload
    required property string footnote

    readonly property bool renaming: tab.renamingDeviceId === deviceId

    // The control of this entry that the pointer at `p` (in the entry) points at, if it can be
    // clicked: "Rename", the room or the recognition header. The entry's controls take no hover
    // of their own: the list asks this, so a pointer resting on the scrolling list costs no walk
    // through every entry.
    function controlAt(p: point): Item {
        // Only the band the pointer is in is asked, as the list asks for every step it scrolls.
        if (p.y >= deviceRow.y && p.y < deviceRow.y + deviceRow.height) {
            if (entry.points(renameButton, p))
                return renameButton;
            if (entry.points(roomButton, p))
                return roomButton;
        } else if (p.y >= details.y && p.y < details.y + details.headerButton.height) {
            if (entry.points(details.headerButton, p))
                return details.headerButton;
        }
        return null;
    }
    function points(control: Item, p: point): bool {
        return control.visible && control.enabled && control.contains(entry.mapToItem(control, p));
    }

    implicitHeight: column.implicitHeight
    // Tab into an entry at the edge of the list scrolls it into view, so the next one is made.
    onActiveFocusChanged: {
        if (entry.activeFocus && entry.ListView.view)
            entry.ListView.view.positionViewAtIndex(entry.index, ListView.Contain);
    }

    // The editor is made only while it shows (by its file, with the tab handed in: Qt 6.4's
    // Loader cannot build a bound component).
    function showEditor() {
        if (entry.renaming)
            editorLoader.setSource(Qt.resolvedUrl("DeviceRenameEditor.qml"), { tab: entry.tab });
        else
            editorLoader.source = "";
    }
    onRenamingChanged: entry.showEditor()
    FocusReturn {
        opener: renameButton
        isOpen: entry.renaming
    }
    function showDetails() {
        if (details.disclosure.isMounted)
            detailsLoader.setSource(Qt.resolvedUrl("DeviceRecognitionDetails.qml"), { entry: entry });
        else
            detailsLoader.source = "";
    }
    Connections {
        target: details.disclosure
        function onStateChanged() {
            if ((detailsLoader.status !== Loader.Null) !== details.disclosure.isMounted)
                entry.showDetails();
        }
    }
    Component.onCompleted: {
        entry.showEditor();
        entry.showDetails();
    }

    // The list reuses entries for other devices: one starts as a fresh entry does, closed.
    ListView.onPooled: {
        if (roomButton.menu)
            roomButton.menu.close();
    }
    ListView.onReused: {
        if (details.disclosure.isOpen)
            details.disclosure.toggle();
    }

    // 2 pixels above and below; the editor or the device's row, the recognition disclosure and the
    // hairline 8 apart. Placed by hand rather than by a Column, which a reused entry would have
    // laid out again in a polish step of its own, after the list has placed it by its old height.
    Item {
        id: column
        width: parent.width
        implicitHeight: (hairline.visible ? hairline.y + hairline.height
                                          : details.visible ? details.y + details.height : column.topBottom) + 2
        // Where the editor or the device's row ends.
        readonly property real topBottom: 2 + (entry.renaming ? editorLoader.height : deviceRow.height)

        Loader {
            id: editorLoader
            y: 2
            width: parent.width
            visible: entry.renaming
        }

        // Placed by hand rather than by layouts: the list gives each entry a new device as it
        // scrolls, and anchored items follow new texts far more cheaply. The room and the badge
        // sit at the right, centred on the name and summary beside them.
        Item {
            id: deviceRow
            objectName: "deviceRow"
            y: 2
            visible: !entry.renaming
            width: parent.width
            height: Math.max(info.height, roomButton.visible ? roomButton.height : 0, badge.height)

            // The name line, and the summary 3 pixels below it.
            Item {
                id: info
                width: Math.max(0, (roomButton.visible ? roomButton.x : badge.x) - 12)
                height: summaryText.y + summaryText.height

                Item {
                    id: nameLine
                    width: parent.width
                    height: Math.max(nameText.implicitHeight, renameButton.implicitHeight)

                    CorvelText {
                        id: nameText
                        objectName: "deviceName"
                        y: Math.round((parent.height - height) / 2)
                        width: Math.min(implicitWidth, parent.width - renameButton.width - 8)
                        text: entry.name
                        weight: Font.Medium
                        size: 13
                        elide: Text.ElideRight
                    }
                    DeviceTextButton {
                        id: renameButton
                        objectName: "renameDevice"
                        // Whole pixels, as a layout would place it.
                        x: Math.ceil(nameText.width + 8)
                        width: Math.ceil(implicitWidth)
                        y: Math.round((parent.height - height) / 2)
                        text: entry.tab.texts.rename
                        Accessible.name: renameButton.text + " " + entry.name
                        onClicked: entry.tab.startRename(entry.deviceId)
                    }
                }
                CorvelText {
                    id: summaryText
                    y: nameLine.height + 3
                    width: parent.width
                    text: entry.summary
                    size: 12
                    color: CorvelPalette.inkSecondary
                    wrapMode: Text.Wrap
                }
            }

            RoomMenuButton {
                id: roomButton
                objectName: "roomMenuButton"
                x: badge.x - 12 - width
                width: Math.ceil(implicitWidth)
                y: Math.round((parent.height - height) / 2)
                visible: entry.tab.hasRooms
                enabled: !entry.tab.deviceEditBusy
                tab: entry.tab
                deviceId: entry.deviceId
                deviceName: entry.name
                roomId: entry.roomId
                roomName: entry.roomName
            }

            StatusBadge {
                id: badge
                x: parent.width - width
                width: Math.ceil(implicitWidth)
                y: Math.round((parent.height - height) / 2)
                text: entry.status
                tone: entry.needsReview ? StatusBadgeTone.Warning : StatusBadgeTone.Neutral
            }
        }

        DetailsDisclosure {
            id: details
            objectName: "recognitionDisclosure"
            y: column.topBottom + 8
            visible: entry.hasDetails
            width: parent.width
            label: entry.tab.texts.howRecognised
            accessibleName: details.label + ": " + entry.name
            takesHover: false

            // Made only while the disclosure is on screen, so a long list scrolls past closed
            // entries cheaply (by its file, as the editor above).
            Loader {
                id: detailsLoader
                width: parent.width
            }
        }

        Rectangle {
            id: hairline
            y: (details.visible ? details.y + details.height : column.topBottom) + 8
            visible: !entry.isLast
            width: parent.width
            height: 1
            color: CorvelPalette.hairline
        }
    }
}
