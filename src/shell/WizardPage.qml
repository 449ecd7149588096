import Corvel.Shell
import Corvel.Wizard
import QtQuick

// The "Set up a hub" page: the wizard over the window's services (its shared store, browser and
// local-network standing); its "Open" selects the saved hub. The main window loads this file by
// its URL only when the page is routed, so the wizard's own files are loaded when someone sets
// up a hub, not before the window's first frame.
WizardView {
    required property RootController root

    objectName: "wizardPage"
    services: root.wizardServices
    onOpenHub: hubID => root.openHub(hubID)
}
