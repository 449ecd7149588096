import Corvel.Design
import Corvel.Wizard
import QtQuick
import QtQuick.Controls

// The "Set up a hub" destination: one page for the wizard's current stage in a scrolling column
// (at most 720 wide, margins 28 at the sides, 36 above and 32 below). A stage change fades the
// old page out and the new one in, and puts the keyboard focus on the new page's heading (else
// its first control) when the focus was in the wizard, so a screen reader reads where the user
// is; the focused control is always scrolled into sight. The shell builds a fresh view each time
// the destination is shown and hands it the shared browser and hub store; `openHub` asks it to
// open a saved hub.
Flickable {
    id: root

    property QtObject browser
    property QtObject hubStore
    // The app's LocalNetworkAccess; none counts as clear.
    property QtObject localNetwork
    readonly property WizardModel wizard: wizardModel
    readonly property Item currentPage: host.current

    signal openHub(string hubID)

    contentWidth: width
    contentHeight: Math.max(height, host.height + 36 + 32)
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

    WizardModel {
        id: wizardModel
        onOpenHubRequested: hubID => root.openHub(hubID)
        onStageChanged: root.showStage()
    }

    // A click on empty space ends text editing.
    MouseArea {
        width: root.contentWidth
        height: root.contentHeight
        onClicked: LayoutHelpers.clearKeyboardFocus()
    }

    Item {
        id: host

        property StageSlot current: null

        x: Math.max(28, (root.width - width) / 2)
        y: 36
        width: Math.max(0, Math.min(720, root.width - 56))
        height: current ? current.implicitHeight : 0
    }

    Component {
        id: slotComponent
        StageSlot {}
    }

    // One component per page; each page gets its stage's callbacks and inputs as initial
    // values, not bindings, so it keeps the callbacks of its own stage. The shared objects are
    // bindings: the shell may hand them over after the view is built.
    Component {
        id: pickerComponent
        TargetPickerView {}
    }

    Component {
        id: sdCardComponent
        SDCardView {}
    }

    Component {
        id: claimComponent
        ClaimHubView {}
    }

    Component {
        id: doneComponent
        WizardDoneView {}
    }

    Component {
        id: piInstallComponent
        PiInstallView {}
    }

    Component {
        id: sdFirstBootComponent
        SDFirstBootView {}
    }

    Component {
        id: placeholderComponent
        PlaceholderPage {}
    }

    function makePage(slot) {
        if (wizardModel.stageKind === WizardStageKind.ChooseTarget) {
            const picker = pickerComponent.createObject(slot, {
                callbacks: wizardModel.callbacks
            }) as TargetPickerView
            picker.browser = Qt.binding(() => root.browser)
            picker.hubStore = Qt.binding(() => root.hubStore)
            return picker
        }
        if (wizardModel.stageKind === WizardStageKind.PiInstall) {
            const install = piInstallComponent.createObject(slot, {
                callbacks: wizardModel.callbacks
            }) as PiInstallView
            install.hubStore = Qt.binding(() => root.hubStore)
            install.localNetwork = Qt.binding(() => root.localNetwork)
            return install
        }
        if (wizardModel.stageKind === WizardStageKind.SdCard)
            return sdCardComponent.createObject(slot, { callbacks: wizardModel.callbacks })
        if (wizardModel.stageKind === WizardStageKind.Claim) {
            const claim = claimComponent.createObject(slot, {
                callbacks: wizardModel.callbacks,
                hubStore: root.hubStore
            }) as ClaimHubView
            claim.hubStore = Qt.binding(() => root.hubStore)
            return claim
        }
        if (wizardModel.stageKind === WizardStageKind.Done) {
            const done = doneComponent.createObject(slot, {
                callbacks: wizardModel.callbacks,
                hubStore: root.hubStore
            }) as WizardDoneView
            done.hubStore = Qt.binding(() => root.hubStore)
            return done
        }
        if (wizardModel.stageKind === WizardStageKind.SdFirstBoot) {
            const firstBoot = sdFirstBootComponent.createObject(slot, {
                callbacks: wizardModel.callbacks
            }) as SDFirstBootView
            firstBoot.browser = Qt.binding(() => root.browser)
            firstBoot.localNetwork = Qt.binding(() => root.localNetwork)
            return firstBoot
        }
        return placeholderComponent.createObject(slot, {
            callbacks: wizardModel.callbacks,
            stage: wizardModel.stage
        })
    }

    function showStage() {
        const hadFocus = root.holdsFocus()
        if (host.current)
            host.current.leaving = true
        const slot = slotComponent.createObject(host) as StageSlot
        slot.width = Qt.binding(() => host.width)
        slot.page = root.makePage(slot)
        host.current = slot
        root.contentY = 0
        if (hadFocus)
            stageFocus.restart()
    }

    // Whether the keyboard focus is in the wizard (or nowhere in the window).
    function holdsFocus(): bool {
        const item = root.Window.activeFocusItem
        if (!item || item === root.Window.contentItem)
            return true
        for (let p = item; p; p = p.parent) {
            if (p === root)
                return true
        }
        return false
    }

    // The first heading in the page, depth first.
    function headingIn(item: Item): Item {
        if (item instanceof CorvelText && (item as CorvelText).isHeading && item.visible)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = root.headingIn(item.children[i])
            if (found)
                return found
        }
        return null
    }

    function focusStage() {
        const slot = host.current
        if (!slot || !slot.page)
            return
        const heading = root.headingIn(slot.page)
        if (heading) {
            heading.forceActiveFocus(Qt.OtherFocusReason)
            return
        }
        const first = slot.page.nextItemInFocusChain(true)
        if (first)
            first.forceActiveFocus(Qt.TabFocusReason)
    }

    // After the new page has been laid out.
    Timer {
        id: stageFocus
        interval: 0
        onTriggered: root.focusStage()
    }

    // The focused control, when it is in the wizard, is scrolled into sight.
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const item = root.Window.activeFocusItem
            let inside = false
            for (let p = item; p && !inside; p = p.parent)
                inside = p === host
            if (!inside)
                return
            const at = item.mapToItem(root.contentItem, 0, 0)
            root.contentY = LayoutHelpers.revealedContentY(root.contentY, root.height, root.contentHeight, at.y,
                                                           item.height, 16)
        }
    }

    Component.onCompleted: showStage()
}
