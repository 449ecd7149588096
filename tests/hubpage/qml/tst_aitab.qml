import Corvel.Design
import Corvel.HubAi
import Corvel.HubPage
import QtQuick
import QtTest

// The AI tab in the real HubDetailView over simulated hubs: the keys card for an owner with keys,
// without a key, without "hub.ai" and with the legacy token (with screenshots of each); a key
// saved from its field; a model picked from the menu, an effort from the segments and the
// switches, each moving only when the hub has answered.
Item {
    id: scene
    width: 1000
    height: 1000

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
        name: "AiTab"
        when: windowShown

        function cleanup() {
            pageLab.reset()
        }

        // The AI tab of a page over a new simulator of that kind, loaded.
        function openAiTab(kind) {
            const id = pageLab.startHub(kind)
            verify(id.length > 0)
            const view = createTemporaryObject(viewComponent, scene, {
                sessions: pageLab.sessions,
                hubStore: pageLab.store,
                hubID: id
            })
            verify(view)
            tryVerify(() => view.model.session !== null)
            tryVerify(() => !view.model.busy && !view.model.reloading, 15000)
            view.model.tab = HubTab.Ai
            tryVerify(() => findChild(view, "aiKeysCard") !== null)
            wait(50)
            return view
        }
        function type(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }
        function focused() {
            return scene.Window.activeFocusItem
        }
        function patches() {
            return pageLab.requests("PATCH", "api/v1/settings/ai")
        }
        function lastPatch() {
            return JSON.parse(pageLab.lastBody("PATCH", "api/v1/settings/ai"))
        }

        function test_ownerWithKeys() {
            const view = openAiTab("normal")
            tryVerify(() => findChild(view, "aiJobsSection").visible, 10000)
            verify(findChild(view, "recognitionSection").visible)
            verify(findChild(view, "keysBody").visible)
            verify(!findChild(view, "keysHeader").visible)
            const anthropic = findChild(view, "keyBlock_anthropic")
            compare(findChild(anthropic, "keyBadge").text, "Saved")
            verify(findChild(anthropic, "removeKey").visible)
            const openai = findChild(view, "keyBlock_openai")
            compare(findChild(openai, "keyBadge").text, "Not set up")
            verify(!findChild(openai, "removeKey").visible)
            verify(findChild(view, "privacyNotes").text.startsWith("Recognition sends"))
            verify(pageLab.screenshot(view, "ai-tab-owner"))
        }

        function test_withoutKey() {
            const view = openAiTab("ai-none")
            tryVerify(() => findChild(view, "keysBody").visible, 10000)
            verify(findChild(view, "keysBody").visible)
            verify(!findChild(view, "aiJobsSection").visible)
            verify(!findChild(view, "recognitionSection").visible)
            const anthropic = findChild(view, "keyBlock_anthropic")
            compare(findChild(anthropic, "keyBadge").text, "Not set up")
            verify(findChild(anthropic, "keyField").prompt.endsWith("…"))
            verify(pageLab.screenshot(view, "ai-tab-no-key"))
        }

        function test_withoutHubAI() {
            const view = openAiTab("ai-admin")
            tryVerify(() => !findChild(view, "keysBody").visible, 10000)
            compare(findChild(view, "keysHeader").text,
                    "The keys this home's AI runs on are stored on the hub. Not every role can change them.")
            verify(!findChild(view, "aiJobsSection").visible)
            verify(!findChild(view, "recognitionSection").visible)
            verify(pageLab.screenshot(view, "ai-tab-no-right"))
        }

        function test_legacyWarning() {
            const view = openAiTab("ai-legacy")
            tryVerify(() => findChild(view, "keysHeader").text.startsWith("This hub still has a Claude subscription token saved"), 10000)
            verify(pageLab.screenshot(view, "ai-tab-legacy"))
        }

        function test_pausedLine() {
            const view = openAiTab("ai-paused")
            tryCompare(findChild(view, "pausedLine"), "text", "AI paused: invalid key — the hub retries automatically", 10000)
        }

        function test_saveKey() {
            const view = openAiTab("ai-none")
            const block = findChild(view, "keyBlock_openai")
            const field = findChild(block, "keyField")
            const save = findChild(block, "saveKey")
            field.requestFocus()
            type("sk-1234")
            verify(!save.enabled)
            type("5678")
            verify(save.enabled)
            // Return in the field saves nothing.
            keyClick(Qt.Key_Return)
            compare(patches(), 0)
            save.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(field.text, "")
            tryCompare(findChild(block, "keyBadge"), "text", "Saved", 10000)
            compare(lastPatch(), { openaiApiKey: "sk-12345678" })
            verify(findChild(block, "removeKey").visible)
            tryVerify(() => findChild(view, "recognitionSection").visible)
        }

        function test_removeKey() {
            const view = openAiTab("normal")
            const block = findChild(view, "keyBlock_anthropic")
            tryCompare(findChild(block, "keyBadge"), "text", "Saved", 10000)
            const remove = findChild(block, "removeKey")
            remove.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            const dialog = findChild(view, "aiKeysCard").removalDialog
            tryVerify(() => dialog.opened)
            compare(dialog.title, "Remove the Anthropic key?")
            verify(pageLab.screenshot(view, "ai-key-removal"))
            // A destructive question: the focus starts on "Cancel", and Escape and Return keep
            // the key.
            // As drawn (the label keeps 8 bits a channel).
            compare(String(findChild(dialog.footer, "confirmationAction").contentItem.color), String(CorvelPalette.critical))
            tryVerify(() => focused() && focused().objectName === "confirmationCancel")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !dialog.visible)
            remove.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => dialog.opened)
            tryVerify(() => focused() && focused().objectName === "confirmationCancel")
            keyClick(Qt.Key_Return)
            tryVerify(() => !dialog.visible)
            compare(patches(), 0)
            // "Remove", reached by Tab, removes it.
            remove.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => dialog.opened)
            keyClick(Qt.Key_Tab)
            tryVerify(() => focused() && focused().objectName === "confirmationAction")
            keyClick(Qt.Key_Return)
            tryVerify(() => !dialog.visible)
            tryCompare(findChild(block, "keyBadge"), "text", "Not set up", 10000)
            compare(lastPatch(), { clear: "anthropic" })
        }

        function test_menuPick() {
            const view = openAiTab("normal")
            tryVerify(() => findChild(view, "aiJobsSection").visible, 10000)
            const job = findChild(view, "jobRow_" + HubAIJobKind.Assistant)
            const pill = findChild(job, "modelPill")
            verify(pill.visible)
            compare(pill.Accessible.name, "Assistant, Sonnet")
            pill.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            const menu = findChild(job, "modelMenu")
            tryVerify(() => menu.opened)
            verify(pageLab.screenshot(view, "ai-model-menu"))
            // The running entry is ticked and has the focus; picking it sends nothing.
            const running = findChild(menu.contentItem, "modelEntry_claude-sonnet")
            verify(running.ticked)
            tryVerify(() => running.activeFocus)
            keyClick(Qt.Key_Return)
            tryVerify(() => !menu.opened)
            compare(patches(), 0)
            compare(focused(), pill)
            // Escape closes the menu without a pick.
            keyClick(Qt.Key_Return)
            tryVerify(() => menu.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !menu.opened)
            compare(focused(), pill)
            pill.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => menu.opened)
            keyClick(Qt.Key_Down)
            compare(focused().objectName, "modelEntry_claude-haiku")
            keyClick(Qt.Key_Return)
            tryVerify(() => patches() === 1)
            compare(lastPatch(), { assistantModel: "claude-haiku" })
            tryCompare(pill.Accessible, "name", "Assistant, Haiku", 10000)
        }

        function test_segmentPick() {
            const view = openAiTab("normal")
            tryVerify(() => findChild(view, "aiJobsSection").visible, 10000)
            const job = findChild(view, "jobRow_" + HubAIJobKind.Assistant)
            const segments = findChild(job, "effortSegments")
            compare(segments.selection, "medium")
            const line = findChild(job, "effortLine")
            compare(line.Accessible.name, "Balanced thinking — the usual balance of speed and thought.")
            const balanced = findChild(segments, "segment_medium")
            balanced.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Right)
            compare(segments.selection, "medium") // until the hub answers
            tryCompare(segments, "selection", "high", 10000)
            compare(lastPatch(), { assistantEffort: "high" })
        }

        function test_switchesMoveOnTheAnswer() {
            const view = openAiTab("normal")
            tryVerify(() => findChild(view, "recognitionSection").visible, 10000)
            const logging = findChild(findChild(view, "requestLoggingToggle"), "switch")
            verify(!logging.isOn)
            logging.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            verify(!logging.isOn) // the hub has not answered yet
            tryVerify(() => logging.isOn, 10000)
            compare(lastPatch(), { recordExchanges: true })
            const recognition = findChild(findChild(view, "recognitionToggle"), "switch")
            verify(recognition.isOn)
            recognition.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            verify(recognition.isOn)
            tryVerify(() => !recognition.isOn, 10000)
            compare(lastPatch(), { enabled: false })
            // Off: the model row and the logging row are gone.
            verify(!findChild(view, "recognitionModel").visible)
            verify(!findChild(view, "requestLoggingToggle").visible)
        }
    }
}
