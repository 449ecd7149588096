import Corvel.Design
import Corvel.HubPage
import QtQuick

// The Software card while the hub runs the newest build: the line that says so and "Check again".
Row {
    id: view

    required property HubUpdateCardModel model

    spacing: 16

    CorvelText {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - parent.spacing - upToDateCheck.width
        text: view.model.upToDateLine
        size: 13
        color: CorvelPalette.inkSecondary
        wrapMode: Text.Wrap
    }
    QuietButtonStyle {
        id: upToDateCheck
        objectName: "checkAgain"
        anchors.verticalCenter: parent.verticalCenter
        size: CorvelButtonSize.Small
        text: view.model.checkButtonText
        // The page's header has a "Check again" too.
        Accessible.description: qsTr("Looks for a newer build of the hub")
        enabled: view.model.updateButtonsEnabled
        onClicked: view.model.refreshUpdateAvailability()
        Keys.onReturnPressed: view.model.refreshUpdateAvailability()
        Keys.onEnterPressed: view.model.refreshUpdateAvailability()
    }
}
