import Corvel.Design
import Corvel.HubPage
import Corvel.HubTabs
import QtQuick
import QtQuick.Controls
import QtTest

// The API keys card on the People & access tab of the real HubDetailView over a simulated hub:
// the list, the form by keyboard (Return twice makes one key, Escape closes), the one-time secret
// (gone after Done), the revocation dialog, and the credentials card on the Zigbee & MQTT tab,
// with screenshots of each state.
Item {
    id: scene
    width: 1000
    height: 1400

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

    TestCase {
        name: "ApiKeysCard"
        when: windowShown

        function cleanup() {
            pageLab.reset()
        }

        function openTab(kind, tab) {
            const id = pageLab.startHub(kind)
            verify(id.length > 0)
            const view = createTemporaryObject(viewComponent, scene, {
                sessions: pageLab.sessions,
                hubStore: pageLab.store,
                hubID: id
            })
            verify(view)
            tryVerify(() => view.model.session !== null)
            tryVerify(() => !view.model.busy, 15000)
            view.model.tab = tab
            return view
        }
        function openKeys(kind) {
            const view = openTab(kind, HubTab.People)
            tryVerify(() => findChild(view, "apiKeysCard") !== null, 15000)
            const card = findChild(view, "apiKeysCard")
            tryVerify(() => card.model.listState === HubApiKeysCardModel.Grouped, 15000)
            wait(100)
            return view
        }
        function focused() {
            return scene.Window.activeFocusItem
        }
        // Whether the focus is in the item of that name (or is it).
        function focusedWithin(name) {
            for (let item = focused(); item; item = item.parent) {
                if (item.objectName === name)
                    return true
            }
            return false
        }

        function test_listAndForm() {
            const view = openKeys("normal")
            const card = findChild(view, "apiKeysCard")
            verify(pageLab.screenshot(view, "apikeys-list"))

            const newKey = findChild(card, "newKeyButton")
            newKey.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryCompare(card.model, "bottom", HubApiKeysCardModel.Form)
            tryVerify(() => focusedWithin("keyNameField"), 5000)
            // Escape closes the form.
            keyClick(Qt.Key_Escape)
            tryCompare(card.model, "bottom", HubApiKeysCardModel.NewKeyButton)

            card.model.openForm()
            tryCompare(card.model, "bottom", HubApiKeysCardModel.Form)
            const field = findChild(card, "keyNameField")
            field.requestFocus()
            keyClick(Qt.Key_P)
            keyClick(Qt.Key_O)
            compare(card.model.nameDraft, "po")
            verify(pageLab.screenshot(view, "apikeys-form"))
            // Return twice makes one key.
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Return)
            tryCompare(card.model, "bottom", HubApiKeysCardModel.SecretPanel, 10000)
            compare(pageLab.requests("POST", "api/v1/api-keys"), 1)
            const secret = findChild(card, "secretText")
            verify(secret.text.indexOf("vk_") === 0)
            verify(pageLab.screenshot(view, "apikeys-secret"))
            findChild(card, "doneButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryCompare(card.model, "bottom", HubApiKeysCardModel.NewKeyButton)
            compare(card.model.secretText(), "")
        }

        // The grouped list's small texts read at 4.5:1 as drawn: the owner's keys under "Your
        // keys"; an admin with no key of their own sees "None yet." there.
        function test_groupTextsContrast_data() {
            return [
                { tag: "your keys", kind: "normal", text: "yourKeysHeading" },
                { tag: "none yet", kind: "ai-admin", text: "noOwnKeys" }
            ]
        }
        function test_groupTextsContrast(data) {
            const view = openKeys(data.kind)
            const text = findChild(findChild(view, "apiKeysCard"), data.text)
            verify(text && text.visible, data.text + " is not shown")
            const scroller = findChild(view, "pageScroller")
            scroller.contentY = Math.max(0, Math.min(text.mapToItem(scroller.contentItem, 0, 0).y - 200,
                                                   scroller.contentHeight - scroller.height))
            const ratio = pageLab.textContrast(text)
            verify(ratio >= 4.5, data.text + " reads at " + ratio.toFixed(2))
        }

        // How a key ends says what it is for on hover, as it does to a screen reader.
        function test_keyHintOnHover() {
            const view = openKeys("normal")
            const hint = findChild(findChild(view, "apiKeysCard"), "keyHint")
            verify(hint.visible)
            verify(!hint.ToolTip.visible)
            mouseMove(hint, hint.width / 2, hint.height / 2)
            tryVerify(() => hint.ToolTip.visible)
            compare(hint.ToolTip.text, "How the key ends, to tell it apart from the one in a script")
            compare(hint.Accessible.description, hint.ToolTip.text)
        }

        function test_revokeDialog() {
            const view = openKeys("normal")
            const card = findChild(view, "apiKeysCard")
            const dialog = findChild(card, "revokeDialog")
            card.model.askToRevoke("k-dash")
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Revoke “Kitchen dashboard”?")
            tryVerify(() => focused() && focused().objectName === "confirmationCancel")
            verify(pageLab.screenshot(view, "apikeys-revoke"))
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            compare(pageLab.requests("DELETE", "api/v1/api-keys/k-dash"), 0)
        }

        function test_credentials() {
            const view = openTab("normal", HubTab.Zigbee)
            tryVerify(() => findChild(view, "mqttCredentialsCard") !== null, 15000)
            const card = findChild(view, "mqttCredentialsCard")
            wait(100)
            verify(pageLab.screenshot(view, "mqtt-credentials-prompt"))
            findChild(card, "revealButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryCompare(card.model, "section", HubMqttCredentialsCardModel.Accounts, 10000)
            wait(100)
            verify(pageLab.screenshot(view, "mqtt-credentials-accounts"))
        }
    }
}
