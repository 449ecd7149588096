import Corvel.Design
import Corvel.Wizard
import QtQuick

// Launching and watching until the watching panel takes this place: the launch's status line,
// then the monitor's stage.
FocusPanel {
    id: panel

    required property PiInstallModel page

    icon: "shippingbox"
    tone: FocusTone.Waiting
    title: page.host
    message: page.phase === PiInstallPhase.Launching ? page.launchingStatus : ""

    LiveStatus {
        width: parent.width
        label: panel.page.phase === PiInstallPhase.Launching ? panel.page.launchingStatus : panel.page.pendingHost
        isBusy: true
    }
}
