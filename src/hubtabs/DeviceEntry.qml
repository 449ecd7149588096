pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtQuick.Layouts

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

    Column {
        id: column
        width: parent.width
        spacing: 8
        topPadding: 2
        bottomPadding: 2

        Loader {
            id: editorLoader
            width: parent.width
            visible: entry.renaming
        }

        RowLayout {
            objectName: "deviceRow"
            visible: !entry.renaming
            width: parent.width
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3

                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true

                    CorvelText {
                        objectName: "deviceName"
                        text: entry.name
                        weight: Font.Medium
                        size: 13
                        elide: Text.ElideRight
                        Layout.fillWidth: implicitWidth > parent.width - renameButton.implicitWidth - 8
                        Layout.maximumWidth: implicitWidth
                    }
                    DeviceTextButton {
                        id: renameButton
                        objectName: "renameDevice"
                        text: entry.tab.texts.rename
                        Accessible.name: entry.tab.texts.rename + " " + entry.name
                        onClicked: entry.tab.startRename(entry.deviceId)
                    }
                }
                CorvelText {
                    text: entry.summary
                    size: 12
                    color: CorvelPalette.inkSecondary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }

            RoomMenuButton {
                id: roomButton
                objectName: "roomMenuButton"
                visible: entry.tab.hasRooms
                enabled: !entry.tab.deviceEditBusy
                tab: entry.tab
                deviceId: entry.deviceId
                deviceName: entry.name
                roomId: entry.roomId
                roomName: entry.roomName
            }

            StatusBadge {
                text: entry.status
                tone: entry.needsReview ? StatusBadgeTone.Warning : StatusBadgeTone.Neutral
            }
        }

        DetailsDisclosure {
            id: details
            objectName: "recognitionDisclosure"
            visible: entry.hasDetails
            width: parent.width
            label: entry.tab.texts.howRecognised

            // Made only while the disclosure is on screen, so a long list scrolls past closed
            // entries cheaply (by its file, as the editor above).
            Loader {
                id: detailsLoader
                width: parent.width
            }
        }

        Rectangle {
            visible: !entry.isLast
            width: parent.width
            height: 1
            color: CorvelPalette.hairline
        }
    }
}
