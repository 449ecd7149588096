import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// One key of the API keys card: the key tile, then its name, how it ends, its badge and its
// buttons, over its access, dates, pause and last-refusal lines. Hub text is plain text.
RowLayout {
    id: row

    property HubApiKeysCardModel card: null

    required property string keyId
    required property string name
    required property string hint
    required property bool active
    required property string badgeText
    required property int badgeTone
    required property string accessLine
    required property string datesLine
    required property string note
    required property string refusalLine
    required property bool showsRenew
    required property bool showsRevoke

    objectName: "key-" + keyId
    spacing: 12

    Rectangle {
        Layout.alignment: Qt.AlignTop
        implicitWidth: 28
        implicitHeight: 28
        radius: 8
        color: row.active ? CorvelPalette.accentTint : CorvelPalette.control
        Accessible.ignored: true
        Icon {
            anchors.centerIn: parent
            symbol: "key"
            size: 13
            font.weight: Font.Medium
            color: row.active ? CorvelPalette.accentText : CorvelPalette.inkTertiary
            Accessible.ignored: true
        }
    }

    Column {
        Layout.fillWidth: true
        spacing: 2

        RowLayout {
            width: parent.width
            spacing: 8
            CorvelText {
                Layout.maximumWidth: parent.width / 2
                text: row.name
                size: 13
                weight: Font.Medium
                color: CorvelPalette.ink
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            // How the key ends; what that is for shows on hover and is read with it.
            CorvelText {
                id: keyHint
                objectName: "keyHint"
                readonly property string help: "How the key ends, to tell it apart from the one in a script"
                visible: row.hint.length > 0
                text: "…" + row.hint.replace(/^…/, "")
                font.family: "monospace"
                size: 11
                color: CorvelPalette.inkTertiary
                Accessible.description: keyHint.help
                T.ToolTip.visible: hintHover.hovered
                T.ToolTip.delay: 600
                T.ToolTip.text: keyHint.help

                HoverHandler {
                    id: hintHover
                }
            }
            StatusBadge {
                visible: row.badgeText.length > 0
                text: row.badgeText
                tone: row.badgeTone
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
                implicitHeight: 28
            }
            AccentButtonStyle {
                objectName: "renewButton"
                visible: row.showsRenew
                text: "Renew for a Year"
                size: CorvelButtonSize.Small
                Accessible.name: "Renew " + row.name + " for a year"
                onClicked: row.card.renew(row.keyId)
                Keys.onReturnPressed: row.card.renew(row.keyId)
            }
            QuietButtonStyle {
                objectName: "revokeButton"
                visible: row.showsRevoke
                text: "Revoke"
                size: CorvelButtonSize.Small
                Accessible.name: "Revoke " + row.name
                onClicked: row.card.askToRevoke(row.keyId)
                Keys.onReturnPressed: row.card.askToRevoke(row.keyId)
            }
        }
        CorvelText {
            width: parent.width
            text: row.accessLine
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }
        CorvelText {
            width: parent.width
            text: row.datesLine
            color: CorvelPalette.inkTertiary
            wrapMode: Text.Wrap
        }
        CorvelText {
            width: parent.width
            visible: row.note.length > 0
            text: row.note
            color: CorvelPalette.warning
            wrapMode: Text.Wrap
        }
        CorvelText {
            width: parent.width
            visible: row.refusalLine.length > 0
            text: row.refusalLine
            color: CorvelPalette.inkTertiary
            wrapMode: Text.Wrap
        }
    }
}
