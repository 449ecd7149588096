pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubTabs
import Corvel.HubPage
import QtQuick
import QtQuick.Controls

// The "Roles & permissions" card: one column per role, one row per permission under its group.
// A manager switches a cell with one click, names and renames the roles the home added (their
// headers carry a menu) and removes them after a question. The grid scrolls sideways when the
// measured width is too small for its columns. HubRolesCardModel owns every state and word.
CardSurface {
    id: card

    required property HubPageModel page
    readonly property HubRolesCardModel model: section.card
    // The permission column: fixed while the grid scrolls, else whatever the role columns leave.
    readonly property real labelWidth: card.model.needsScroll ? 300
        : Math.max(120, gridArea.width - card.model.columns.length * 88)
    readonly property real labelGap: card.model.needsScroll ? 12 : 0

    objectName: "rolesCard"
    fill: CorvelPalette.card
    cornerRadius: 12
    bordered: false
    elevated: false
    implicitHeight: body.implicitHeight + 32

    HubRolesSection {
        id: section
        page: card.page
    }

    Column {
        id: body
        x: 16
        y: 16
        width: card.width - 32
        spacing: 12

        CorvelText {
            objectName: "rolesTitle"
            width: parent.width
            text: card.model.texts.title
            isHeading: true
            weight: Font.Medium
            size: 12
            color: CorvelPalette.inkSecondary
        }

        CorvelText {
            objectName: "rolesError"
            width: parent.width
            visible: text.length > 0
            text: card.model.errorMessage
            size: 12
            color: CorvelPalette.critical
            wrapMode: Text.Wrap
        }

        CorvelText {
            objectName: "rolesNoCatalog"
            width: parent.width
            visible: !card.model.hasCatalog
            text: card.model.texts.noCatalog
            size: 13
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }

        // The grid area; its measured width decides whether the grid scrolls sideways.
        Item {
            id: gridArea
            objectName: "rolesGridArea"
            width: parent.width
            visible: card.model.hasCatalog
            height: grid.height + (scroller.ScrollBar.horizontal.visible ? 12 : 0)
            onWidthChanged: card.model.availableWidth = width
            Component.onCompleted: card.model.availableWidth = width

            Flickable {
                id: scroller
                objectName: "rolesScroller"
                anchors.fill: parent
                contentWidth: grid.width
                contentHeight: grid.height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                interactive: card.model.needsScroll
                clip: true
                FollowsFocus.enabled: true
                ScrollBar.horizontal: ScrollBar {
                    objectName: "rolesScrollBar"
                    policy: card.model.needsScroll ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    visible: card.model.needsScroll
                }

                HubRolesGrid {
                    id: grid
                    model: card.model
                    labelWidth: card.labelWidth
                    labelGap: card.labelGap
                }
            }
        }

        Rectangle {
            width: parent.width
            height: 1
            color: CorvelPalette.hairline
        }

        Column {
            objectName: "rolesFooter"
            width: parent.width
            spacing: 8

            // The naming slot: "New Role…" or the naming row.
            Item {
                objectName: "rolesNamingSlot"
                visible: card.model.canManage
                width: parent.width
                height: Math.max(32, card.model.isNaming ? namingRow.implicitHeight : newRole.implicitHeight)

                QuietButtonStyle {
                    id: newRole
                    objectName: "newRoleButton"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !card.model.isNaming
                    opacity: visible ? 1 : 0
                    text: card.model.texts.newRole
                    onClicked: card.model.startNaming()
                    Keys.onReturnPressed: card.model.startNaming()
                    Keys.onEnterPressed: card.model.startNaming()
                    Behavior on opacity { MotionNumberAnimation { token: Motion.control } }
                }

                FocusReturn {
                    opener: newRole
                    isOpen: card.model.isNaming
                }

                HubRoleNamingRow {
                    id: namingRow
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    model: card.model
                    visible: card.model.isNaming
                    opacity: visible ? 1 : 0
                    Behavior on opacity { MotionNumberAnimation { token: Motion.control } }
                }
            }

            CorvelText {
                objectName: "rolesHint"
                width: parent.width
                text: card.model.canManage ? card.model.texts.managerHint : card.model.texts.viewerHint
                size: 11
                color: CorvelPalette.inkTertiary
                wrapMode: Text.Wrap
            }
        }
    }

    ConfirmationDialog {
        objectName: "roleRemovalDialog"
        shown: card.model.removal.shown
        title: card.model.removal.title
        message: card.model.removal.message
        confirmLabel: card.model.removal.confirmLabel
        cancelLabel: card.model.removal.cancelLabel
        destructive: card.model.removal.destructive
        onConfirmed: card.model.confirmRemoval()
        onDismissed: card.model.dismissRemoval()
    }
}
