import Corvel.Design
import Corvel.Wizard
import QtQuick
import QtQuick.Layouts

// One machine of the choose list: its icon, name, "host · detail", a badge and a chevron when
// a click does something. Names and hosts come from the network and are plain text. A row
// without an action is the same content on a plain well and ignores clicks.
Item {
    id: row

    required property string host
    required property string displayName
    required property string icon
    required property int iconColor
    required property string detail
    required property string badge
    required property int badgeTone
    required property bool hasAction

    signal activated()

    implicitHeight: content.implicitHeight + 22

    CardButtonStyle {
        id: button
        anchors.fill: parent
        visible: row.hasAction
        ground: CorvelPalette.well
        edge: CorvelPalette.wellEdge
        radius: 10
        Accessible.name: row.displayName
        onClicked: row.activated()
    }

    Rectangle {
        anchors.fill: parent
        visible: !row.hasAction
        radius: 10
        color: CorvelPalette.well
        border.width: 1
        border.color: CorvelPalette.wellEdge
    }

    RowLayout {
        id: content
        x: 14
        y: 11
        width: row.width - 28
        spacing: 11

        Icon {
            Layout.preferredWidth: 18
            horizontalAlignment: Text.AlignHCenter
            symbol: row.icon
            size: 14
            color: row.iconColor === PiCandidateIconColor.Accent ? CorvelPalette.accentText
                 : row.iconColor === PiCandidateIconColor.Positive ? CorvelPalette.positive
                 : row.iconColor === PiCandidateIconColor.Tertiary ? CorvelPalette.inkTertiary
                 : CorvelPalette.inkSecondary
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            CorvelText {
                objectName: "candidateName"
                Layout.fillWidth: true
                text: row.displayName
                weight: Font.Medium
                size: 13
                color: CorvelPalette.ink
                elide: Text.ElideRight
            }
            CorvelText {
                objectName: "candidateDetail"
                Layout.fillWidth: true
                text: row.detail
                size: 12
                color: CorvelPalette.inkSecondary
                wrapMode: Text.Wrap
            }
        }

        StatusBadge {
            Layout.leftMargin: 8
            visible: row.badge.length > 0
            text: row.badge
            tone: row.badgeTone
        }

        Icon {
            visible: row.hasAction
            symbol: "chevron.right"
            size: 11
            color: CorvelPalette.inkTertiary
        }
    }
}
