import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// One network of the Wi-Fi networks card: the Wi-Fi symbol, its name (plain text, truncated in the
// middle), then "Connected" for the network the hub is on, or Remove for the others when this
// computer may manage the networks. Remove asks the card to confirm first.
RowLayout {
    id: row

    // Handed in by the card once the row is made.
    property HubWiFiNetworksCardModel card: null
    readonly property bool busy: card !== null && card.busy

    required property string identity
    required property string ssid
    required property bool connected
    required property string removeName
    objectName: "network-" + identity
    spacing: 10

    Icon {
        symbol: "wifi"
        size: 15
        font.weight: Font.Medium
        color: CorvelPalette.inkSecondary
        Accessible.ignored: true
    }
    CorvelText {
        objectName: "ssid"
        Layout.maximumWidth: row.width - 150
        text: row.ssid
        weight: Font.Medium
        size: 13
        color: CorvelPalette.ink
        elide: Text.ElideMiddle
        maximumLineCount: 1
    }
    StatusBadge {
        objectName: "connectedBadge"
        visible: row.connected
        text: row.card ? row.card.texts.connected : ""
        tone: StatusBadgeTone.Positive
    }
    T.AbstractButton {
        id: removeButton
        objectName: "removeButton"
        visible: !row.connected && row.card !== null && row.card.canManage
        enabled: !row.busy
        text: row.card ? row.card.texts.remove : ""
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        padding: 4
        opacity: row.busy ? 0.4 : 1
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        Accessible.role: Accessible.Button
        Accessible.name: row.removeName
        onClicked: if (row.card) row.card.askToRemove(row.identity)
        Keys.onReturnPressed: if (row.card) row.card.askToRemove(row.identity)
        Keys.onEnterPressed: if (row.card) row.card.askToRemove(row.identity)

        contentItem: CorvelText {
            text: removeButton.text
            weight: Font.Medium
            size: 12
            color: CorvelPalette.critical
        }
        FocusRing {
            gap: 0
            cornerRadius: 6
            shown: removeButton.visualFocus
        }
        HoverCursor {
            isActive: removeButton.enabled
            whenInactive: Qt.ArrowCursor
        }
    }
    Item { Layout.fillWidth: true }
}
