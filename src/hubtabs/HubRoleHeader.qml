pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtQuick.Templates as T

// A role's header in the grid: its name over its member count, 88 points wide. An editable role's
// header is a menu button ("Rename…", "Remove role") with a hover fill and the pointing hand; the
// other headers keep an invisible chevron slot (while any role is editable) so all line up.
Item {
    id: header

    objectName: "roleColumnHeader-" + header.role.id

    required property var role          // a column of HubRolesCardModel.columns
    required property HubRolesCardModel card

    readonly property bool editable: header.role.editable
    readonly property alias menu: menu

    width: 88
    height: face.implicitHeight

    // The hover fill of an editable header.
    Rectangle {
        anchors.centerIn: face
        width: face.width
        height: face.height
        radius: 6
        visible: header.editable
        color: header.card.hoveredRole === header.role.id ? CorvelPalette.control : "transparent"
    }

    // A role the home keeps: its header is text.
    HubRoleHeaderFace {
        objectName: "roleHeaderText-" + header.role.id
        anchors.horizontalCenter: parent.horizontalCenter
        topPadding: 3
        bottomPadding: 3
        visible: !header.editable
        role: header.role
        card: header.card
        Accessible.role: Accessible.StaticText
        Accessible.name: header.role.name + ", " + header.role.countLabel
    }

    // A role the home added: its header opens "Rename…" and "Remove role".
    T.AbstractButton {
        id: face
        objectName: "roleHeader-" + header.role.id
        anchors.horizontalCenter: parent.horizontalCenter
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        width: 88
        leftPadding: 5
        rightPadding: 5
        topPadding: 3
        bottomPadding: 3
        visible: header.editable
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: header.role.name + ", " + header.role.countLabel
        onHoveredChanged: face.hovered ? header.card.enterHeader(header.role.id) : header.card.leaveHeader(header.role.id)
        onClicked: menu.open()
        Keys.onReturnPressed: menu.open()
        Keys.onEnterPressed: menu.open()

        contentItem: HubRoleHeaderFace {
            role: header.role
            card: header.card
        }

        FocusRing {
            cornerRadius: 6
            shown: face.visualFocus
        }

        HoverCursor { }
    }

    T.Menu {
        id: menu
        objectName: "roleHeaderMenu-" + header.role.id
        title: header.role.name
        x: face.x
        y: face.y + face.height + 4
        margins: 8
        padding: 5
        implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
        implicitHeight: contentHeight + topPadding + bottomPadding

        contentItem: ListView {
            implicitHeight: contentHeight
            implicitWidth: 160
            model: menu.contentModel
            interactive: false
            clip: true
            currentIndex: menu.currentIndex
        }

        background: Rectangle {
            implicitWidth: 160
            radius: 10
            color: CorvelPalette.popover
            border.color: CorvelPalette.hairline
        }

        HubRoleMenuItem {
            objectName: "renameRole"
            text: header.card.texts.rename
            onTriggered: header.card.startRenaming(header.role.id)
        }
        HubRoleMenuItem {
            objectName: "removeRole"
            text: header.card.texts.removeRole
            destructive: true
            onTriggered: header.card.askRemoval(header.role.id)
        }
    }
}
