pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.Shell
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// A claimed hub in the sidebar: avatar, name and status dot; dragged onto another row to
// reorder, or moved with the context menu's "Move Up" and "Move Down". The menu opens with a
// right click, or from the keyboard with Shift+F10 or the Menu key while the row has the focus.
SidebarRowButton {
    id: row

    required property SidebarModel sidebarModel
    required property string hubID
    required property string name
    required property string statusText
    required property bool live
    required property int tone
    required property bool selected
    required property bool dropTarget
    required property bool canMoveUp
    required property bool canMoveDown
    required property string tooltip
    required property string accessibleName
    // The context menu, the tooltip and the drag preview, made at their first use, not with every
    // row (with createObject: Qt 6.4's Loader cannot build a bound component). The menu's and the
    // tooltip's files, and the controls they are made of, load only then.
    property T.Menu contextMenu: null
    property T.ToolTip hubToolTip: null
    property Item dragPreview: null

    // `byKeyboard`: chosen with Space or Return while the row had the focus.
    signal chosen(bool byKeyboard)
    // The context menu closed: the sidebar takes the keyboard focus back.
    signal menuClosed

    function openMenu(fromKeyboard: bool) {
        if (!row.contextMenu) {
            row.contextMenu = Qt.createComponent("HubRowMenu.qml").createObject(row, { row: row }) as T.Menu;
            row.contextMenu.closed.connect(row.menuClosed);
        }
        if (fromKeyboard) {
            row.contextMenu.popup(row, 40, row.height);
            row.contextMenu.currentIndex = 0;
        } else {
            row.contextMenu.popup();
        }
    }

    objectName: "hubRow:" + hubID
    isSelected: selected
    isDropTarget: dropTarget
    quiet: false
    Accessible.name: accessibleName
    onHoveredChanged: {
        if (hovered && !hubToolTip) {
            hubToolTip = Qt.createComponent("HubToolTip.qml").createObject(row, {
                text: Qt.binding(() => row.tooltip),
                visible: Qt.binding(() => row.hovered && !dragHandler.active)
            }) as T.ToolTip;
        }
    }
    onClicked: {
        const byKeyboard = row.activeFocus;
        sidebarModel.select(DestinationKind.Hub, hubID);
        row.chosen(byKeyboard);
    }
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            row.openMenu(true);
            event.accepted = true;
        }
    }

    contentItem: RowLayout {
        spacing: 10
        HubAvatar {
            name: row.name
            isLive: row.live
            size: 20
        }
        CorvelText {
            text: row.name
            weight: Font.Medium
            size: 13
            color: row.inkColor
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
            Layout.minimumWidth: 0
        }
        StatusDot {
            tone: row.tone
            Layout.leftMargin: 6
            Behavior on color {
                enabled: !Motion.reduceMotion
                MotionColorAnimation { token: Motion.standard }
            }
        }
    }

    // The drag carries {"hubID": …} under the app's own content type, so rows take nothing else.
    // (Rows are released after their model when the window closes.)
    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.MoveAction
    Drag.mimeData: ({ "com.morvath.vantory-corvel.hub-row": row.sidebarModel ? row.sidebarModel.dragPayload(row.hubID) : "" })
    Drag.active: dragHandler.active
    Drag.hotSpot.x: 16
    Drag.hotSpot.y: 15

    DragHandler {
        id: dragHandler
        target: null
        onActiveChanged: {
            if (!active)
                return;
            if (!row.dragPreview)
                row.dragPreview = previewComponent.createObject(row) as Item;
            row.dragPreview.grabToImage(result => row.Drag.imageSource = result.url);
        }
    }

    DropArea {
        anchors.fill: parent
        keys: ["com.morvath.vantory-corvel.hub-row"]
        onEntered: row.sidebarModel.setDropTarget(row.hubID, true)
        onExited: row.sidebarModel.setDropTarget(row.hubID, false)
        onDropped: drop => {
            const taken = row.sidebarModel.dropHub(drop.getDataAsString("com.morvath.vantory-corvel.hub-row"), row.hubID);
            if (taken)
                drop.acceptProposedAction();
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: row.openMenu(false)
    }

    // What the pointer carries: always the live avatar, on a raised card without a shadow.
    Component {
        id: previewComponent
        Rectangle {
            visible: false
            width: previewRow.implicitWidth + 24
            height: previewRow.implicitHeight + 16
            radius: 10
            color: CorvelPalette.raised
            Row {
                id: previewRow
                anchors.centerIn: parent
                spacing: 10
                HubAvatar {
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.name
                    isLive: true
                    size: 20
                }
                CorvelText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.name
                    weight: Font.Medium
                    size: 13
                }
            }
        }
    }
}
