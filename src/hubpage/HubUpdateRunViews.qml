import Corvel.Design
import Corvel.HubPage
import Corvel.Install
import QtQuick

// The Software card's views of an update under way or ended: running, done and failed (its parts
// sit directly in the stack). HubUpdateCard.qml makes them once the card leaves the idle phase.
Column {
    id: view

    required property HubUpdateCardModel model
    readonly property bool running: model.phase === HubUpdateCardModel.Running
    readonly property bool done: model.phase === HubUpdateCardModel.Done
    readonly property bool failed: model.phase === HubUpdateCardModel.Failed

    spacing: 14

    // Each failure shows its installer log open at first.
    onFailedChanged: if (failed && !failedLog.disclosure.isOpen) failedLog.disclosure.toggle()

    // Phase running.
    Column {
        objectName: "updateRunningView"
        width: parent.width
        spacing: 14
        visible: view.running

        InstallSummaryBar {
            width: parent.width
            progress: view.model.progress
        }
        CorvelText {
            width: parent.width
            text: view.model.texts.runningNote
            size: 12
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }
        InstallWarnings {
            width: parent.width
            progress: view.model.progress
        }
        HubUpdateInstallerLog {
            width: parent.width
            model: view.model
        }
    }

    // Phase done.
    Column {
        objectName: "updateFinishedView"
        width: parent.width
        spacing: 14
        visible: view.done

        CorvelText {
            width: parent.width
            text: view.model.texts.finished
            size: 13
            weight: Font.Medium
            color: CorvelPalette.ink
        }
        CorvelText {
            width: parent.width
            text: view.model.installedLine
            size: 12
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }
        InstallWarnings {
            width: parent.width
            progress: view.model.progress
        }
        HubUpdateInstallerLog {
            width: parent.width
            model: view.model
        }
    }

    // Phase failed: its parts sit directly in the card's stack.
    WarningBanner {
        objectName: "updateFailure"
        width: parent.width
        visible: view.failed
        text: view.model.failureText
    }
    InstallWarnings {
        width: parent.width
        visible: view.failed
        progress: view.model.progress
    }
    HubUpdateInstallerLog {
        id: failedLog
        objectName: "failedLog"
        width: parent.width
        visible: view.failed && !view.model.offersForgetKey
        model: view.model
        startsOpen: true
    }
    Row {
        objectName: "updateFailureActions"
        spacing: 10
        visible: view.failed

        AccentButtonStyle {
            objectName: "forgetOldKey"
            anchors.verticalCenter: parent.verticalCenter
            visible: view.model.offersForgetKey
            text: view.model.texts.forgetOldKey
            onClicked: view.model.forgetOldHostKey()
            Keys.onReturnPressed: view.model.forgetOldHostKey()
            Keys.onEnterPressed: view.model.forgetOldHostKey()
        }
        QuietButtonStyle {
            objectName: "tryAgain"
            anchors.verticalCenter: parent.verticalCenter
            text: view.model.texts.tryAgain
            onClicked: view.model.startHubUpdate()
            Keys.onReturnPressed: view.model.startHubUpdate()
            Keys.onEnterPressed: view.model.startHubUpdate()
        }
    }
}
