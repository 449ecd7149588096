import Corvel.Design
import Corvel.HubPage
import Corvel.HubTabs
import QtQuick
import QtTest

// The Wi-Fi networks card over simulated hubs: on the Overview of the real page, and on its own
// as the wizard's done page builds it (full and compact). The form and the removal dialog by
// keyboard alone, a refusal in words, and pictures of the card's states.
Item {
    id: scene
    width: 1000
    height: 860

    Rectangle {
        anchors.fill: parent
        color: CorvelPalette.panel
    }

    Component {
        id: viewComponent
        HubDetailView {
            width: scene.width
            height: scene.height
        }
    }

    Component {
        id: cardComponent
        HubWiFiNetworksCard {
            x: 20
            y: 20
            width: 560
            canManage: true
        }
    }

    TestCase {
        name: "HubWiFiNetworksCard"
        when: windowShown

        function cleanup() {
            pageLab.reset()
        }
        function focused() {
            return scene.Window.activeFocusItem
        }
        // The card on its own over a new simulator; `wifi` sets the simulator up first.
        function openCard(wifi, compact) {
            const id = pageLab.startHub("normal")
            verify(id.length > 0)
            if (wifi.length > 0)
                verify(pageLab.setWiFi(wifi))
            const card = createTemporaryObject(cardComponent, scene, {
                hubStore: pageLab.store,
                hub: pageLab.savedHub(id),
                capability: wifi === "unavailable" ? { available: false, reason: "not-installed" } : { available: true },
                compact: compact
            })
            verify(card)
            tryCompare(card.model, "listMessage", "", 15000)
            return card
        }
        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_onTheOverview() {
            const id = pageLab.startHub("normal")
            const view = createTemporaryObject(viewComponent, scene, {
                sessions: pageLab.sessions,
                hubStore: pageLab.store,
                hubID: id
            })
            verify(view)
            tryVerify(() => findChild(view, "wifiCard") !== null, 15000)
            const card = findChild(view, "wifiCard")
            tryCompare(card.model.networks, "count", 2, 15000)
            verify(findChild(card, "explanation").visible)
            verify(findChild(card, "connectedNote").visible)
            verify(!findChild(view, "wifiNetworksNote").visible)
            compare(findChild(card, "network-w-home").children.length > 0, true)
        }

        function test_fullCard() {
            const card = openCard("", false)
            verify(findChild(card, "explanation").visible)
            verify(findChild(card, "connectedNote").visible)
            verify(findChild(card, "addNetworkButton").enabled)
            const home = findChild(card, "network-w-home")
            verify(findChild(home, "connectedBadge").visible)
            verify(!findChild(home, "removeButton").visible)
            const cabin = findChild(card, "network-w-cabin")
            verify(findChild(cabin, "removeButton").visible)
            compare(findChild(cabin, "removeButton").Accessible.name, "Remove Cabin 5G")
            wait(50)
            verify(pageLab.screenshot(scene, "wifi-card"))
        }

        function test_compactCard() {
            const card = openCard("", true)
            verify(!findChild(card, "explanation").visible)
            verify(findChild(card, "addNetworkButton").visible)
            wait(50)
            verify(pageLab.screenshot(scene, "wifi-card-compact"))
        }

        function test_unavailableCard() {
            const id = pageLab.startHub("normal")
            const card = createTemporaryObject(cardComponent, scene, {
                hubStore: pageLab.store,
                hub: pageLab.savedHub(id),
                capability: { available: false, reason: "not-installed" }
            })
            tryVerify(() => pageLab.requests("GET", "api/v1/settings/wifi") === 1, 15000)
            const sentence = findChild(card, "unavailable")
            verify(sentence.visible)
            compare(sentence.text, "This hub was installed before it could change its own Wi-Fi networks. Updating it adds that.")
            verify(!findChild(card, "networkList").visible)
            verify(!findChild(card, "addButtonRow").visible)
            wait(50)
            verify(pageLab.screenshot(scene, "wifi-unavailable"))
        }

        // The whole add by keyboard: Return in an empty password moves to it, a refusal in words
        // keeps the form with the password emptied, and Escape cancels.
        function test_formByKeyboard() {
            const card = openCard("", false)
            const add = findChild(card, "addNetworkButton")
            add.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryVerify(() => card.model.isAdding)
            const name = findChild(card, "nameField")
            const password = findChild(card, "passwordField")
            tryVerify(() => name.isFocused)
            typeText("Cabin 5G")
            compare(card.model.draftSSID, "Cabin 5G")
            compare(findChild(card, "formProblem").text, "The hub only joins networks that have a password.")
            keyClick(Qt.Key_Return)
            tryVerify(() => password.isFocused)
            compare(pageLab.requests("POST", "api/v1/settings/wifi/networks"), 0)
            typeText("short")
            compare(findChild(card, "formProblem").text, "A Wi-Fi password is 8 to 63 characters long.")
            verify(!findChild(card, "submitButton").enabled)
            keyClick(Qt.Key_Return)
            compare(pageLab.requests("POST", "api/v1/settings/wifi/networks"), 0)
            typeText(" enough")
            verify(findChild(card, "submitButton").enabled)
            keyClick(Qt.Key_Return)
            tryVerify(() => card.model.error.length > 0, 15000)
            compare(card.model.error, "This hub already knows a network called “Cabin 5G”. To change its password, remove it and add it again.")
            verify(findChild(card, "errorLine").visible)
            verify(!findChild(card, "formProblem").visible)
            compare(password.text, "")
            verify(card.model.isAdding)
            compare(name.text, "Cabin 5G")
            wait(50)
            verify(pageLab.screenshot(scene, "wifi-form-error"))

            // Escape inside the form cancels it and clears the error; the form comes back empty.
            name.requestFocus()
            typeText("x")
            password.requestFocus()
            typeText("secret words")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !card.model.isAdding)
            compare(card.model.error, "")
            verify(!findChild(card, "addForm").visible)
            compare(password.text, "")
            card.model.startAdding()
            tryVerify(() => name.isFocused)
            compare(name.text, "")
            compare(password.text, "")
        }

        function test_addPending() {
            const card = openCard("", false)
            card.model.startAdding()
            const name = findChild(card, "nameField")
            tryVerify(() => name.isFocused)
            typeText("Attic")
            findChild(card, "passwordField").requestFocus()
            typeText("correct horse")
            keyClick(Qt.Key_Return)
            tryVerify(() => card.model.notice.length > 0, 15000)
            compare(card.model.notice, "The hub has “Attic” and is still adding it. It shows up here in a moment.")
            verify(findChild(card, "noticeLine").visible)
            verify(!card.model.isAdding)
            compare(findChild(card, "passwordField").text, "")
            tryCompare(card.model.networks, "count", 3)
            verify(pageLab.lastBody("POST", "api/v1/settings/wifi/networks").indexOf("\"passphrase\":\"correct horse\"") >= 0)
        }

        // Remove asks first, as a destructive question: Return and Escape keep the network,
        // Remove (reached by Tab) makes the hub forget it.
        function test_removalDialog() {
            const card = openCard("", false)
            const remove = findChild(findChild(card, "network-w-cabin"), "removeButton")
            for (const key of [Qt.Key_Return, Qt.Key_Escape]) {
                remove.forceActiveFocus(Qt.TabFocusReason)
                keyClick(Qt.Key_Return)
                const asked = findChild(card, "removalDialog")
                tryVerify(() => asked.opened)
                compare(asked.title, "Remove “Cabin 5G” from this hub?")
                // As drawn (the label keeps 8 bits a channel).
                compare(String(findChild(asked.footer, "confirmationAction").contentItem.color), String(CorvelPalette.critical))
                tryCompare(focused(), "objectName", "confirmationCancel")
                keyClick(key)
                tryVerify(() => !asked.visible)
                verify(!card.model.asksRemoval)
            }
            compare(pageLab.requests("DELETE", "api/v1/settings/wifi/networks/w-cabin"), 0)

            const dialog = findChild(card, "removalDialog")
            remove.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => dialog.opened)
            keyClick(Qt.Key_Tab)
            tryCompare(focused(), "objectName", "confirmationAction")
            keyClick(Qt.Key_Return)
            tryVerify(() => card.model.notice === "The hub is still forgetting “Cabin 5G”.", 15000)
            tryCompare(card.model.networks, "count", 1)
            compare(pageLab.requests("DELETE", "api/v1/settings/wifi/networks/w-cabin"), 1)
        }
    }
}
