import Corvel.Design
import Corvel.HubPage
import QtQuick
import QtQuick.Layouts

// One member of the Members card: the role icon, the name, on this computer's row the badge and
// "Rename", the sign-in code and Remove buttons the gates allow (dimmed and disabled while such a
// request runs), and the role at the trailing edge, as a menu when it may be changed.
RowLayout {
    id: row

    required property HubMembersModel members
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
    // "Rename" on this computer's row: the editor hands the focus back to it.
    readonly property alias renameButton: renameMember

    spacing: 10

    Icon {
        symbol: row.isOwner ? "person.crop.circle.badge.checkmark" : "person.crop.circle"
        size: 15
        font.weight: Font.Medium
        color: CorvelPalette.inkSecondary
    }

    CorvelText {
        objectName: "memberName"
        Layout.fillWidth: false
        Layout.maximumWidth: 260
        text: row.name
        weight: Font.Medium
        size: 13
        elide: Text.ElideRight
    }

    StatusBadge {
        objectName: "thisComputerBadge"
        visible: row.isSelf
        text: row.members.texts.thisComputer
        tone: StatusBadgeTone.Neutral
    }

    MemberTextButton {
        id: renameMember
        objectName: "renameMember"
        visible: row.isSelf
        text: row.members.texts.rename
        onClicked: row.members.startRename(row.memberId)
    }

    MemberTextButton {
        objectName: "signInButton"
        visible: row.showsSignIn
        text: row.signInLabel
        // Whose: every other member's row has one.
        Accessible.name: qsTr("%1 for %2").arg(row.signInLabel).arg(row.name)
        enabled: !row.members.signInBusy
        onClicked: row.members.giveSignInCode(row.memberId)
    }

    MemberTextButton {
        objectName: "removeMember"
        visible: row.showsRemove
        text: row.members.texts.remove
        Accessible.name: qsTr("%1 %2").arg(row.members.texts.remove).arg(row.name)
        ink: CorvelPalette.critical
        enabled: !row.members.removeBusy
        onClicked: row.members.askToRemove(row.memberId)
    }

    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 8
    }

    RoleMenuButton {
        objectName: "roleMenu"
        visible: row.roleMenu
        text: row.roleText
        roles: row.members.roleOptions
        checkedID: row.roleId
        accessibleName: row.roleMenuName
        onPicked: roleID => row.members.chooseRole(row.memberId, roleID)
    }

    CorvelText {
        objectName: "roleText"
        visible: !row.roleMenu
        text: row.roleText
        weight: Font.Medium
        size: 11
        color: CorvelPalette.inkTertiary
    }
}
