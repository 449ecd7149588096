import Corvel.Design
import Corvel.Wizard
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A set-up still under way: the card opens it; the link under it asks before forgetting it.
Column {
    id: root

    property resumeCardTexts texts
    readonly property bool showsDiscard: confirm.visible

    signal open()
    signal discard()

    spacing: 8

    CardButtonStyle {
        objectName: "openButton"
        width: root.width
        ground: CorvelPalette.raised
        radius: 12
        edge: "transparent"
        implicitHeight: row.implicitHeight + 32
        Accessible.name: root.texts.title
        onClicked: root.open()

        // A plain child rather than the contentItem: the card draws it without padding, and
        // the row's id stays usable for the card's height.
        RowLayout {
            id: row
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 14

            Rectangle {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                radius: 10
                color: CorvelPalette.accentTint
                Icon {
                    anchors.centerIn: parent
                    symbol: root.texts.icon
                    size: 16
                    color: CorvelPalette.accentText
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 4
                CorvelText {
                    Layout.fillWidth: true
                    text: root.texts.step
                    weight: Font.Medium
                    size: 11.5
                    color: CorvelPalette.accentText
                }
                CorvelText {
                    Layout.fillWidth: true
                    text: root.texts.title
                    weight: Font.DemiBold
                    size: 15
                    wrapMode: Text.Wrap
                }
                CorvelText {
                    objectName: "message"
                    Layout.fillWidth: true
                    text: root.texts.message
                    size: 13
                    color: CorvelPalette.inkSecondary
                    wrapMode: Text.Wrap
                }
            }

            Icon {
                Layout.alignment: Qt.AlignTop
                Layout.preferredHeight: 36
                symbol: "chevron.right"
                size: 12
                color: CorvelPalette.inkTertiary
            }
        }
    }

    AbstractButton {
        objectName: "discardLink"
        x: 16
        implicitWidth: implicitContentWidth
        implicitHeight: implicitContentHeight
        Accessible.name: root.texts.discardLabel
        onClicked: confirm.open()
        contentItem: CorvelText {
            text: root.texts.discardLabel
            weight: Font.Medium
            size: 12
            color: CorvelPalette.accentText
        }
        HoverCursor {
            whenInactive: Qt.ArrowCursor
        }
    }

    Dialog {
        id: confirm
        objectName: "discardDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, parent ? parent.width - 40 : 420)
        modal: true
        title: root.texts.discardTitle
        padding: 20

        background: Rectangle {
            radius: 12
            color: CorvelPalette.popover
            border.color: CorvelPalette.hairline
        }
        header: CorvelText {
            leftPadding: 20
            rightPadding: 20
            topPadding: 20
            text: root.texts.discardTitle
            weight: Font.DemiBold
            size: 15
            wrapMode: Text.Wrap
        }
        contentItem: CorvelText {
            text: root.texts.discardMessage
            size: 13
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            spacing: 8
            rightPadding: 20
            bottomPadding: 20
            AccentButtonStyle {
                objectName: "discardConfirm"
                text: root.texts.discardAction
                onClicked: {
                    confirm.close()
                    root.discard()
                }
            }
            QuietButtonStyle {
                objectName: "discardKeep"
                text: qsTr("Keep it")
                onClicked: confirm.close()
            }
        }
    }
}
