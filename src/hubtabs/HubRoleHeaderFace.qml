import Corvel.Design
import Corvel.HubTabs
import QtQuick

// What a role header shows: the role's name over its member count, then (while any role is
// editable) the chevron slot, shown only for an editable role so that all headers line up.
Row {
    id: face

    required property var role          // a column of HubRolesCardModel.columns
    required property HubRolesCardModel card

    spacing: 3

    Column {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        // The column less the padding and the chevron slot.
        width: 88 - 10 - (face.card.hasEditableRoles ? 14 : 0)

        CorvelText {
            width: parent.width
            text: face.role.name
            weight: Font.Medium
            size: 11
            color: CorvelPalette.inkSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignHCenter
            Accessible.ignored: true
        }
        CorvelText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: face.role.countLabel
            size: 10
            color: CorvelPalette.inkTertiary
            Accessible.ignored: true
        }
    }

    Icon {
        objectName: "roleMenuMark"
        anchors.verticalCenter: parent.verticalCenter
        visible: face.card.hasEditableRoles
        width: 11
        symbol: "chevron.down"
        size: 9
        color: CorvelPalette.inkTertiary
        opacity: face.role.editable ? 1 : 0
    }
}
