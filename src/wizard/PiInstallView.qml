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

    // Return is the default action of the sign-in, refusal and confirm pages, wherever the focus
    // is on the page.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: page.standingClear && ((page.phase === PiInstallPhase.SignIn && page.canStartCheck)
                                        || page.phase === PiInstallPhase.Blocked
                                        || page.phase === PiInstallPhase.Confirm)
        onActivated: page.phase === PiInstallPhase.Confirm ? page.install() : page.startCheck()
    }

    // A phase that appears takes the focus from the one before (which may have kept it on a
    // control it hid), once its panel is laid out.
    Connections {
        target: page
        function onPhaseChanged() { phaseFocus.restart() }
    }
    Timer {
        id: phaseFocus
        interval: 0
        onTriggered: view.focusPhase()
    }

    // The panel of the current phase.
    function phasePanel(): FocusPanel {
        if (page.phase === PiInstallPhase.Choose)
            return choose
        if (page.phase === PiInstallPhase.SignIn || page.phase === PiInstallPhase.Checking)
            return signIn
        if (page.phase === PiInstallPhase.Blocked)
            return blocked
        if (page.phase === PiInstallPhase.Confirm)
            return confirm
        return watchSlot
    }

    // When the focus is on this page (or nowhere) and not on a control the current panel shows,
    // the sign-in panel puts it in its first field to fill and any other panel on its title.
    function focusPhase() {
        const item = view.Window.activeFocusItem
        let inView = !item || item === view.Window.contentItem
        let inPanel = false
        const panel = view.phasePanel()
        for (let p = item; p && !inView; p = p.parent) {
            inPanel = inPanel || p === panel
            inView = p === view
        }
        if (!inView || !page.standingClear || (inPanel && item.visible))
            return
        if (panel === signIn)
            signIn.focusFirstField()
        else
            panel.focusTitle()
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
