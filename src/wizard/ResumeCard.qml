import Corvel.Design
import Corvel.Wizard
import QtQuick
import QtQuick.Layouts

// A set-up still under way: the card opens it; the link under it asks before forgetting it.
Column {
    id: root

    property resumeCardTexts texts
    // While the question before forgetting the set-up is up.
    property bool asksDiscard: false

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

    PlainAccentButton {
        objectName: "discardLink"
        x: 16
        text: root.texts.discardLabel
        onClicked: root.asksDiscard = true
    }

    ConfirmationDialog {
        objectName: "discardDialog"
        shown: root.asksDiscard
        title: root.texts.discardTitle
        message: root.texts.discardMessage
        confirmLabel: root.texts.discardAction
        cancelLabel: root.texts.discardKeep
        destructive: true
        onConfirmed: {
            root.asksDiscard = false
            root.discard()
        }
        onDismissed: root.asksDiscard = false
    }
}
