import Corvel.Design
import Corvel.HubTabs
import QtQuick

// The confirmation before the hub forgets one of its Wi-Fi networks (HubWiFiNetworksCard.qml
// makes it when it is first asked for): shown while the card has a removal pending.
ConfirmationDialog {
    required property HubWiFiNetworksCardModel card

    objectName: "removalDialog"
    shown: card.asksRemoval
    title: card.removalTitle
    message: card.texts.removalMessage
    confirmLabel: card.texts.remove
    cancelLabel: card.texts.cancel
    destructive: true
    onConfirmed: card.confirmRemoval()
    onDismissed: card.dismissRemoval()
}
