pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubPage
import Corvel.HubTabs
import QtQuick

// The API keys card of the People & access tab: the title, one error line, the key list (the
// viewer's keys, and everyone else's under headings once there are any), then the new key's
// one-time secret, the new-key form, "New Key…" or the line that the role makes no keys. The
// model reads the list at once and every 30 seconds while the card shows; the secret is asked
// for only while its panel shows and goes with the card.
Item {
    id: root

    // Handed in once the card is built.
    property HubPageModel page: null
    readonly property HubApiKeysCardModel model: card

    objectName: "apiKeysCard"
    implicitHeight: column.height + 32

    HubApiKeysCardModel {
        id: card
        page: root.page
    }

    Component.onCompleted: card.appear()

    CardSurface {
        anchors.fill: parent
        cornerRadius: 12
        bordered: false
        elevated: false
    }

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 12

        CorvelText {
            text: "API keys"
            isHeading: true
            size: 12
            weight: Font.Medium
            color: CorvelPalette.inkSecondary
        }

        CorvelText {
            objectName: "errorLine"
            width: parent.width
            visible: card.errorLine.length > 0
            text: card.errorLine
            color: CorvelPalette.critical
            wrapMode: Text.Wrap
        }

        CorvelText {
            objectName: "listNote"
            width: parent.width
            visible: card.listState === HubApiKeysCardModel.Reading || card.listState === HubApiKeysCardModel.Empty
            text: card.listState === HubApiKeysCardModel.Reading
                  ? "Reading this hub's keys…"
                  : "No keys yet. A key lets your own scripts, dashboards and AI agents use this home as you, with only what you give it."
            color: card.listState === HubApiKeysCardModel.Reading ? CorvelPalette.inkTertiary : CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }

        Column {
            width: parent.width
            spacing: 18
            visible: card.listState === HubApiKeysCardModel.MineOnly || card.listState === HubApiKeysCardModel.Grouped

            Column {
                width: parent.width
                spacing: 10
                CorvelText {
                    visible: card.listState === HubApiKeysCardModel.Grouped
                    text: "Your keys"
                    isHeading: true
                    size: 11
                    weight: Font.Medium
                    color: CorvelPalette.inkTertiary
                }
                CorvelText {
                    visible: card.listState === HubApiKeysCardModel.Grouped && !card.hasMine
                    text: "None yet."
                    color: CorvelPalette.inkTertiary
                }
                Column {
                    width: parent.width
                    spacing: 16
                    Repeater {
                        model: card.mine
                        delegate: HubApiKeyRow { width: parent ? parent.width : 0; card: card }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 10
                visible: card.listState === HubApiKeysCardModel.Grouped
                CorvelText {
                    text: "Other people’s keys"
                    isHeading: true
                    size: 11
                    weight: Font.Medium
                    color: CorvelPalette.inkTertiary
                }
                Column {
                    width: parent.width
                    spacing: 16
                    Repeater {
                        model: card.others
                        delegate: HubApiKeyRow { width: parent ? parent.width : 0; card: card }
                    }
                }
            }
        }

        Rectangle {
            width: parent.width
            height: 1
            color: CorvelPalette.hairline
        }

        QuietButtonStyle {
            objectName: "newKeyButton"
            visible: card.bottom === HubApiKeysCardModel.NewKeyButton
            text: "New Key…"
            Accessible.name: text
            onClicked: card.openForm()
            Keys.onReturnPressed: card.openForm()
        }

        CorvelText {
            objectName: "roleLine"
            width: parent.width
            visible: card.bottom === HubApiKeysCardModel.RoleLine
            text: "Your role in this home doesn't let you make API keys."
            color: CorvelPalette.inkTertiary
            wrapMode: Text.Wrap
        }

        Loader {
            id: form
            width: parent.width
            active: card.bottom === HubApiKeysCardModel.Form
            sourceComponent: HubApiKeyForm { card: card }
            // The form comes when it opens: the cursor goes into the name field.
            onLoaded: (form.item as HubApiKeyForm).nameField.requestFocus()
        }

        Loader {
            id: secret
            width: Math.min(parent.width, 560)
            active: card.bottom === HubApiKeysCardModel.SecretPanel
            sourceComponent: HubApiKeySecretPanel { card: card }
        }
    }

    ConfirmationDialog {
        objectName: "revokeDialog"
        shown: card.revocation.shown
        title: card.revocation.title
        message: card.revocation.message
        confirmLabel: card.revocation.confirmLabel
        cancelLabel: card.revocation.cancelLabel
        destructive: card.revocation.destructive
        onConfirmed: card.confirmRevoke()
        onDismissed: card.dismissRevoke()
    }
}
