import Corvel.Shell
import Corvel.Wizard
import QtQuick

// The "Set up a hub" page: the wizard over the window's services (its shared store, browser and
// local-network standing); its "Open" selects the saved hub, and "Set up a hub" clicked again
// starts over from the done and first-boot pages. The main window loads this file by its URL
// only when the page is routed, so the wizard's own files are loaded when someone sets up a hub,
// not before the window's first frame.
WizardView {
    id: page

    required property RootController root

    objectName: "wizardPage"
    services: root.wizardServices
    onOpenHub: hubID => root.openHub(hubID)

    // "Set up a hub" clicked again: the done and first-boot pages go back to the start.
    Connections {
        target: page.root
        function onSetUpHubChosenAgain() {
            page.wizard.setUpHubChosenAgain();
        }
    }
}
