import Corvel.Design
import Corvel.Wizard
import QtQuick

// The SSH install page: the journey header, the panel of the current phase (or the local-network
// panel while the network may not be reached), the notes, the area below the panel and the
// bottom bar. Every rule and text comes from PiInstallModel; texts from the Pi are plain text.
Column {
    id: view

    property StageCallbacks callbacks
    property WizardServices services
    readonly property PiInstallModel model: page

    spacing: 24

    PiInstallModel {
        id: page
        services: view.services
        callbacks: view.callbacks
    }

    Component.onCompleted: page.appear()
    Component.onDestruction: page.disappear()

    // Return is the default action of the sign-in, refusal and confirm pages.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: page.standingClear && (page.phase === PiInstallPhase.Blocked || page.phase === PiInstallPhase.Confirm)
        onActivated: page.phase === PiInstallPhase.Blocked ? page.startCheck() : page.install()
    }

    JourneyHeader {
        width: view.width
        journey: SetupJourney.Ssh
        current: page.journeyStep
        allDone: false
    }

    FocusPanel {
        objectName: "localNetworkPanel"
        width: view.width
        visible: !page.standingClear
        icon: "network"
        tone: FocusTone.Waiting
        title: page.texts.localNetworkTitle
        message: page.texts.localNetworkMessage
    }

    Item {
        objectName: "phasePanel"
        width: view.width
        visible: page.standingClear
        implicitHeight: choose.visible ? choose.implicitHeight
                      : signIn.visible ? signIn.implicitHeight
                      : blocked.visible ? blocked.implicitHeight
                      : confirm.visible ? confirm.implicitHeight
                      : watchSlot.implicitHeight

        PiChoosePanel {
            id: choose
            objectName: "choosePanel"
            width: parent.width
            visible: page.phase === PiInstallPhase.Choose
            page: view.model
        }
        PiSignInPanel {
            id: signIn
            objectName: "signInPanel"
            width: parent.width
            visible: page.phase === PiInstallPhase.SignIn || page.phase === PiInstallPhase.Checking
            page: view.model
        }
        PiBlockedPanel {
            id: blocked
            objectName: "blockedPanel"
            width: parent.width
            visible: page.phase === PiInstallPhase.Blocked
            page: view.model
        }
        PiConfirmPanel {
            id: confirm
            objectName: "confirmPanel"
            width: parent.width
            visible: page.phase === PiInstallPhase.Confirm
            page: view.model
        }
        // Launching and watching.
        PiInstallWatchPanel {
            id: watchSlot
            objectName: "watchPanel"
            width: parent.width
            watch: page.watch
        }
    }

    PiInstallNotes {
        objectName: "notes"
        width: view.width
        visible: page.standingClear && page.watch.hasInstallNotes
        watch: page.watch
    }

    PiAddressBox {
        objectName: "addressBox"
        width: view.width
        visible: page.standingClear && page.phase === PiInstallPhase.Choose
        page: view.model
    }

    PiInstallSummary {
        objectName: "summary"
        width: view.width
        visible: page.standingClear && page.phase === PiInstallPhase.Confirm
        page: view.model
    }

    PiInstallDetails {
        objectName: "details"
        width: view.width
        visible: page.standingClear && page.watch.showsDetails
        watch: page.watch
    }

    PiInstallBottomBar {
        objectName: "bottomBar"
        width: view.width
        watch: page.watch
    }
}
