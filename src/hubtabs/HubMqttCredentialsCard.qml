pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubPage
import Corvel.HubTabs
import QtQuick
import QtQuick.Layouts

// "Connect your own device": how a board or bridge of the user's joins the hub's MQTT broker and,
// on request, the broker accounts with host, port, user name and password (masked until shown),
// each with a copy button; the open-broker warning and the older-hub text instead when they
// apply. Values are copied by the model; a masked password reaches this view only as bullets.
Item {
    id: root

    // Handed in once the card is built.
    property HubPageModel page: null
    readonly property HubMqttCredentialsCardModel model: card

    objectName: "mqttCredentialsCard"
    implicitHeight: column.height + 32

    HubMqttCredentialsCardModel {
        id: card
        page: root.page
    }

    CardSurface {
        anchors.fill: parent
        cornerRadius: 12
        bordered: false
        elevated: false
    }

    component CredentialRow: RowLayout {
        id: credential
        required property string label
        required property string value
        required property string accountId
        property bool secret: false
        readonly property bool shown: card.shownIDs.length >= 0 && card.isShown(credential.accountId)
        spacing: 10
        CorvelText {
            Layout.preferredWidth: 74
            text: credential.label
            size: 11
            weight: Font.Medium
            color: CorvelPalette.inkTertiary
        }
        // One line: a value too long for it (a long host or user name) loses its middle. A hidden
        // password arrives as bullets: nothing to select, and read as hidden.
        TextMetrics {
            id: fitted
            font: valueText.font
            text: credential.value
            elide: Text.ElideMiddle
            elideWidth: valueText.width
        }
        ReadOnlyText {
            id: valueText
            objectName: "credentialValue"
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            text: fitted.elidedText
            selectable: !credential.secret || credential.shown
            font: Typeface.fixedFont(12)
            spokenName: credential.label + ": " + (credential.secret && !credential.shown ? "hidden" : credential.value)
        }
        IconButtonStyle {
            objectName: "revealValue"
            visible: credential.secret
            diameter: 24
            symbol: credential.shown ? "eye.slash" : "eye"
            text: (credential.shown ? "Hide " : "Show ") + credential.label
            onClicked: card.toggleShown(credential.accountId)
            Keys.onReturnPressed: card.toggleShown(credential.accountId)
        }
        IconButtonStyle {
            id: copyButton
            objectName: "copyValue"
            readonly property bool isCopied: card.copied === credential.label
            diameter: 24
            symbol: copyButton.isCopied ? "checkmark" : "doc.on.doc"
            text: "Copy " + credential.label
            contentItem: Icon {
                symbol: copyButton.symbol
                size: 13
                color: copyButton.isCopied ? CorvelPalette.positive : copyButton.glyphColor
            }
            onClicked: card.copyValue(credential.label, credential.accountId)
            Keys.onReturnPressed: card.copyValue(credential.label, credential.accountId)
        }
    }

    component AccountWell: Rectangle {
        id: well
        required property string accountId
        height: rows.height + 28
        radius: 10
        color: CorvelPalette.well
        border.color: CorvelPalette.wellEdge
        border.width: 1
        Column {
            id: rows
            x: 14
            y: 14
            width: well.width - 28
            spacing: 8
            CredentialRow { width: parent.width; label: "Host"; value: card.host; accountId: well.accountId }
            CredentialRow { width: parent.width; label: "Port"; value: card.port; accountId: well.accountId }
            CredentialRow { width: parent.width; label: "Username"; value: card.username(well.accountId); accountId: well.accountId }
            CredentialRow {
                width: parent.width
                label: "Password"
                secret: true
                // Read again whenever the accounts or the shown ones change.
                value: card.shownIDs.length >= 0 ? card.passwordText(well.accountId) : ""
                accountId: well.accountId
            }
        }
    }

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 12

        CorvelText {
            text: "Connect your own device"
            isHeading: true
            weight: Font.Medium
            color: CorvelPalette.inkSecondary
        }
        CorvelText {
            objectName: "mqttError"
            width: parent.width
            visible: card.errorMessage.length > 0
            text: card.errorMessage
            color: CorvelPalette.warning
            wrapMode: Text.Wrap
        }
        CorvelText {
            width: parent.width
            visible: card.section === HubMqttCredentialsCardModel.OlderHub
            text: "This hub is older than broker passwords: its MQTT broker takes connections from anyone on this network, with no username at all. Update it from the Overview tab and it closes itself, with credentials to use here."
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }
        CorvelText {
            width: parent.width
            visible: card.section === HubMqttCredentialsCardModel.OpenBroker
            text: "This hub's MQTT broker takes connections with no password, so anyone on this network can read the home and control its Zigbee devices. Updating the hub closes it."
            color: CorvelPalette.warning
            wrapMode: Text.Wrap
        }
        Column {
            width: parent.width
            spacing: 12
            visible: card.section === HubMqttCredentialsCardModel.RevealPrompt
            CorvelText {
                width: parent.width
                text: "A board or a bridge of your own — an ESP32, an ESPHome device, a relay board — joins this home by publishing to the hub's MQTT broker. The broker asks for a username and password, and there is an account meant for exactly that."
                color: CorvelPalette.inkSecondary
                wrapMode: Text.Wrap
            }
            QuietButtonStyle {
                objectName: "revealButton"
                text: card.revealTitle
                enabled: !card.loading
                Accessible.name: text
                onClicked: card.reveal()
                Keys.onReturnPressed: card.reveal()
            }
            CorvelText {
                width: parent.width
                text: "Looking these up is written to this home's activity, with your name on it."
                size: 11
                color: CorvelPalette.inkTertiary
                wrapMode: Text.Wrap
            }
        }
        Column {
            width: parent.width
            spacing: 14
            visible: card.section === HubMqttCredentialsCardModel.Accounts
            // The recommended account, with its topics.
            Column {
                width: parent.width
                spacing: 14
                visible: card.accounts.length > 0
                CorvelText {
                    width: parent.width
                    text: card.accounts.length > 0 ? card.accounts[0].summary : ""
                    color: CorvelPalette.inkSecondary
                    wrapMode: Text.Wrap
                }
                AccountWell { width: parent.width; accountId: card.accounts.length > 0 ? card.accounts[0].id : "" }
                Column {
                    width: parent.width
                    spacing: 8
                    FactRow {
                        width: parent.width
                        icon: "arrow.up.circle"
                        text: card.accounts.length > 0 ? card.accounts[0].publishLine : ""
                        tone: FactRowTone.Positive
                    }
                    FactRow {
                        width: parent.width
                        icon: "eye"
                        text: card.accounts.length > 0 ? card.accounts[0].readsLine : ""
                        tone: FactRowTone.Positive
                    }
                }
            }
            Rectangle {
                visible: card.accounts.length > 1
                width: parent.width
                height: 1
                color: CorvelPalette.hairline
            }
            // Every other account behind its own disclosure, closed at first.
            Repeater {
                model: card.otherAccounts
                delegate: DetailsDisclosure {
                    id: other
                    required property var modelData
                    width: parent.width
                    label: other.modelData.title
                    Column {
                        width: other.width
                        spacing: 12
                        CorvelText {
                            width: parent.width
                            text: other.modelData.summary
                            color: CorvelPalette.inkSecondary
                            wrapMode: Text.Wrap
                        }
                        AccountWell { width: parent.width; accountId: other.modelData.id }
                    }
                }
            }
        }
        CorvelText {
            width: parent.width
            visible: card.showsApiKeyHint
            text: "Software that uses the home rather than being part of it — a script, a dashboard, an AI agent — wants an API key instead, from the People & access tab: it reaches every device rather than only what is on this broker, carries only what you give it, and is revoked in one click."
            size: 11
            color: CorvelPalette.inkTertiary
            wrapMode: Text.Wrap
        }
    }
}
