import Corvel.Design
import Corvel.Wizard
import QtQuick
import QtTest

// The claim and done pages inside the real WizardView, driven through their models: the fields
// and Claim Hub's enablement, the code area as the lookup moves, a refused code, a claim that
// ends on the done page with the hub in the store, and the done page's sections. Each state is
// saved as a screenshot.
Item {
    id: scene
    width: 900
    height: 1100

    // The window's ground, as the shell paints it behind the wizard.
    Rectangle {
        anchors.fill: parent
        color: CorvelPalette.canvas
    }

    Component {
        id: viewComponent
        WizardView {
            width: scene.width
            height: scene.height
            services: claimLab.services
        }
    }

    SignalSpy {
        id: openSpy
        signalName: "openHub"
    }

    TestCase {
        name: "ClaimAndDone"
        when: windowShown

        property var view: null

        function init() {
            verify(claimLab.reset())
            view = createTemporaryObject(viewComponent, scene)
            verify(view)
            settled(WizardStageKind.ChooseTarget)
        }

        function settled(kind) {
            tryCompare(view.wizard, "stageKind", kind)
            const slot = view.currentPage
            tryVerify(() => slot.page !== null)
            tryCompare(slot, "opacity", 1)
            return slot.page
        }

        function claimPage(host, code, journey) {
            claimLab.toClaim(view.wizard, host, code, journey)
            return settled(WizardStageKind.Claim)
        }

        // Replaces a field's text by typing, as a person would.
        function typeInto(page, name, text) {
            const field = findChild(page, name)
            verify(field && field.visible, name)
            mouseClick(field)
            tryVerify(() => field.isFocused)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick(Qt.Key_Delete)
            for (const c of text)
                keyClick(c)
        }

        function shoot(page, name) {
            verify(claimLab.screenshot(page, name))
        }

        function test_enablement_data() {
            return [
                { tag: "typed code of 7", name: "Ann", host: claimLab.hubHost, code: "1234567", enabled: false },
                { tag: "typed code of 8 in spaces", name: "Ann", host: claimLab.hubHost, code: "  12345678 ", enabled: true },
                { tag: "blank name", name: "   ", host: claimLab.hubHost, code: "12345678", enabled: false },
                { tag: "empty address", name: "Ann", host: "", code: "12345678", enabled: false },
            ]
        }

        // A hub found on the network: the address field shows at once, the code entry too (no
        // lookup for this computer's own address).
        function test_enablement(data) {
            const page = claimPage("127.0.0.1", "", "")
            verify(findChild(page, "header").visible)
            verify(!findChild(page, "claimPanel").visible)
            verify(findChild(page, "formCard").visible)
            verify(findChild(page, "addressRow").visible)
            verify(!findChild(page, "addressLine").visible)
            verify(findChild(page, "codeEntry").visible)
            typeInto(page, "nameField", data.name)
            typeInto(page, "hostField", data.host)
            typeInto(page, "codeField", data.code)
            compare(page.model.memberName, data.name)
            compare(page.model.hostField, data.host)
            compare(findChild(page, "claimButton").enabled, data.enabled)
            if (data.tag === "typed code of 7")
                shoot(page, "entry")
        }

        // Tab walks the form's fields in order.
        function test_tabOrder() {
            const page = claimPage("127.0.0.1", "", "")
            const name = findChild(page, "nameField")
            mouseClick(name)
            tryVerify(() => name.isFocused)
            keyClick(Qt.Key_Tab)
            tryVerify(() => findChild(page, "hostField").isFocused)
            keyClick(Qt.Key_Tab)
            tryVerify(() => findChild(page, "codeField").isFocused)
        }

        function test_nameClampedAsTyped() {
            const page = claimPage("127.0.0.1", "", "")
            typeInto(page, "nameField", "x".repeat(85))
            compare(page.model.memberName.length, 80)
            compare(findChild(page, "nameField").text.length, 80)
        }

        function test_codeArea_data() {
            return [
                { tag: "hand over", mode: "handOver", shown: "codeFact", fact: "Corvel can sign in to this Pi, so it claims the hub for you — no code involved.",
                  title: "Last step — claim it for this computer", enabled: true },
                { tag: "code read", mode: "readCode", shown: "codeFact", fact: "Corvel read this hub's pairing code from the Pi — there's nothing for you to find.",
                  title: "Last step — claim it for this computer", enabled: true },
                { tag: "looking", mode: "hold", shown: "lookingStatus", fact: "Asking the Pi to hand the hub over…",
                  title: "Claim your hub", enabled: false },
                { tag: "nothing", mode: "nothing", shown: "codeEntry", fact: "",
                  title: "Claim your hub", enabled: false },
            ]
        }

        // After an SSH install the page asks the Pi: the code area follows the lookup.
        function test_codeArea(data) {
            const page = claimPage("127.0.0.1", "", "ssh")
            verify(findChild(page, "journeyHeader").visible)
            verify(findChild(page, "claimPanel").visible)
            verify(!findChild(page, "header").visible)
            page.model.memberName = "Ann"
            page.model.hostField = claimLab.hubHost
            claimLab.scriptPi(page.model, data.mode)
            if (data.mode === "hold")
                tryCompare(page.model, "isLooking", true)
            else
                tryCompare(page.model, "isLooking", false)
            for (const name of ["codeFact", "lookingStatus", "codeEntry"])
                compare(findChild(page, name).visible, name === data.shown, name)
            if (data.fact.length > 0)
                compare(findChild(page, data.shown).text !== undefined ? findChild(page, data.shown).text
                                                                         : findChild(page, data.shown).label, data.fact)
            compare(findChild(page, "claimPanel").title, data.title)
            compare(findChild(page, "claimButton").enabled, data.enabled)
            if (data.mode === "nothing")
                compare(findChild(page, "lookupProblem").text, "Corvel couldn't sign in to the Pi to read the code.")
            // With a journey the address is one line, until "Change".
            verify(findChild(page, "addressLine").visible)
            compare(findChild(page, "addressText").text, "Your hub at " + claimLab.hubHost)
            shoot(page, data.tag.replace(" ", "-"))
            mouseClick(findChild(page, "changeAddress"))
            verify(findChild(page, "addressRow").visible)
            verify(!findChild(page, "addressLine").visible)
            claimLab.release()
        }

        // A code handed over by the install enables Claim Hub whatever its length.
        function test_prefilledCode() {
            const page = claimPage("127.0.0.1", "123456", "card")
            compare(page.model.codeArea, ClaimCodeArea.CodeRead)
            verify(findChild(page, "codeFact").visible)
            verify(!findChild(page, "codeEntry").visible)
            page.model.memberName = "Ann"
            verify(findChild(page, "claimButton").enabled)
        }

        // The code road end to end: Return claims, the hub lands in the store, the done page
        // opens it with Return.
        function test_claimWithCodeEndsOnDone() {
            let page = claimPage("127.0.0.1", "", "ssh")
            page.model.memberName = "Ann"
            mouseClick(findChild(page, "changeAddress"))
            typeInto(page, "hostField", claimLab.hubHost)
            typeInto(page, "codeField", claimLab.code)
            verify(findChild(page, "claimButton").enabled)
            keyClick(Qt.Key_Return)
            page = settled(WizardStageKind.Done)
            compare(claimLab.pairRequests(), 1)
            compare(claimLab.savedHubs(), 1)
            compare(claimLab.savedHubID(), claimLab.hubID())
            compare(view.wizard.stage.hubID, claimLab.hubID())
            verify(findChild(page, "journeyRail").visible)
            verify(!findChild(page, "notice").visible)
            openSpy.target = view
            openSpy.clear()
            keyClick(Qt.Key_Return)
            compare(openSpy.count, 1)
            compare(openSpy.signalArguments[0][0], claimLab.hubID())
        }

        function test_refusedCodeShowsWhy() {
            const page = claimPage("127.0.0.1", "", "")
            typeInto(page, "nameField", "Ann")
            typeInto(page, "hostField", claimLab.hubHost)
            typeInto(page, "codeField", "11111111")
            mouseClick(findChild(page, "claimButton"))
            tryCompare(page.model, "phase", ClaimHubPhase.Failed)
            const message = findChild(page, "failureMessage")
            verify(message.visible)
            compare(message.text, "The hub didn't accept that pairing code. If it has been reinstalled since you last looked, its code changed with it.")
            compare(claimLab.savedHubs(), 0)
            compare(view.wizard.stageKind, WizardStageKind.Claim)
            verify(findChild(page, "claimButton").visible)
            shoot(page, "failed")
        }

        function test_escapeGoesBack() {
            claimPage("127.0.0.1", "", "")
            keyClick(Qt.Key_Escape)
            settled(WizardStageKind.ChooseTarget)
        }

        function test_done_data() {
            return [
                { tag: "journey with Wi-Fi", host: claimLab.hubHost, journey: "ssh", saved: true, wifi: "{\"available\":true}",
                  notice: "", rail: true, logs: true, showsWiFi: true, space: 40 },
                { tag: "no journey, no host, not written", host: "", journey: "", saved: true, wifi: "",
                  notice: "Corvel couldn’t write its list of hubs to the data folder.", rail: false, logs: false, showsWiFi: false, space: 60 },
                { tag: "not saved", host: claimLab.hubHost, journey: "card", saved: false, wifi: "{\"available\":true}",
                  notice: "", rail: true, logs: true, showsWiFi: false, space: 40 },
            ]
        }

        function test_done(data) {
            claimLab.setWiFi(data.wifi)
            verify(claimLab.toDone(view.wizard, data.host, data.journey, data.saved, data.notice))
            const page = settled(WizardStageKind.Done)
            compare(findChild(page, "doneTitle").text, "Maple House is ready")
            compare(findChild(page, "openButton").text, "Open Maple House")
            compare(findChild(page, "journeyRail").visible, data.rail)
            compare(findChild(page, "hubLogs").visible, data.logs)
            compare(findChild(page, "doneColumn").y, data.space)
            compare(findChild(page, "notice").visible, data.notice.length > 0)
            // Reduce motion: the mark is in place at once.
            const mark = findChild(page, "successMark")
            verify(mark.landed)
            if (data.showsWiFi) {
                const wifi = findChild(page, "wifiSection")
                tryVerify(() => wifi.visible)
                verify(!wifi.disclosure.isOpen)
                mouseClick(findChild(wifi, "header"))
                tryVerify(() => findChild(page, "wifiCard") !== null && findChild(page, "wifiCard").visible)
                const card = findChild(page, "wifiCard")
                compare(findChild(card, "title").text, "Wi-Fi networks")
                verify(!findChild(card, "explanation").visible) // compact
                tryCompare(card.model, "listMessage", "", 15000)
                verify(findChild(card, "addNetworkButton").visible)
            } else {
                verify(!findChild(page, "wifiSection").visible)
            }
            mouseClick(findChild(page, "hubLogs").visible ? findChild(findChild(page, "hubLogs"), "header") : page)
            shoot(page, "done-" + data.tag.split(" ")[0] + (data.saved ? "" : "-unsaved"))
            compare(focusRings.tabThrough(page), "")
            mouseClick(findChild(page, "restartButton"))
            settled(WizardStageKind.ChooseTarget)
        }

        function test_focusRings_data() {
            return [
                { tag: "hand over", mode: "handOver" },
                { tag: "code read", mode: "readCode" },
                { tag: "code entry", mode: "nothing" },
            ]
        }

        // Every Tab stop of the claim page shows its focus ring, the lookup's problem too.
        function test_focusRings(data) {
            const page = claimPage("127.0.0.1", "", "ssh")
            page.model.hostField = claimLab.hubHost
            claimLab.scriptPi(page.model, data.mode)
            tryCompare(page.model, "isLooking", false)
            compare(focusRings.tabThrough(page), "")
            claimLab.release()
        }
    }
}
