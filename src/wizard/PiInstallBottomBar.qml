import Corvel.Design
import Corvel.Wizard
import QtQuick

// The SSH install page's bottom bar: the back button ("Back", "Come back later" or "Not now"),
// "Stop watching this install" while an install is watched and its hub is not up, and the
// confirmation that guards giving the install up.
Row {
    id: root

    required property PiInstallWatchModel watch

    spacing: 16

    QuietButtonStyle {
        objectName: "backButton"
        anchors.verticalCenter: parent.verticalCenter
        text: root.watch.backLabel
        enabled: root.watch.backEnabled
        onClicked: root.watch.goBack()
    }

    PlainAccentButton {
        objectName: "stopLink"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.watch.showsStopLink
        text: root.watch.texts.stopLink
        onClicked: root.watch.askToStop()
    }

    ConfirmationDialog {
        objectName: "stopDialog"
        shown: root.watch.showsDiscard
        title: root.watch.texts.stopTitle
        message: root.watch.texts.stopMessage
        confirmLabel: root.watch.texts.stopConfirm
        cancelLabel: root.watch.texts.keepWatching
        destructive: true
        onConfirmed: root.watch.confirmStop()
        onDismissed: root.watch.keepWatching()
    }
}
