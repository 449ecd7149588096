import Corvel.Design
import Corvel.HubPage
import QtQuick
import QtTest

// The hub page in the real HubDetailView over simulated hubs: the Overview, the error banner and
// the missing-hub notice (with screenshots of each), the hub-name editor and the tab bar by
// keyboard alone.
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

    SignalSpy {
        id: closedSpy
        signalName: "closed"
    }

    TestCase {
        name: "HubDetailView"
        when: windowShown

        function cleanup() {
            pageLab.reset()
            scene.width = 1000
            scene.height = 860
        }

        // A page over a new simulator of that kind, with its first load done.
        function openPage(kind) {
            const id = pageLab.startHub(kind)
            verify(id.length > 0)
            const view = createTemporaryObject(viewComponent, scene, {
                sessions: pageLab.sessions,
                hubStore: pageLab.store,
                hubID: id
            })
            verify(view)
            tryVerify(() => view.model.session !== null)
            return view
        }
        function settled(view) {
            tryVerify(() => !view.model.busy, 15000)
            wait(50)
        }
        function focused() {
            return scene.Window.activeFocusItem
        }
        // The tab's cards load on their own after the page: waits until what can take the focus
        // stops changing, and returns it.
        function cardsSettled(view) {
            let expected = []
            tryVerify(() => {
                const now = focusables(view, [])
                const same = now.length > 0 && now.length === expected.length
                             && now.every((item, i) => item === expected[i])
                expected = now
                return same
            }, 15000)
            wait(100)
            return focusables(view, [])
        }

        function test_overview() {
            const view = openPage("normal")
            tryVerify(() => view.model.overviewStats[3].value === "1.8.2", 15000)
            tryCompare(view.model.activityRows, "count", 3)
            settled(view)
            compare(view.hubName, "Maple House")
            compare(view.model.overviewStats[0].value, "3")
            compare(view.model.overviewStats[1].value, "1")
            verify(findChild(view, "activitySection").visible)
            verify(!findChild(view, "loadErrorBanner").visible)
            verify(findChild(view, "hubTabBar").visible)
            compare(findChild(view, "reachability").connection, HubConnectionState.Online)
            compare(findChild(view, "joinedAs").text.endsWith(" · joined as Study Computer"), true)
            verify(pageLab.screenshot(view, "overview"))
        }

        function test_errorBanner() {
            const view = openPage("refused")
            tryVerify(() => view.model.loadError.length > 0, 15000)
            settled(view)
            const banner = findChild(view, "loadErrorBanner")
            verify(banner.visible)
            verify(banner.text.startsWith("The hub answered, but Corvel couldn't read everything from it: "))
            verify(pageLab.screenshot(view, "error-banner"))
        }

        function test_missingHub() {
            const view = openPage("missing")
            tryVerify(() => view.model.replaced, 15000)
            settled(view)
            verify(findChild(view, "missingHubNotice").visible)
            verify(!findChild(view, "hubTabBar").visible)
            verify(findChild(view, "replacedBadge").visible)
            verify(!findChild(view, "reachability").visible)
            verify(!findChild(view, "renameHub").visible)
            verify(!findChild(view, "tabContent").visible)
            verify(pageLab.screenshot(view, "missing-hub"))
            // "Forget This Hub" has the focus: Return forgets, without a question.
            compare(focused().objectName, "forgetHub")
            closedSpy.target = view
            closedSpy.clear()
            keyClick(Qt.Key_Return)
            tryCompare(closedSpy, "count", 1)
        }

        function openEditor(view) {
            const pencil = findChild(view, "renameHub")
            tryVerify(() => pencil.visible, 15000)
            settled(view)
            // The pencil by keyboard: focus, then Return.
            pencil.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryVerify(() => findChild(view, "hubNameField") !== null)
            const field = findChild(view, "hubNameField")
            tryVerify(() => field.isFocused)
            return field
        }
        function retype(text) {
            keySequence(StandardKey.SelectAll)
            keyClick(Qt.Key_Backspace)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_renameEditor() {
            const view = openPage("normal")
            let field = openEditor(view)
            compare(field.text, "Maple House")
            verify(pageLab.screenshot(view, "rename-editor"))

            // Escape closes it without a request.
            retype("Cabin")
            keyClick(Qt.Key_Escape)
            verify(!view.model.nameEditor.isRenaming)
            compare(pageLab.requests("PATCH", "api/v1/home"), 0)

            // The 81st character is not taken.
            field = openEditor(view)
            retype("a".repeat(81))
            compare(field.text.length, 80)
            compare(view.model.nameEditor.draftName.length, 80)

            // A blank name cannot be saved; Return leaves the editor open.
            retype("   ")
            verify(!findChild(view, "saveName").enabled)
            keyClick(Qt.Key_Return)
            verify(view.model.nameEditor.isRenaming)
            compare(pageLab.requests("PATCH", "api/v1/home"), 0)

            // Return saves.
            retype("Oak House")
            keyClick(Qt.Key_Return)
            tryVerify(() => !view.model.nameEditor.isRenaming, 10000)
            compare(pageLab.requests("PATCH", "api/v1/home"), 1)
            compare(JSON.parse(pageLab.lastBody("PATCH", "api/v1/home")).name, "Oak House")
            compare(view.hubName, "Oak House")
            compare(findChild(view, "hubName").text, "Oak House")
        }

        // The editor takes the name's place in a slot of the same height, so the lines under it
        // stay where they were.
        function test_renameEditorMovesNothingBelow() {
            const view = openPage("normal")
            tryVerify(() => findChild(view, "renameHub").visible, 15000)
            settled(view)
            const slot = findChild(view, "nameSlot")
            const before = slot.height
            view.model.nameEditor.begin()
            tryVerify(() => findChild(view, "hubNameField") !== null)
            compare(slot.height, before)
            verify(findChild(view, "hubNameField").height <= before)
            view.model.nameEditor.cancel()
            compare(slot.height, before)
        }

        // The five tabs are one stop of the Tab chain, on the selected tab. Arrows select the tab
        // beside it; the focus stays on the tab bar after an arrow, Space, Return or a click; Tab
        // goes on into the tab and Shift+Tab comes back to the selected tab. The selected tab
        // stands out from the page by 3:1, as drawn.
        function test_tabBarByKeyboard() {
            const view = openPage("normal")
            tryVerify(() => view.model.overviewStats[3].value === "1.8.2", 15000)
            settled(view)
            const overview = findChild(view, "segment_" + HubTab.Overview)
            overview.forceActiveFocus(Qt.TabFocusReason)
            verify(overview.visualFocus)
            // The focus shows.
            verify(findChild(overview, "keyboardFocusRing").visible)
            // One Tab stop: only the selected tab.
            for (const tab of [HubTab.Devices, HubTab.Zigbee, HubTab.People, HubTab.Ai])
                verify(!findChild(view, "segment_" + tab).activeFocusOnTab, "tab " + tab + " is a Tab stop")
            verify(overview.activeFocusOnTab)
            const edge = pageLab.edgeContrast(overview)
            verify(edge >= 3, "the selected tab stands out by " + edge.toFixed(2))

            // Right selects the next tab; the focus stays on the tab bar.
            keyClick(Qt.Key_Right)
            compare(view.model.tab, HubTab.Devices)
            tryVerify(() => findChild(view, "devicesTab") !== null)
            compare(focused().objectName, "segment_" + HubTab.Devices)
            verify(findChild(view, "segment_" + HubTab.Devices).activeFocusOnTab)
            verify(!overview.activeFocusOnTab)

            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            compare(view.model.tab, HubTab.People)
            tryVerify(() => findChild(view, "peopleTab") !== null)
            compare(focused().objectName, "segment_" + HubTab.People)
            cardsSettled(view)
            verify(pageLab.screenshot(view, "people-tab"))
            // Past the last tab nothing moves.
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            compare(view.model.tab, HubTab.Ai)
            compare(focused().objectName, "segment_" + HubTab.Ai)

            // Left goes back; Space and Return on the selected tab leave the focus there.
            for (let i = 0; i < 4; ++i)
                keyClick(Qt.Key_Left)
            compare(focused().objectName, "segment_" + HubTab.Overview)
            compare(view.model.tab, HubTab.Overview)
            tryVerify(() => findChild(view, "updateHub") !== null && findChild(view, "updateHub").visible, 15000)
            keyClick(Qt.Key_Space)
            wait(50)
            compare(focused().objectName, "segment_" + HubTab.Overview)
            keyClick(Qt.Key_Return)
            wait(50)
            compare(focused().objectName, "segment_" + HubTab.Overview)

            // Tab goes into the tab, to its first control (the Software card's first button);
            // Shift+Tab comes back to the selected tab.
            keyClick(Qt.Key_Tab)
            compare(focused().objectName, "updateHub")
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            compare(focused().objectName, "segment_" + HubTab.Overview)

            // A click on a tab selects it and leaves the focus on the tab bar, without a ring.
            mouseClick(findChild(view, "segment_" + HubTab.People))
            compare(view.model.tab, HubTab.People)
            tryVerify(() => findChild(view, "peopleTab") !== null)
            wait(50)
            compare(focused().objectName, "segment_" + HubTab.People)
            verify(!focused().visualFocus)
            // From there, Shift+Tab leaves the tab bar backwards and Tab comes back to it.
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            verify(focused().objectName.indexOf("segment_") !== 0, "still on the tab bar: " + describe(focused()))
            keyClick(Qt.Key_Tab)
            compare(focused().objectName, "segment_" + HubTab.People)
        }

        // Whether `item` lies in the visible part of the page and of every clipping view around
        // it, inside the window: all of it, or its top when it is taller than the view.
        function inSight(view, item) {
            const scroller = findChild(view, "pageScroller")
            const box = item.mapToItem(null, 0, 0, item.width, item.height)
            const win = item.Window
            const views = [{ x: 0, y: 0, width: win.width, height: win.height }]
            for (let p = item.parent; p; p = p.parent) {
                if (p === scroller || p.clip)
                    views.push(p.mapToItem(null, 0, 0, p.width, p.height))
            }
            for (const v of views) {
                if (box.y < v.y - 0.5 || box.x < v.x - 0.5)
                    return false
                if (box.height <= v.height ? box.y + box.height > v.y + v.height + 0.5 : box.y > v.y + v.height - 1)
                    return false
                if (box.width <= v.width ? box.x + box.width > v.x + v.width + 0.5 : box.x > v.x + v.width - 1)
                    return false
            }
            return true
        }

        // Every control of the page that can take the focus, shown now, in the page's order.
        function focusables(item, out) {
            if (!item.visible || !item.enabled)
                return out
            if (item.activeFocusOnTab)
                out.push(item)
            for (let i = 0; i < item.children.length; ++i)
                focusables(item.children[i], out)
            return out
        }
        function describe(item) {
            try {
                return item ? (item.objectName || String(item)) : "nothing"
            } catch (e) {
                return "an item that has gone"
            }
        }

        // Tab from the page's first control goes through every control of the page and of each
        // tab as it stands, in a 1280 × 820 window, scrolling each into sight, and comes back
        // round. Every text the tab shows at the top reads well enough as drawn.
        function test_tabReachesEveryControl_data() {
            return [
                { tag: "overview", tab: HubTab.Overview, tabItem: "overviewTab" },
                { tag: "devices", tab: HubTab.Devices, tabItem: "devicesTab" },
                { tag: "zigbee and MQTT", tab: HubTab.Zigbee, tabItem: "zigbeeMqttTab" },
                { tag: "people", tab: HubTab.People, tabItem: "peopleTab" },
                { tag: "AI", tab: HubTab.Ai, tabItem: "aiTab" }
            ]
        }
        function test_tabReachesEveryControl(data) {
            scene.width = 1280
            scene.height = 820
            tryCompare(scene.Window, "height", 820)
            const view = openPage("normal")
            tryVerify(() => view.model.overviewStats[3].value === "1.8.2", 15000)
            view.model.tab = data.tab
            tryVerify(() => findChild(view, data.tabItem) !== null)
            settled(view)
            const expected = cardsSettled(view)
            // Every text reads at 4.5:1 as drawn (3:1 large text and symbols), in this
            // appearance; a section still fading in gets a few frames.
            let weak = pageLab.weakTexts(view)
            for (let i = 0; i < 10 && weak.length > 0; ++i) {
                wait(100)
                weak = pageLab.weakTexts(view)
            }
            verify(weak.length === 0, "texts that read too faintly: " + weak.join("; "))
            expected[0].forceActiveFocus(Qt.TabFocusReason)
            const reached = [focused()]
            for (let i = 0; i < expected.length + 5; ++i) {
                keyClick(Qt.Key_Tab)
                // Every control the focus reaches is scrolled into sight.
                verify(inSight(view, focused()), describe(focused()) + " is out of sight")
                if (focused() === reached[0])
                    break
                reached.push(focused())
            }
            for (const item of expected) {
                if (reached.indexOf(item) < 0)
                    fail("Tab never reaches " + describe(item) + "; reached: " + reached.map(describe).join(", "))
            }
            // Shift+Tab goes back the same way.
            const from = focused()
            keyClick(Qt.Key_Tab)
            verify(focused() !== from)
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            compare(focused(), from)
        }
    }
}
