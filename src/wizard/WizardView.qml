import Corvel.Design
import Corvel.Wizard
import QtQuick
import QtQuick.Controls

// The "Set up a hub" destination: one page for the wizard's current stage in a scrolling column
// (at most 720 wide, margins 28 at the sides, 36 above and 32 below). A stage change fades the
// old page out and the new one in, and puts the keyboard focus on the new page's heading (else
// its first control) when the focus was in the wizard, so a screen reader reads where the user
// is; the focused control is always scrolled into sight. The shell builds a fresh view each time
// the destination is shown and hands it the pages' services (the app's over its shared objects; a
// test's with its fakes); `openHub` asks it to open a saved hub.
Flickable {
    id: root

    // What every page reaches outside itself; none: the real services without a store, a browser
    // or a standing (which counts as clear).
    property WizardServices services
    readonly property WizardModel wizard: wizardModel
    readonly property Item currentPage: host.current

    signal openHub(string hubID)

    contentWidth: width
    contentHeight: Math.max(height, host.height + 36 + 32)
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    // The focused control is always scrolled into sight.
    FollowsFocus.enabled: true
    FollowsFocus.margin: 16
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
    // values, not bindings, so it keeps the callbacks of its own stage. The services are an
    // initial value, so the page takes its own before it appears, and then a binding: the shell
    // may hand them over after the view is built.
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
        const inputs = { callbacks: wizardModel.callbacks, services: root.services }
        let page = null
        if (wizardModel.stageKind === WizardStageKind.ChooseTarget)
            page = pickerComponent.createObject(slot, inputs) as TargetPickerView
        else if (wizardModel.stageKind === WizardStageKind.PiInstall)
            page = piInstallComponent.createObject(slot, inputs) as PiInstallView
        else if (wizardModel.stageKind === WizardStageKind.Claim)
            page = claimComponent.createObject(slot, inputs) as ClaimHubView
        else if (wizardModel.stageKind === WizardStageKind.Done)
            page = doneComponent.createObject(slot, inputs) as WizardDoneView
        else if (wizardModel.stageKind === WizardStageKind.SdFirstBoot)
            page = sdFirstBootComponent.createObject(slot, inputs) as SDFirstBootView
        if (page) {
            page.services = Qt.binding(() => root.services)
            return page
        }
        if (wizardModel.stageKind === WizardStageKind.SdCard)
            return sdCardComponent.createObject(slot, { callbacks: wizardModel.callbacks })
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

    // The control that has the focus on the page (FollowsFocus keeps it in sight).
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const item = root.Window.activeFocusItem
            let inside = false
            for (let p = item; p && !inside; p = p.parent)
                inside = p === host
            if (!inside) {
                root.keepFocusOnPage(item)
                return
            }
            const at = item.mapToItem(root.contentItem, 0, 0)
            root.focusOnPage = item
            root.focusSlot = host.current
            root.focusOnPageY = at.y
        }
    }

    // The control that last had the focus on the page, and where it was. When it goes from the
    // page (a chosen card's row hidden with its list), the focus moves on to the page's next
    // control, where the user was, instead of falling back to the window (the next Tab would
    // start again at the sidebar).
    property Item focusOnPage: null
    property Item focusSlot: null
    property real focusOnPageY: 0

    // Whether the focus is on no control of the page: nowhere, on the window or the view itself,
    // or still on the control that was hidden (Qt Quick leaves it there).
    function focusIsLost(now: Item): bool {
        if (!now || now === root.Window.contentItem || now === root || now === root.contentItem)
            return true
        return now === root.focusOnPage && !now.visible
    }

    function keepFocusOnPage(now: Item) {
        const gone = !root.focusOnPage || !root.focusOnPage.visible
        if (root.focusIsLost(now) && gone && root.focusSlot && root.focusSlot === host.current)
            focusOnward.restart()
    }

    Connections {
        target: root.focusOnPage
        function onVisibleChanged() {
            if (!root.focusOnPage.visible && root.focusOnPage.activeFocus && root.focusSlot === host.current)
                focusOnward.restart()
        }
    }

    function focusNextOnPage() {
        const slot = host.current
        if (!slot || !slot.page || slot !== root.focusSlot || !root.focusIsLost(root.Window.activeFocusItem))
            return
        // A page that places its own focus when its content changes (the SSH install page's
        // phases) does it here too.
        const placeFocus = Reflect.get(slot.page, "focusPhase")
        if (typeof placeFocus === "function") {
            placeFocus.call(slot.page)
            return
        }
        // The page's Tab stops in order; the first that ends below where the focus was.
        let first = null
        let last = null
        let item = slot.page
        for (let i = 0; i < 200; ++i) {
            item = item.nextItemInFocusChain(true)
            if (!item || !root.holds(slot.page, item) || item === first)
                break
            if (!first)
                first = item
            const at = item.mapToItem(root.contentItem, 0, 0)
            if (at.y + item.height > root.focusOnPageY) {
                item.forceActiveFocus(Qt.TabFocusReason)
                return
            }
            last = item
        }
        if (last)
            last.forceActiveFocus(Qt.TabFocusReason)
    }

    function holds(page: Item, item: Item): bool {
        for (let p = item; p; p = p.parent) {
            if (p === page)
                return true
        }
        return false
    }

    Timer {
        id: focusOnward
        interval: 0
        onTriggered: root.focusNextOnPage()
    }

    Component.onCompleted: showStage()
}
