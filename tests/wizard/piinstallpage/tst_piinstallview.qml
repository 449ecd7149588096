import Corvel.Design
import Corvel.Wizard
import QtQuick
import QtTest

// The SSH install page in the real WizardView: the list the finder fills, the address typed by
// hand, sign-in and checking, refusals with and without the imager link, the confirm page with
// its facts and Zigbee choice, launching and watching; the tips when no machine is found.
// Screenshots of every phase.
Item {
    id: scene
    width: 900
    height: 1250

    Rectangle {
        anchors.fill: parent
        color: CorvelPalette.canvas
    }

    Component {
        id: viewComponent
        WizardView {
            width: scene.width
            height: scene.height
            services: wizardServices
        }
    }

    TestCase {
        name: "PiInstallView"
        when: windowShown

        function init() {
            piLab.findMachines(true)
            piLab.nextCheck("fit")
            piLab.hold(false)
            piLab.launches(true)
        }

        // The SSH install page of a fresh wizard, settled.
        function openPage() {
            const view = createTemporaryObject(viewComponent, scene)
            verify(view)
            tryCompare(view.wizard, "stageKind", WizardStageKind.ChooseTarget)
            tryVerify(() => view.currentPage && view.currentPage.page !== null)
            tryCompare(view.currentPage, "opacity", 1)
            mouseClick(findChild(view.currentPage.page, "runningPiPath"))
            tryCompare(view.wizard, "stageKind", WizardStageKind.PiInstall)
            tryVerify(() => view.currentPage.page !== null && view.currentPage.page.model !== undefined)
            tryCompare(view.currentPage, "opacity", 1)
            return view.currentPage.page
        }

        function typeInto(field, text) {
            mouseClick(field)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        // Opens "Don't see your Pi?", types the address and continues.
        function pickByAddress(page, address) {
            const box = findChild(page, "addressBox")
            mouseClick(box, 30, 8)
            tryVerify(() => findChild(page, "addressField") !== null && findChild(page, "addressField").visible)
            const continueButton = findChild(page, "addressContinue")
            typeInto(findChild(page, "addressField"), "   ")
            compare(continueButton.enabled, false)
            typeInto(findChild(page, "addressField"), address)
            compare(page.model.manualHost.trim(), address)
            verify(continueButton.enabled)
            mouseClick(continueButton)
            compare(page.model.phase, PiInstallPhase.SignIn)
            compare(page.model.host, address)
        }

        function signIn(page, password) {
            typeInto(findChild(page, "passwordField"), password)
            mouseClick(findChild(page, "signInContinue"))
        }

        function waitPhase(page, phase) {
            tryCompare(page.model, "phase", phase)
            wait(50)
        }

        function test_choose() {
            const page = openPage()
            compare(page.model.phase, PiInstallPhase.Choose)
            tryCompare(page.model, "candidateCount", 2, 10000)
            tryCompare(page.model, "isSearching", false, 10000)
            const panel = findChild(page, "choosePanel")
            compare(panel.title, "Choose your Raspberry Pi")
            compare(page.model.searchStatus, "2 machines found")
            verify(findChild(page, "candidateList").visible)
            verify(!findChild(page, "tips").visible)
            const row = findChild(page, "candidate0")
            verify(row)
            compare(row.hasAction, true)
            wait(300)
            piLab.screenshot(page, "choose")
            // A plain row goes to sign-in for that machine.
            mouseClick(row)
            compare(page.model.phase, PiInstallPhase.SignIn)
            compare(page.model.host, row.host)
            // Back returns to the list.
            mouseClick(findChild(page, "backButton"))
            compare(page.model.phase, PiInstallPhase.Choose)
        }

        // With no machine found, the tips show; their numbers read at 4.5:1 as drawn.
        function test_noMachineTips() {
            piLab.findMachines(false)
            const page = openPage()
            tryCompare(page.model, "isSearching", false, 10000)
            compare(page.model.candidateCount, 0)
            const tips = findChild(page, "tips")
            verify(tips.visible)
            wait(300)
            piLab.screenshot(page, "choose-none")
            // The column of numbers (a lone "1" is one thin stem, which anti-aliasing greys).
            const number = findChild(tips, "tipNumber0")
            verify(number)
            const ratio = piLab.textContrast(tips, Qt.rect(0, 0, number.width, tips.height))
            verify(ratio >= 4.5, "the tips' numbers read at " + ratio.toFixed(2))
        }

        function test_addressSignInCheckingConfirm() {
            const page = openPage()
            pickByAddress(page, "10.0.0.5")
            compare(findChild(page, "signInPanel").title, "Sign in to 10.0.0.5")
            piLab.screenshot(page, "signin")
            piLab.hold(true)
            signIn(page, "hunter2")
            compare(page.model.phase, PiInstallPhase.Checking)
            verify(findChild(page, "checkingStatus").visible)
            compare(findChild(page, "backButton").enabled, false)
            wait(100)
            piLab.screenshot(page, "checking")
            piLab.release()
            waitPhase(page, PiInstallPhase.Confirm)
            verify(piLab.lastHadPassword())
            compare(findChild(page, "confirmPanel").title, "Ready to install on Raspberry Pi 4 Model B Rev 1.4")
            compare(findChild(page, "zigbeeChoice").visible, false)
            piLab.screenshot(page, "confirm")
            const summary = findChild(page, "summary")
            mouseClick(summary, 30, 8)
            wait(600)
            piLab.screenshot(page, "confirm-summary")
        }

        // Whether `item` lies inside `container`.
        function isInside(item, container) {
            for (let p = item; p; p = p.parent) {
                if (p === container)
                    return true
            }
            return false
        }

        // Sign-in by keyboard alone: the first field to fill has the focus when the page comes
        // (whichever way the Pi was chosen), Tab stays on the page, and Return starts the check.
        function test_signInByKeyboard_data() {
            return [
                { tag: "a found Pi", byAddress: false, blankUser: false },
                { tag: "an address typed", byAddress: true, blankUser: false },
                { tag: "no user name yet", byAddress: false, blankUser: true },
            ]
        }
        function test_signInByKeyboard(data) {
            const page = openPage()
            if (data.blankUser)
                page.model.user = ""
            if (data.byAddress) {
                mouseClick(findChild(page, "addressBox"), 30, 8)
                tryVerify(() => findChild(page, "addressField") !== null && findChild(page, "addressField").visible)
                const address = findChild(page, "addressField")
                address.requestFocus()
                for (const c of "10.0.0.11")
                    keyClick(c)
                compare(page.model.manualHost, "10.0.0.11")
                keyClick(Qt.Key_Return)
            } else {
                tryCompare(page.model, "candidateCount", 2, 10000)
                mouseClick(findChild(page, "candidate0"))
            }
            compare(page.model.phase, PiInstallPhase.SignIn)
            const signInPanel = findChild(page, "signInPanel")
            const userField = findChild(page, "userField")
            const passwordField = findChild(page, "passwordField")
            if (data.blankUser) {
                tryVerify(() => userField.isFocused)
                keyClick("p"); keyClick("i")
                compare(page.model.user, "pi")
                keyClick(Qt.Key_Tab)
            }
            tryVerify(() => passwordField.isFocused)
            // The next Tab goes on within the sign-in page, not to what the last phase hid.
            keyClick(Qt.Key_Tab)
            const next = page.Window.activeFocusItem
            verify(next && next.visible && isInside(next, signInPanel), next ? next.objectName : "nothing")
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            tryVerify(() => passwordField.isFocused)
            for (const c of "hunter2")
                keyClick(c)
            verify(page.model.hasPassword)
            piLab.hold(true)
            keyClick(Qt.Key_Return)
            compare(page.model.phase, PiInstallPhase.Checking)
            piLab.release()
            waitPhase(page, PiInstallPhase.Confirm)
            compare(piLab.lastUser(), "pi")
            verify(piLab.lastHadPassword())
            // The confirmation page takes the focus from the sign-in page.
            tryVerify(() => isInside(page.Window.activeFocusItem, findChild(page, "confirmPanel")))
        }

        function test_refusals_data() {
            return [
                { tag: "noInternet", imager: false },
                { tag: "unsupported", imager: true },
            ]
        }
        function test_refusals(data) {
            const page = openPage()
            pickByAddress(page, "10.0.0.6")
            piLab.nextCheck(data.tag)
            signIn(page, "pw")
            waitPhase(page, PiInstallPhase.Blocked)
            compare(findChild(page, "imagerLink").visible, data.imager)
            verify(findChild(page, "blockedProblem").visible)
            piLab.screenshot(page, "blocked-" + data.tag)
            mouseClick(findChild(page, "chooseAnother"))
            compare(page.model.phase, PiInstallPhase.Choose)
        }

        function test_signInProblem_data() {
            return [
                { tag: "signIn", required: false },
                { tag: "needsPassword", required: true },
            ]
        }
        function test_signInProblem(data) {
            const page = openPage()
            pickByAddress(page, "10.0.0.8")
            piLab.nextCheck(data.tag)
            signIn(page, "pw")
            waitPhase(page, PiInstallPhase.SignIn)
            compare(page.model.passwordRequired, data.required)
            verify(findChild(page, "pageSignInProblem").visible)
            compare(findChild(page, "forgetPageKey").visible, data.tag === "signIn")
            piLab.screenshot(page, "signin-" + data.tag)
        }

        function test_zigbeeChoice_data() {
            return [
                { tag: "radios", picker: true },
                { tag: "small", picker: false },
            ]
        }
        function test_zigbeeChoice(data) {
            const page = openPage()
            pickByAddress(page, "10.0.0.9")
            piLab.nextCheck(data.tag)
            signIn(page, "pw")
            waitPhase(page, PiInstallPhase.Confirm)
            verify(findChild(page, "zigbeeChoice").visible)
            mouseClick(findChild(page, "zigbeeToggle"))
            compare(page.model.enableZigbee, true)
            compare(findChild(page, "devicePicker").visible, data.picker)
            wait(200)
            piLab.screenshot(page, "confirm-" + data.tag)
            mouseClick(findChild(page, "installHub"))
            waitPhase(page, PiInstallPhase.Watching)
            compare(piLab.lastAdapter(), data.picker ? "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0" : "/dev/ttyUSB0")
        }

        function test_launching_data() {
            return [
                { tag: "launched", ok: true },
                { tag: "refused", ok: false },
            ]
        }
        function test_launching(data) {
            const page = openPage()
            pickByAddress(page, "10.0.0.10")
            signIn(page, "pw")
            waitPhase(page, PiInstallPhase.Confirm)
            piLab.launches(data.ok)
            piLab.hold(true)
            mouseClick(findChild(page, "installHub"))
            compare(page.model.phase, PiInstallPhase.Launching)
            compare(findChild(page, "backButton").enabled, false)
            if (data.ok)
                piLab.screenshot(page, "launching")
            piLab.release()
            waitPhase(page, data.ok ? PiInstallPhase.Watching : PiInstallPhase.Confirm)
            if (data.ok) {
                compare(page.model.hasPassword, false)
                compare(page.model.journeyStep, 3)
                piLab.screenshot(page, "watching")
            } else {
                verify(findChild(page, "pageLaunchProblem").visible)
                compare(page.model.hasPassword, true)
                piLab.screenshot(page, "launch-refused")
            }
        }

        function focusOnPage(page) {
            for (let item = page.Window.activeFocusItem; item; item = item.parent) {
                if (item === page)
                    return page.Window.activeFocusItem.activeFocusOnTab
            }
            return false
        }

        // From the keyboard: every stop of each phase shows its focus ring, and a machine chosen
        // with Return leaves the focus on the page.
        function test_focusRings() {
            const page = openPage()
            tryCompare(page.model, "candidateCount", 2, 10000)
            tryCompare(page.model, "isSearching", false, 10000)
            compare(focusRings.tabThrough(page), "")
            const row = findChild(page, "candidate0")
            keyClick(Qt.Key_Tab)
            while (!row.Window.activeFocusItem || !isInside(row.Window.activeFocusItem, row))
                keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Return)
            compare(page.model.phase, PiInstallPhase.SignIn)
            tryVerify(() => focusOnPage(page))
            compare(focusRings.tabThrough(page), "")
            piLab.nextCheck("noInternet")
            signIn(page, "hunter2")
            waitPhase(page, PiInstallPhase.Blocked)
            compare(focusRings.tabThrough(page), "")
            mouseClick(findChild(page, "chooseAnother"))
            mouseClick(findChild(page, "candidate0"))
            piLab.nextCheck("radios")
            signIn(page, "hunter2")
            waitPhase(page, PiInstallPhase.Confirm)
            compare(focusRings.tabThrough(page), "")
        }
    }
}
