import Corvel.Design
import Corvel.HubPage
import QtQuick

// The Software card while a newer build is published: what it is and "Update hub".
Column {
    id: view

    required property HubUpdateCardModel model

    spacing: 14

    Row {
        objectName: "updateButton"
        width: parent.width
        spacing: 16

        Column {
            objectName: "updateAvailabilityText"
            width: parent.width - parent.spacing - updateNow.width
            spacing: 4

            CorvelText {
                width: parent.width
                text: view.model.texts.newerReady
                size: 13
                weight: Font.Medium
                color: CorvelPalette.ink
                wrapMode: Text.Wrap
            }
            CorvelText {
                width: parent.width
                text: view.model.newestLine
                size: 12
                color: CorvelPalette.inkSecondary
                wrapMode: Text.Wrap
            }
        }
        AccentButtonStyle {
            id: updateNow
            objectName: "updateHub"
            text: view.model.texts.updateHub
            enabled: view.model.updateButtonsEnabled
            onClicked: view.model.startHubUpdate()
            Keys.onReturnPressed: view.model.startHubUpdate()
            Keys.onEnterPressed: view.model.startHubUpdate()
        }
    }
    CorvelText {
        width: parent.width
        text: view.model.texts.availableNote
        size: 12
        color: CorvelPalette.inkTertiary
        wrapMode: Text.Wrap
    }
}
