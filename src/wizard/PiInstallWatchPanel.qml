import Corvel.Design
import Corvel.Install
import Corvel.Wizard
import QtQuick

// The SSH install page's focus panel while the Pi is set up and while its install is watched:
// launching, installing (with the summary, the status row and the caption), stopped (the Pi's
// reason, "Try again", "Sign in again") and hub ready (a later step's failure, facts, "Claim your
// hub", the pairing-code problem). PiInstallWatchModel holds every text and rule; texts from the Pi are plain text.
FocusPanel {
    id: root

    required property PiInstallWatchModel watch

    visible: watch.panel !== PiInstallWatchModel.NoPanel
    icon: watch.icon
    tone: watch.tone
    title: watch.title
    message: watch.message

    // Return runs the panel's default action: "Try again" when stopped, "Claim your hub" when ready.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible && (root.watch.panel === PiInstallWatchModel.HubUpPanel
                                  || (root.watch.panel === PiInstallWatchModel.FailedPanel && !root.watch.isActing))
        onActivated: root.watch.panel === PiInstallWatchModel.HubUpPanel ? root.watch.claimHub() : root.watch.tryAgain()
    }

    // Launching: one busy line.
    LiveStatus {
        objectName: "launchingStatus"
        width: parent.width
        visible: root.watch.panel === PiInstallWatchModel.LaunchingPanel
        label: root.watch.launchingStatus
        isBusy: true
    }

    // Installing: the summary of the current step, the status row and the caption.
    Column {
        objectName: "installingContent"
        width: parent.width
        visible: root.watch.panel === PiInstallWatchModel.InstallingPanel
        spacing: 12

        InstallSummaryBar {
            objectName: "summaryBar"
            width: parent.width
            visible: root.watch.showsSummaryBar
            progress: root.watch.progress
        }

        LiveStatus {
            objectName: "statusRow"
            width: parent.width
            label: root.watch.statusLabel
            isBusy: root.watch.isChecking
            isActionDisabled: root.watch.isChecking
            actionLabel: root.watch.texts.checkNow
            actionHandler: function() { root.watch.checkNow() }
        }

        CorvelText {
            objectName: "caption"
            width: parent.width
            text: root.watch.caption
            size: 12
            color: CorvelPalette.inkTertiary
            wrapMode: Text.Wrap
        }
    }

    // Stopped: the Pi's reason and the two ways on.
    Column {
        objectName: "failedContent"
        width: parent.width
        visible: root.watch.panel === PiInstallWatchModel.FailedPanel
        spacing: 12

        CardNoteBox {
            objectName: "errorText"
            width: parent.width
            visible: root.watch.errorText.length > 0
            text: root.watch.errorText
        }

        Row {
            spacing: 12
            AccentButtonStyle {
                objectName: "tryAgain"
                anchors.verticalCenter: parent.verticalCenter
                text: root.watch.texts.tryAgain
                enabled: !root.watch.isActing
                onClicked: root.watch.tryAgain()
            }
            QuietButtonStyle {
                objectName: "signInAgain"
                anchors.verticalCenter: parent.verticalCenter
                text: root.watch.texts.signInAgain
                enabled: !root.watch.isActing
                onClicked: root.watch.signInAgain()
            }
        }
    }

    // Hub ready: a step that failed after the hub answered (in the Pi's words), what the board
    // can do, the claim and what may stand in its way.
    Column {
        objectName: "hubUpContent"
        width: parent.width
        visible: root.watch.panel === PiInstallWatchModel.HubUpPanel
        spacing: 12

        CardNoteBox {
            objectName: "lateErrorText"
            width: parent.width
            visible: root.watch.errorText.length > 0
            icon: "exclamationmark.triangle"
            text: root.watch.errorText
        }

        FactRow {
            objectName: "capabilities"
            width: parent.width
            visible: root.watch.capabilitiesNote.length > 0
            icon: "antenna.radiowaves.left.and.right"
            tone: FactRowTone.Positive
            text: root.watch.capabilitiesNote
        }

        FactRow {
            objectName: "radioBudget"
            width: parent.width
            visible: root.watch.radioNote.length > 0
            icon: "dial.medium"
            tone: FactRowTone.Neutral
            text: root.watch.radioNote
        }

        Row {
            width: parent.width
            spacing: 14
            AccentButtonStyle {
                id: claimButton
                objectName: "claimHub"
                anchors.verticalCenter: parent.verticalCenter
                text: root.watch.texts.claimYourHub
                onClicked: root.watch.claimHub()
            }
            CorvelText {
                objectName: "claimCaption"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, parent.width - claimButton.width - 14)
                visible: root.watch.showsClaimCaption
                text: root.watch.texts.claimCaption
                size: 12
                color: CorvelPalette.inkTertiary
                wrapMode: Text.Wrap
            }
        }

        FactRow {
            objectName: "ownerNote"
            width: parent.width
            visible: root.watch.ownerNote.length > 0
            icon: "person.crop.circle.badge.checkmark"
            tone: FactRowTone.Neutral
            text: root.watch.ownerNote
        }

        Column {
            objectName: "pairingProblem"
            width: parent.width
            visible: root.watch.showsPairingProblem
            spacing: 12

            CardNoteBox {
                objectName: "pairingProblemText"
                width: parent.width
                text: root.watch.pairingProblem
            }

            Row {
                spacing: 12
                QuietButtonStyle {
                    objectName: "readCodeAgain"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.watch.texts.readCodeAgain
                    enabled: !root.watch.isActing
                    onClicked: root.watch.readCodeAgain()
                }
                Spinner {
                    objectName: "readingSpinner"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.watch.isChecking
                }
            }
        }
    }
}
