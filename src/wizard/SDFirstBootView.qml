pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.Install
import Corvel.Wizard
import QtQuick

// The first-boot page: the journey header, the stage panel (card in with its eject row, looking
// for the Pi, installing, failed, hub up with the hand-over), the problems and details blocks,
// and the footer with its stop confirmation. Every rule and text comes from SDFirstBootModel;
// texts from the Pi, the card or the hub are plain text.
Column {
    id: page

    property StageCallbacks callbacks
    property WizardServices services
    readonly property SDFirstBootModel model: boot

    spacing: 24

    SDFirstBootModel {
        id: boot
        services: page.services
        callbacks: page.callbacks
    }

    Component.onCompleted: boot.appear()
    Component.onDestruction: boot.disappear()

    // Return is the page's default action where the panel has one. The monitor's own checks never
    // hold a button back: only an action the user started does.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: !discard.visible && boot.accessIsClear
                 && ((boot.panel === SDFirstBootPanel.CardIn && boot.canEject)
                     || (boot.panel === SDFirstBootPanel.Failed && !boot.isActing)
                     || boot.panel === SDFirstBootPanel.HubUp)
        onActivated: {
            if (boot.panel === SDFirstBootPanel.CardIn)
                boot.ejectCard()
            else if (boot.panel === SDFirstBootPanel.Failed)
                boot.retryInstall()
            else
                boot.claimHub()
        }
    }

    JourneyHeader {
        width: page.width
        journey: SetupJourney.Card
        current: boot.currentStep
        allDone: false
    }

    // While the local network may not be reached, a note stands in for the panel.
    FocusPanel {
        objectName: "accessPanel"
        width: page.width
        visible: !boot.accessIsClear
        icon: "network"
        tone: FocusTone.Action
        title: boot.texts.accessTitle
        message: boot.texts.accessMessage
    }

    FocusPanel {
        id: panel
        objectName: "stagePanel"
        width: page.width
        visible: boot.accessIsClear
        icon: boot.head.icon
        tone: boot.head.tone
        title: boot.head.title
        message: boot.head.message

        // Card in: the eject row and what the last eject left to say.
        Column {
            objectName: "cardInContent"
            width: parent.width
            visible: boot.panel === SDFirstBootPanel.CardIn
            spacing: 14

            Flow {
                width: parent.width
                spacing: 14
                AccentButtonStyle {
                    id: ejectButton
                    objectName: "ejectButton"
                    visible: boot.canEject
                    text: boot.ejectButtonTitle
                    onClicked: boot.ejectCard()
                }
                Spinner {
                    objectName: "ejectSpinner"
                    visible: boot.isEjecting
                    diameter: 14
                    y: 7
                }
                CorvelText {
                    objectName: "ejectHint"
                    width: Math.min(implicitWidth, parent.width)
                    height: Math.max(implicitHeight, ejectButton.visible ? ejectButton.height : 0)
                    verticalAlignment: Text.AlignVCenter
                    text: boot.ejectHint
                    size: 12
                    color: CorvelPalette.inkTertiary
                    wrapMode: Text.Wrap
                }
            }
            WarningBanner {
                objectName: "ejectNote"
                width: parent.width
                visible: boot.ejectNote.length > 0
                text: boot.ejectNote
            }
        }

        // Looking, installing and waiting: the summary bar, the status row and its caption.
        Column {
            objectName: "watchContent"
            width: parent.width
            visible: boot.panel === SDFirstBootPanel.Looking || boot.panel === SDFirstBootPanel.Installing
            spacing: 12

            InstallSummaryBar {
                width: parent.width
                visible: boot.panel === SDFirstBootPanel.Installing && boot.showsSummaryBar
                progress: boot.progress
            }
            LiveStatus {
                objectName: "statusRow"
                width: parent.width
                label: boot.statusLabel
                isBusy: boot.isChecking
                progress: boot.statusProgress
                actionLabel: boot.statusActionLabel
                isActionDisabled: boot.isChecking
                actionHandler: () => boot.checkNow()
            }
            CorvelText {
                objectName: "watchCaption"
                width: parent.width
                text: boot.watchCaption
                textFormat: Text.PlainText
                size: 12
                color: CorvelPalette.inkTertiary
                wrapMode: Text.Wrap
            }
        }

        // Failed: the installer's first error, then the two ways on.
        Column {
            objectName: "failedContent"
            width: parent.width
            visible: boot.panel === SDFirstBootPanel.Failed
            spacing: 14

            CardNoteBox {
                objectName: "failedText"
                width: parent.width
                visible: boot.failedText.length > 0
                text: boot.failedText
            }
            Row {
                spacing: 12
                AccentButtonStyle {
                    objectName: "retryButton"
                    text: boot.texts.retryInstall
                    enabled: !boot.isActing
                    onClicked: boot.retryInstall()
                }
                QuietButtonStyle {
                    objectName: "restartButton"
                    text: boot.texts.restartPi
                    enabled: !boot.isActing
                    onClicked: boot.restartPi()
                }
            }
        }

        // Hub up: what the hub can do, the claim row and, when needed, the pairing-code help.
        Column {
            objectName: "handOverContent"
            width: parent.width
            visible: boot.panel === SDFirstBootPanel.HubUp
            spacing: 14

            FactRow {
                width: parent.width
                visible: boot.capabilitiesFact.length > 0
                icon: "antenna.radiowaves.left.and.right"
                text: boot.capabilitiesFact
                tone: FactRowTone.Positive
            }
            FactRow {
                width: parent.width
                visible: boot.showsRadioNote
                icon: "dial.medium"
                text: boot.texts.radioNote
                tone: FactRowTone.Neutral
            }
            Flow {
                width: parent.width
                spacing: 14
                AccentButtonStyle {
                    id: claimButton
                    objectName: "claimButton"
                    text: boot.texts.claimHub
                    onClicked: boot.claimHub()
                }
                CorvelText {
                    objectName: "claimCaption"
                    visible: boot.showsClaimCaption
                    width: Math.min(implicitWidth, parent.width)
                    height: Math.max(implicitHeight, claimButton.height)
                    verticalAlignment: Text.AlignVCenter
                    text: boot.texts.claimCaption
                    size: 12
                    color: CorvelPalette.inkTertiary
                    wrapMode: Text.Wrap
                }
            }
            FactRow {
                objectName: "ownerNote"
                width: parent.width
                visible: boot.handOverNote === HandOverNote.Owner
                icon: "person.crop.circle.badge.checkmark"
                text: boot.texts.ownerNote
                tone: FactRowTone.Neutral
            }
            Column {
                objectName: "pairingHelp"
                width: parent.width
                visible: boot.handOverNote === HandOverNote.PairingHelp
                spacing: 12
                CardNoteBox {
                    width: parent.width
                    text: boot.pairingHelpText
                }
                Row {
                    spacing: 12
                    QuietButtonStyle {
                        objectName: "readCodeButton"
                        text: boot.texts.readCodeAgain
                        enabled: !boot.isActing
                        onClicked: boot.readCodeAgain()
                    }
                    Spinner {
                        visible: boot.isChecking
                        diameter: 14
                        y: 7
                    }
                }
                LogConsole {
                    width: parent.width
                    height: 64
                    lines: [boot.texts.pairingCodeCommand]
                    selectable: true
                }
            }
        }
    }

    // The problems block.
    Column {
        objectName: "problemsBlock"
        width: page.width
        visible: boot.accessIsClear && boot.hasProblems
        spacing: 14

        Column {
            width: parent.width
            visible: boot.signInProblem.length > 0
            spacing: 12
            WarningBanner {
                objectName: "signInProblem"
                width: parent.width
                text: boot.signInProblem
            }
            AccentButtonStyle {
                objectName: "forgetKeysButton"
                visible: boot.showsForgetKeys
                text: boot.texts.forgetKeys
                onClicked: boot.resetHostKeys()
            }
            DetailsDisclosure {
                objectName: "watchLogDisclosure"
                width: parent.width
                visible: boot.watchLogCommand.length > 0
                label: boot.texts.watchLogLabel
                LogConsole {
                    width: page.width
                    height: 72
                    lines: boot.watchLogCommand
                    selectable: true
                }
            }
        }
        WarningBanner {
            width: parent.width
            visible: boot.hubUnreachableNote.length > 0
            text: boot.hubUnreachableNote
        }
        WarningBanner {
            objectName: "actionProblem"
            width: parent.width
            visible: boot.actionProblem.length > 0
            text: boot.actionProblem
        }
        InstallWarnings {
            width: parent.width
            progress: boot.progress
        }
        Column {
            objectName: "overdueNote"
            width: parent.width
            visible: boot.stepIsOverdue
            spacing: 12
            WarningBanner {
                width: parent.width
                text: boot.texts.overdue
            }
            AccentButtonStyle {
                objectName: "overdueRestartButton"
                text: boot.texts.restartPi
                enabled: !boot.isActing
                onClicked: boot.restartPi()
            }
        }
    }

    // The details block.
    Column {
        objectName: "detailsBlock"
        width: page.width
        visible: boot.accessIsClear && boot.hasDetails
        spacing: 14

        DetailsDisclosure {
            objectName: "adviceDisclosure"
            width: parent.width
            visible: boot.showsAdvice
            label: boot.texts.adviceLabel
            Item {
                width: page.width
                implicitHeight: tipsColumn.implicitHeight + 32
                CardSurface {
                    anchors.fill: parent
                    fill: CorvelPalette.card
                    cornerRadius: 12
                    bordered: false
                    elevated: false
                }
                Column {
                    id: tipsColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 9
                    Repeater {
                        model: boot.texts.tips
                        CorvelText {
                            required property string modelData
                            width: tipsColumn.width
                            text: modelData
                            size: 12
                            color: CorvelPalette.inkSecondary
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
        DetailsDisclosure {
            objectName: "stepsDisclosure"
            width: parent.width
            visible: boot.showsInstallDetails
            label: boot.stepsLabel
            startsOpen: boot.stepsStartOpen
            Column {
                width: page.width
                spacing: 14
                InstallChecklist {
                    width: parent.width
                    progress: boot.progress
                }
                LogConsole {
                    width: parent.width
                    height: 280
                    visible: boot.hasLog
                    lines: boot.logLines
                    excerptable: true
                    selectable: true
                }
            }
        }
        DetailsDisclosure {
            objectName: "terminalDisclosure"
            width: parent.width
            visible: boot.terminalCommands.length > 0
            label: boot.texts.terminalLabel
            LogConsole {
                width: page.width
                height: 132
                lines: boot.terminalCommands
                selectable: true
            }
        }
        DetailsDisclosure {
            objectName: "changesDisclosure"
            width: parent.width
            visible: boot.narration.length > 0
            label: boot.texts.changesLabel
            LogConsole {
                width: page.width
                height: 120
                lines: boot.narration
                selectable: true
            }
        }
    }

    // The footer: the way back and, before the hub is up, the way out.
    Row {
        objectName: "footer"
        spacing: 14
        QuietButtonStyle {
            objectName: "backButton"
            anchors.verticalCenter: parent.verticalCenter
            text: boot.backTitle
            onClicked: boot.back()
        }
        PlainAccentButton {
            objectName: "stopButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: boot.showsStop
            text: boot.texts.stop
            onClicked: boot.askToStop()
        }
    }

    ConfirmationDialog {
        id: discard
        objectName: "discardDialog"
        shown: boot.showsDiscard
        title: boot.texts.discardTitle
        message: boot.texts.discardMessage
        confirmLabel: boot.texts.discardConfirm
        cancelLabel: boot.texts.discardKeep
        destructive: true
        onConfirmed: boot.forgetCard()
        onDismissed: boot.dismissStop()
    }
}
