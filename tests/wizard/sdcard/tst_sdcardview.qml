import Corvel.Design
import Corvel.Wizard
import QtQuick
import QtTest

// The SD card page inside the real WizardView: a card goes in, is picked, gets a Wi-Fi network,
// Return and the confirmation write it and the wizard moves to the first-boot stage with the
// record saved; a prepared card is handed on; every panel, the dialog and the open changes list
// are saved as screenshots.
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
            services: wizardServices
        }
    }

    TestCase {
        name: "SDCardView"
        when: windowShown

        property var view: null

        function init() {
            cardLab.startDiskService()
            cardLab.clearRecords()
            for (const device of ["sdb", "sdc"])
                cardLab.remove(device)
        }

        function openPage() {
            view = createTemporaryObject(viewComponent, scene)
            verify(view)
            view.wizard.callbacks.pickSDCard()
            tryCompare(view.wizard, "stageKind", WizardStageKind.SdCard)
            const slot = view.currentPage
            tryVerify(() => slot.page !== null)
            tryCompare(slot, "opacity", 1)
            return slot.page
        }

        function typeText(text) {
            for (const c of text)
                keyClick(c)
        }

        function shoot(page, name) {
            verify(cardLab.screenshot(page, name))
        }

        function test_prepareThroughThePage() {
            const page = openPage()
            const model = page.model
            compare(model.panel, SDCardPanel.Waiting)
            compare(findChild(page, "cardPanel").title, "Put your SD card in this computer")
            shoot(page, "waiting")

            cardLab.insert("lite", "sdb", "bootfs")
            tryCompare(model, "panel", SDCardPanel.CardList)
            compare(findChild(page, "cardPanel").title, "Is this the card?")
            shoot(page, "list")

            mouseClick(findChild(page, "cardRow_sdb1"))
            compare(model.panel, SDCardPanel.Usable)
            tryVerify(() => model.hasKey, 20000) // the app's key, made by ssh-keygen
            mouseClick(findChild(page, "wifiButton"))
            verify(model.configureWiFi)
            compare(findChild(page, "wifiButton").text, "Cancel")
            const ssid = findChild(page, "ssidField")
            verify(ssid.visible)
            ssid.requestFocus()
            typeText("Home Net ")
            compare(model.wifiSSID, "Home Net ")
            // No password: an open network, which the card can carry.
            verify(model.primaryEnabled)
            verify(!findChild(page, "actionHint").visible)
            findChild(page, "passwordField").requestFocus()
            typeText("correct")
            verify(!model.primaryEnabled)
            compare(findChild(page, "actionHint").text,
                    "A Wi-Fi password has 8 to 63 characters. Check this one — with it the Pi would never join the network.")
            typeText(" horse")
            verify(model.primaryEnabled)
            verify(!findChild(page, "actionHint").visible)
            // The password field shows bullets, and no text on the page carries the password.
            compare(findChild(page, "passwordField").editor.echoMode, TextInput.Password)
            shoot(page, "wifi")

            keyClick(Qt.Key_Return)
            tryCompare(model, "showsConfirmation", true)
            const dialog = findChild(page, "confirmDialog")
            tryCompare(dialog, "opened", true)
            compare(findChild(dialog, "confirmTitle").text, "Prepare “bootfs” (sdb1)?")
            verify(findChild(dialog, "confirmMessage").text.indexOf("sets the Wi-Fi network to “Home Net”, authorises this computer's SSH key") > 0)
            shoot(page, "confirm")

            mouseClick(findChild(dialog, "confirmPrepare"))
            tryCompare(view.wizard, "stageKind", WizardStageKind.SdFirstBoot, 20000)
            const pending = cardLab.pendingCard()
            verify(pending.indexOf("\"volumeBSDName\":\"sdb1\"") >= 0, pending)
            verify(pending.indexOf("correct horse") < 0)
            const script = cardLab.cardFile("sdb", "vantory-firstboot.sh")
            verify(script.indexOf("VANTORY_CARD_ID='" + view.wizard.stage.card.installID + "'") >= 0)
            verify(script.indexOf("correct horse") < 0)
        }

        function test_takeToThePi() {
            const page = openPage()
            const model = page.model
            cardLab.insert("prepared", "sdb", "bootfs")
            cardLab.insert("lite", "sdc", "bootfs")
            tryCompare(model, "volumeCount", 2)
            compare(findChild(page, "cardPanel").title, "Choose the card to prepare")
            shoot(page, "list-two")
            mouseClick(findChild(page, "cardRow_sdb1"))
            compare(findChild(page, "cardPanel").title, "This card is ready")
            compare(findChild(page, "primaryButton").text, "Take it to the Pi")
            verify(findChild(page, "prepareAgainButton").visible)
            verify(findChild(page, "chooseAnother").visible)
            const changes = findChild(page, "changesDisclosure")
            verify(changes.visible)
            mouseClick(findChild(changes, "header"))
            tryCompare(changes.disclosure, "isRevealed", true)
            shoot(page, "ready-changes")
            keyClick(Qt.Key_Return)
            tryCompare(view.wizard, "stageKind", WizardStageKind.SdFirstBoot)
            compare(view.wizard.stage.card.installID, "11111111-2222-4333-8444-555555555555")
            verify(cardLab.pendingCard().length > 0)
        }

        // Without the disk service the waiting panel says why no card turns up; the card shows
        // once the service is back.
        function test_noDiskService() {
            cardLab.stopDiskService()
            const page = openPage()
            const model = page.model
            const problem = findChild(page, "diskServiceProblem")
            tryVerify(() => problem.visible)
            compare(problem.text, model.diskServiceProblem)
            verify(problem.text.startsWith("Corvel can't see this computer's disks"))
            verify(!findChild(page, "waitingStatus").visible)
            shoot(page, "no-disk-service")

            cardLab.insert("lite", "sdb", "bootfs")
            verify(cardLab.startDiskService())
            tryCompare(model, "panel", SDCardPanel.CardList)
            compare(model.diskServiceProblem, "")
        }

        function test_panels_data() {
            return [
                { tag: "32-bit", kind: "32-bit", title: "This card has the 32-bit system on it" },
                { tag: "no account", kind: "no account", title: "This card needs a username first" },
                { tag: "desktop", kind: "desktop", title: "Prepare “bootfs”" },
                { tag: "user name", kind: "user name with a space", title: "Prepare “bootfs”", userNameNote: true },
                { tag: "unreadable", kind: "lite", title: "Couldn't prepare the card", readOnly: true },
            ]
        }

        function test_panels(data) {
            const page = openPage()
            const model = page.model
            cardLab.insert(data.kind, "sdb", "bootfs")
            tryCompare(model, "volumeCount", 1)
            mouseClick(findChild(page, "cardRow_sdb1"))
            if (data.readOnly) {
                // The card breaks between the pick and the write: the failed panel.
                cardLab.breakCard("sdb")
                mouseClick(findChild(page, "primaryButton"))
                mouseClick(findChild(findChild(page, "confirmDialog"), "confirmPrepare"))
                tryCompare(model, "panel", SDCardPanel.Failed, 20000)
                verify(findChild(page, "errorNote").visible)
            }
            compare(findChild(page, "cardPanel").title, data.title)
            compare(findChild(page, "userNameNote").visible, !!data.userNameNote)
            shoot(page, data.tag.replace(" ", "-"))
        }

        function focusOnPage(page) {
            for (let item = page.Window.activeFocusItem; item; item = item.parent) {
                if (item === page)
                    return page.Window.activeFocusItem.activeFocusOnTab
            }
            return false
        }

        // From the keyboard: every stop of the list and of the chosen card shows its ring, and a
        // card chosen with Return leaves the focus on the page, on the control after the list.
        function test_keyboard() {
            const page = openPage()
            const model = page.model
            cardLab.insert("lite", "sdb", "bootfs")
            cardLab.insert("prepared", "sdc", "bootfs")
            tryCompare(model, "volumeCount", 2)
            compare(focusRings.tabThrough(page), "")
            const row = findChild(page, "cardRow_sdb1")
            while (!row.activeFocus && focusOnPage(page))
                keyClick(Qt.Key_Tab)
            verify(row.activeFocus)
            keyClick(Qt.Key_Return)
            compare(model.panel, SDCardPanel.Usable)
            tryVerify(() => focusOnPage(page))
            compare(page.Window.activeFocusItem, findChild(page, "chooseAnother"))
            compare(focusRings.problem(page), "")
            compare(focusRings.tabThrough(page), "")
            mouseClick(findChild(page, "wifiButton"))
            compare(focusRings.tabThrough(page), "")
        }
    }
}
