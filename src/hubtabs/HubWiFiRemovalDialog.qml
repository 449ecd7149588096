import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtQuick.Controls

// The confirmation before the hub forgets one of its Wi-Fi networks (HubWiFiNetworksCard.qml
// makes it when it is first asked for).
Dialog {
    id: dialog

    required property HubWiFiNetworksCardModel card

    objectName: "removalDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 40 : 420)
    modal: true
    focus: true
    title: dialog.card.removalTitle
    padding: 20
    onClosed: dialog.card.dismissRemoval()
    onOpened: keepButton.forceActiveFocus()

    background: Rectangle {
        radius: 12
        color: CorvelPalette.popover
        border.color: CorvelPalette.hairline
    }
    header: CorvelText {
        leftPadding: 20
        rightPadding: 20
        topPadding: 20
        text: dialog.card.removalTitle
        weight: Font.DemiBold
        size: 15
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    contentItem: CorvelText {
        text: dialog.card.texts.removalMessage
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
            id: confirmButton
            objectName: "removalConfirm"
            text: dialog.card.texts.remove
            Accessible.name: text
            onClicked: dialog.card.confirmRemoval()
            Keys.onReturnPressed: dialog.card.confirmRemoval()
        }
        QuietButtonStyle {
            id: keepButton
            objectName: "removalCancel"
            text: dialog.card.texts.cancel
            Accessible.name: text
            onClicked: dialog.close()
            Keys.onReturnPressed: dialog.close()
        }
    }
}
