import Corvel.Design
import Corvel.HubPage
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// The top of the hub page: avatar, name (with its editor), where the hub is and under which
// name this computer joined, the reachability badge and "Check again"; under it the rename
// error and the tab bar (none while another hub answers at the address).
Column {
    id: header

    required property HubPageModel page
    readonly property alias tabBar: tabs

    spacing: 0

    RowLayout {
        objectName: "headerRow"
        width: parent.width
        spacing: 12

        HubAvatar {
            name: header.page.displayName
            isLive: header.page.live
            size: 40
        }

        Column {
            objectName: "titleColumn"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 2

            // The name, or its editor in the same place: the slot is as tall as the editor's
            // field either way, so opening the editor moves nothing below it. The two cross-fade
            // with the standard motion (at once while reduce motion is on).
            Item {
                objectName: "nameSlot"
                width: parent.width
                height: Math.max(nameRow.implicitHeight, CorvelFieldSize.large.height)

                RowLayout {
                    id: nameRow
                    objectName: "nameRow"
                    opacity: header.page.nameEditor.isRenaming ? 0 : 1
                    visible: opacity > 0
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    Behavior on opacity {
                        MotionNumberAnimation {
                            token: Motion.standard
                        }
                    }

                    CorvelText {
                        objectName: "hubName"
                        Layout.fillWidth: true
                        Layout.maximumWidth: Math.ceil(implicitWidth)
                        text: header.page.displayName
                        weight: Font.DemiBold
                        size: 22
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }

                    IconButtonStyle {
                        id: renameHub
                        objectName: "renameHub"
                        visible: header.page.canRename
                        diameter: 28
                        isOn: false
                        dimsWhenDisabled: true
                        symbol: "pencil"
                        text: header.page.texts.renameHub
                        T.ToolTip.visible: hovered
                        T.ToolTip.delay: 600
                        T.ToolTip.text: header.page.texts.renameHub
                        onClicked: header.page.nameEditor.begin()
                        Keys.onReturnPressed: header.page.nameEditor.begin()
                        Keys.onEnterPressed: header.page.nameEditor.begin()
                    }

                    Item {
                        Layout.fillWidth: true
                    }
                }

                FocusReturn {
                    opener: renameHub
                    isOpen: header.page.nameEditor.isRenaming
                }

                // Built when the editor opens (by its file, with the page handed in: Qt 6.4's
                // Loader cannot build a bound component).
                Loader {
                    id: editorLoader
                    objectName: "renameEditor"
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    opacity: header.page.nameEditor.isRenaming ? 1 : 0

                    Behavior on opacity {
                        MotionNumberAnimation {
                            token: Motion.standard
                        }
                    }
                    Connections {
                        target: header.page.nameEditor
                        function onChanged() {
                            if (header.page.nameEditor.isRenaming && editorLoader.status === Loader.Null)
                                editorLoader.setSource(Qt.resolvedUrl("HubRenameEditor.qml"), { page: header.page });
                            else if (!header.page.nameEditor.isRenaming)
                                editorLoader.source = "";
                        }
                    }
                }
            }

            CorvelText {
                objectName: "joinedAs"
                width: parent.width
                text: header.page.joinedAsLine
                size: 12.5
                color: CorvelPalette.inkTertiary
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }

        StatusBadge {
            objectName: "replacedBadge"
            visible: header.page.replaced
            text: header.page.texts.replaced
            tone: StatusBadgeTone.Warning
        }

        HubStatusBadge {
            objectName: "reachability"
            visible: !header.page.replaced
            connection: header.page.connection
        }

        CheckAgainButton {
            id: checkAgain
            objectName: "checkAgain"
            isChecking: header.page.busy
            text: tooltip
            T.ToolTip.visible: hovered
            T.ToolTip.delay: 600
            T.ToolTip.text: tooltip
            // The Software card has a "Check again" too.
            Accessible.description: qsTr("Checks whether the hub answers")
            onClicked: header.page.checkAgain()
            Keys.onReturnPressed: if (enabled) header.page.checkAgain()
            Keys.onEnterPressed: if (enabled) header.page.checkAgain()
        }
    }

    CorvelText {
        objectName: "renameError"
        visible: header.page.nameEditor.error.length > 0
        width: parent.width
        topPadding: 6
        text: header.page.nameEditor.error
        size: 12
        color: CorvelPalette.critical
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    Item {
        visible: !header.page.replaced
        width: parent.width
        height: tabs.implicitHeight + 20

        HubTabBar {
            id: tabs
            y: 20
            page: header.page
        }
    }
}
