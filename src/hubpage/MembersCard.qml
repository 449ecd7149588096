pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubPage
import QtQuick
import QtQuick.Layouts

// The Members card's content: one line per member (its row, or this computer's name editor), the
// invite row or the invite code for a member who may invite, the sign-in code on show, the error
// lines, and the confirmations of a removal and of an owner change. As it shows it has the page
// read the permission catalog the tab's other cards use.
Column {
    id: card

    required property HubPageModel page
    // The page keeps the card's state (codes, picks, pending changes) across tab changes.
    readonly property HubMembersModel members: card.page.membersCard

    objectName: "membersCard"
    spacing: 10
    Accessible.role: Accessible.List
    Accessible.name: card.members.texts.members

    Component.onCompleted: card.members.appear()

    // Blocks that come and go (the codes, the error lines, a row's editor) fade in and the rest
    // slide, with the standard motion (at once when the system asks for reduced motion).
    add: Transition {
        MotionNumberAnimation {
            property: "opacity"
            from: 0
            to: 1
        }
    }
    move: Transition {
        MotionNumberAnimation {
            property: "y"
        }
    }

    Repeater {
        model: card.members.rows
        // The row, or in its place this computer's name editor while it is open.
        delegate: Column {
            id: entry

            required property string memberId
            required property string name
            required property string roleText
            required property string roleId
            required property bool isOwner
            required property bool isSelf
            required property bool showsSignIn
            required property string signInLabel
            required property bool showsRemove
            required property bool roleMenu
            required property string roleMenuName
            required property bool renaming

            width: card.width

            MemberRow {
                id: memberRow
                width: entry.width
                visible: !entry.renaming
                members: card.members
                memberId: entry.memberId
                name: entry.name
                roleText: entry.roleText
                roleId: entry.roleId
                isOwner: entry.isOwner
                isSelf: entry.isSelf
                showsSignIn: entry.showsSignIn
                signInLabel: entry.signInLabel
                showsRemove: entry.showsRemove
                roleMenu: entry.roleMenu
                roleMenuName: entry.roleMenuName
            }

            MemberNameEditor {
                width: entry.width
                visible: entry.renaming
                members: card.members
            }

            FocusReturn {
                opener: memberRow.renameButton
                isOpen: entry.renaming
            }
        }
    }

    // Who may invite: the invite code on show, else the button and the role to invite as.
    Rectangle {
        width: card.width
        height: 1
        visible: card.members.offersInvite
        color: CorvelPalette.hairline
    }

    CodeLine {
        objectName: "inviteCodeLine"
        width: card.width
        visible: card.members.offersInvite && card.members.hasInvite
        label: card.members.texts.inviteCode
        code: card.members.inviteCode
        note: card.members.inviteValidity
    }

    RowLayout {
        objectName: "inviteRow"
        width: card.width
        visible: card.members.offersInvite && !card.members.hasInvite
        spacing: 10

        QuietButtonStyle {
            objectName: "inviteButton"
            text: card.members.texts.invite
            onClicked: card.members.createInvite()
            Keys.onReturnPressed: card.members.createInvite()
            Keys.onEnterPressed: card.members.createInvite()
        }

        SegmentedPills {
            objectName: "inviteRolePills"
            visible: card.members.inviteRoleControl === 1
            style: SegmentedPillsStyle.Track
            options: card.members.roleOptions
            selection: card.members.inviteRoleSelection
            Accessible.name: card.members.texts.inviteRole
            onActivated: value => card.members.inviteRoleSelection = value
        }

        RoleMenuButton {
            objectName: "inviteRoleMenu"
            visible: card.members.inviteRoleControl === 2
            text: card.members.inviteRoleMenuLabel
            labelSize: 12
            roles: card.members.roleOptions
            checkedID: card.members.inviteRoleSelection
            accessibleName: card.members.texts.inviteRole
            onPicked: roleID => card.members.inviteRoleSelection = roleID
        }

        Item {
            Layout.fillWidth: true
        }
    }

    // The sign-in code on show, whatever the permissions.
    Rectangle {
        width: card.width
        height: 1
        visible: card.members.hasSignInCode
        color: CorvelPalette.hairline
    }

    CodeLine {
        objectName: "signInCodeLine"
        width: card.width
        visible: card.members.hasSignInCode
        label: card.members.signInCodeLabel
        code: card.members.signInCode
        note: card.members.texts.validity
    }

    CorvelText {
        objectName: "signInExplanation"
        width: card.width
        visible: card.members.hasSignInCode
        text: card.members.signInCodeExplanation
        size: 12
        color: CorvelPalette.inkTertiary
        wrapMode: Text.Wrap
    }

    Repeater {
        model: card.members.errorLines
        delegate: CorvelText {
            required property string modelData
            objectName: "membersError"
            width: card.width
            text: modelData
            size: 12
            color: CorvelPalette.critical
            wrapMode: Text.Wrap
        }
    }

    ConfirmationDialog {
        objectName: "removalDialog"
        shown: card.members.removal.shown
        title: card.members.removal.title
        message: card.members.removal.message
        confirmLabel: card.members.removal.confirmLabel
        cancelLabel: card.members.removal.cancelLabel
        destructive: card.members.removal.destructive
        onConfirmed: card.members.confirmRemoval()
        onDismissed: card.members.dismissRemoval()
    }

    ConfirmationDialog {
        objectName: "ownerChangeDialog"
        shown: card.members.ownerChange.shown
        title: card.members.ownerChange.title
        message: card.members.ownerChange.message
        confirmLabel: card.members.ownerChange.confirmLabel
        cancelLabel: card.members.ownerChange.cancelLabel
        destructive: card.members.ownerChange.destructive
        onConfirmed: card.members.confirmOwnerChange()
        onDismissed: card.members.dismissOwnerChange()
    }
}
