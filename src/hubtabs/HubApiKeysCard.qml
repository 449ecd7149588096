pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubPage
import Corvel.HubTabs
import QtQuick

// The API keys card of the People & access tab: the title, one error line, the key list (the
// viewer's keys, and everyone else's under headings once there are any), then the new key's
// one-time secret, the new-key form, "New Key…" or the line that the role makes no keys. The
// model reads the list at once and every 30 seconds while the card shows; the secret is asked
// for only while its panel shows and goes with the keysModel.
Item {
    id: root

    // Handed in once the card is built.
    property HubPageModel page: null
    readonly property HubApiKeysCardModel model: keysModel

    objectName: "apiKeysCard"
    implicitHeight: column.height + 32

    HubApiKeysCardModel {
        id: keysModel
        page: root.page
    }

    Component.onCompleted: keysModel.appear()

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

        // The form, the one-time secret and "New Key…" take turns at the bottom: the one that
        // comes fades in and what is below slides, with the standard motion (at once while reduce
        // motion is on).
        add: MotionAppearTransition {}
        move: MotionMoveTransition {}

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
            visible: keysModel.errorLine.length > 0
            text: keysModel.errorLine
            color: CorvelPalette.critical
            wrapMode: Text.Wrap
        }

        CorvelText {
            objectName: "listNote"
            width: parent.width
            visible: keysModel.listState === HubApiKeysCardModel.Reading || keysModel.listState === HubApiKeysCardModel.Empty
            text: keysModel.listState === HubApiKeysCardModel.Reading
                  ? "Reading this hub's keys…"
                  : "No keys yet. A key lets your own scripts, dashboards and AI agents use this home as you, with only what you give it."
            color: keysModel.listState === HubApiKeysCardModel.Reading ? CorvelPalette.inkTertiary : CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }

        Column {
            width: parent.width
            spacing: 18
            visible: keysModel.listState === HubApiKeysCardModel.MineOnly || keysModel.listState === HubApiKeysCardModel.Grouped

            Column {
                width: parent.width
                spacing: 10
                CorvelText {
                    objectName: "yourKeysHeading"
                    visible: keysModel.listState === HubApiKeysCardModel.Grouped
                    text: "Your keys"
                    isHeading: true
                    size: 11
                    weight: Font.Medium
                    color: CorvelPalette.inkTertiary
                }
                CorvelText {
                    objectName: "noOwnKeys"
                    visible: keysModel.listState === HubApiKeysCardModel.Grouped && !keysModel.hasMine
                    text: "None yet."
                    color: CorvelPalette.inkTertiary
                }
                Column {
                    width: parent.width
                    spacing: 16
                    Repeater {
                        model: keysModel.mine
                        delegate: HubApiKeyRow {}
                        onItemAdded: (index, item) => {
                            const row = item as HubApiKeyRow
                            row.card = keysModel
                            row.width = Qt.binding(() => row.parent ? row.parent.width : 0)
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 10
                visible: keysModel.listState === HubApiKeysCardModel.Grouped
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
                        model: keysModel.others
                        delegate: HubApiKeyRow {}
                        onItemAdded: (index, item) => {
                            const row = item as HubApiKeyRow
                            row.card = keysModel
                            row.width = Qt.binding(() => row.parent ? row.parent.width : 0)
                        }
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
            visible: keysModel.bottom === HubApiKeysCardModel.NewKeyButton
            text: "New Key…"
            Accessible.name: text
            onClicked: keysModel.openForm()
            Keys.onReturnPressed: keysModel.openForm()
        }

        CorvelText {
            objectName: "roleLine"
            width: parent.width
            visible: keysModel.bottom === HubApiKeysCardModel.RoleLine
            text: "Your role in this home doesn't let you make API keys."
            color: CorvelPalette.inkTertiary
            wrapMode: Text.Wrap
        }

        HubApiKeyForm {
            width: parent.width
            card: keysModel
            visible: keysModel.bottom === HubApiKeysCardModel.Form
            // The form opens with the cursor in the name field.
            onVisibleChanged: if (visible) nameField.requestFocus()
        }

        HubApiKeySecretPanel {
            width: Math.min(parent.width, 560)
            card: keysModel
            visible: keysModel.bottom === HubApiKeysCardModel.SecretPanel
        }
    }

    ConfirmationDialog {
        objectName: "revokeDialog"
        shown: keysModel.revocation.shown
        title: keysModel.revocation.title
        message: keysModel.revocation.message
        confirmLabel: keysModel.revocation.confirmLabel
        cancelLabel: keysModel.revocation.cancelLabel
        destructive: keysModel.revocation.destructive
        onConfirmed: keysModel.confirmRevoke()
        onDismissed: keysModel.dismissRevoke()
    }
}
