import Corvel.Design
import Corvel.Wizard
import QtQuick
import QtTest

// The real WizardView: the path cards, the resume cards from records on disk, discarding, Back
// from every page that stands in for a later one, and the services each view hands its pages.
Item {
    id: scene
    width: 900
    height: 900

    Component {
        id: viewComponent
        WizardView {
            width: scene.width
            height: scene.height
            services: wizardServices
        }
    }

    Component {
        id: otherViewComponent
        WizardView {
            width: scene.width
            height: scene.height
            services: otherWizardServices
        }
    }

    TestCase {
        name: "WizardView"
        when: windowShown

        function makeView() {
            const view = createTemporaryObject(viewComponent, scene)
            verify(view)
            return view
        }

        function settledPage(view, kind) {
            tryCompare(view.wizard, "stageKind", kind)
            const slot = view.currentPage
            tryVerify(() => slot.page !== null)
            tryCompare(slot, "opacity", 1)
            return slot.page
        }

        function init() {
            records.clear()
        }

        function test_pathCardsAndBack_data() {
            return [
                { tag: "SD card", path: "sdCardPath", kind: WizardStageKind.SdCard },
                { tag: "running Pi", path: "runningPiPath", kind: WizardStageKind.PiInstall },
            ]
        }

        function test_pathCardsAndBack(data) {
            const view = makeView()
            let page = settledPage(view, WizardStageKind.ChooseTarget)
            mouseClick(findChild(page, data.path))
            page = settledPage(view, data.kind)
            mouseClick(findChild(page, "backButton"))
            settledPage(view, WizardStageKind.ChooseTarget)
        }

        // Each view's pages take that view's services, whichever was made last, and read them
        // before they seed themselves (the SSH install page's user is the remembered Pi's).
        function test_eachViewHandsItsOwnServicesToItsPages() {
            const view = makeView()
            const other = createTemporaryObject(otherViewComponent, scene)
            verify(other)
            settledPage(view, WizardStageKind.ChooseTarget)
            settledPage(other, WizardStageKind.ChooseTarget)
            view.wizard.callbacks.pickPi()
            other.wizard.callbacks.pickPi()
            const page = settledPage(view, WizardStageKind.PiInstall)
            const otherPage = settledPage(other, WizardStageKind.PiInstall)
            compare(page.model.services, wizardServices)
            compare(otherPage.model.services, otherWizardServices)
            compare(page.model.user, "ada")
            compare(otherPage.model.user, "bea")
        }

        function test_noRecordsNoResumeCards() {
            const view = makeView()
            const page = settledPage(view, WizardStageKind.ChooseTarget)
            verify(!findChild(page, "installResume").visible || !page.model.hasPendingInstall)
            compare(page.model.hasPendingInstall, false)
            compare(page.model.hasPendingCard, false)
            compare(page.model.found.count, 0)
        }

        function test_resumeCardsOpenTheirStages_data() {
            return [
                { tag: "install", card: "installResume", kind: WizardStageKind.PiInstall },
                { tag: "card", card: "cardResume", kind: WizardStageKind.SdFirstBoot },
            ]
        }

        function test_resumeCardsOpenTheirStages(data) {
            records.savePendingInstall(300, "")
            records.savePendingCard(86400 + 60)
            const view = makeView()
            let page = settledPage(view, WizardStageKind.ChooseTarget)
            const installCard = findChild(page, "installResume")
            const cardCard = findChild(page, "cardResume")
            verify(installCard.visible)
            verify(cardCard.visible)
            // The install card comes first.
            verify(installCard.mapToItem(page, 0, 0).y < cardCard.mapToItem(page, 0, 0).y)
            compare(findChild(installCard, "message").text.indexOf("A Raspberry Pi at 10.0.0.7 started installing the hub 5 minutes ago."), 0)
            mouseClick(findChild(findChild(page, data.card), "openButton"))
            page = settledPage(view, data.kind)
            mouseClick(findChild(page, "backButton"))
            page = settledPage(view, WizardStageKind.ChooseTarget)
            // Coming back reads both records again.
            verify(page.model.hasPendingInstall)
            verify(page.model.hasPendingCard)
        }

        function test_discard_data() {
            return [
                { tag: "keep install", card: "installResume", confirm: false },
                { tag: "discard install", card: "installResume", confirm: true },
                { tag: "discard card", card: "cardResume", confirm: true },
            ]
        }

        // The link asks first, as a destructive question: Return and Escape (and "Keep it")
        // keep the record; only the action, reached by Tab or clicked, forgets it.
        function test_discard(data) {
            records.savePendingInstall(60, "Raspberry Pi 5")
            records.savePendingCard(60)
            const view = makeView()
            const page = settledPage(view, WizardStageKind.ChooseTarget)
            const card = findChild(page, data.card)
            const link = findChild(card, "discardLink")
            const dialog = findChild(card, "discardDialog")
            for (const key of [Qt.Key_Return, Qt.Key_Escape]) {
                link.forceActiveFocus(Qt.TabFocusReason)
                keyClick(Qt.Key_Space)
                tryCompare(dialog, "opened", true)
                // As drawn (the label keeps 8 bits a channel).
                compare(String(findChild(dialog.footer, "confirmationAction").contentItem.color), String(CorvelPalette.critical))
                compare(findChild(dialog.footer, "confirmationCancel").text, "Keep it")
                tryVerify(() => findChild(dialog.footer, "confirmationCancel").activeFocus)
                keyClick(key)
                tryCompare(dialog, "visible", false)
                verify(records.pendingInstallExists())
                verify(records.pendingCardExists())
            }
            mouseClick(link)
            tryCompare(dialog, "opened", true)
            mouseClick(findChild(dialog.footer, data.confirm ? "confirmationAction" : "confirmationCancel"))
            tryCompare(dialog, "visible", false)
            const isInstall = data.card === "installResume"
            compare(page.model.hasPendingInstall, !(data.confirm && isInstall))
            compare(page.model.hasPendingCard, !(data.confirm && !isInstall))
            compare(records.pendingInstallExists(), !(data.confirm && isInstall))
            compare(records.pendingCardExists(), !(data.confirm && !isInstall))
            compare(view.wizard.stageKind, WizardStageKind.ChooseTarget)
        }
    }
}
