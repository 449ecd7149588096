import Corvel.Design
import Corvel.HubPage
import Corvel.HubTabs
import QtQuick
import QtTest

// The traffic inspector on the Zigbee & MQTT tab of the real HubDetailView over simulated hubs:
// live traffic that the list follows, the pill when the user scrolls away and back, rows opened
// from their header, Pause, and the sentences for hubs without traffic, with screenshots; the
// row's marks measured as drawn.
Item {
    id: scene
    width: 1000
    height: 1100

    Rectangle {
        anchors.fill: parent
        color: CorvelPalette.panel
    }

    TextMetrics {
        id: retainedMetrics
        text: "retained"
    }

    Component {
        id: viewComponent
        HubDetailView {
            width: scene.width
            height: scene.height
        }
    }

    TestCase {
        name: "MqttTraffic"
        when: windowShown

        function cleanup() {
            pageLab.reset()
        }

        // The page over a new simulator of that kind, on the Zigbee & MQTT tab.
        function openTraffic(kind) {
            const id = pageLab.startHub(kind)
            verify(id.length > 0)
            const view = createTemporaryObject(viewComponent, scene, {
                sessions: pageLab.sessions,
                hubStore: pageLab.store,
                hubID: id
            })
            verify(view)
            tryVerify(() => view.model.session !== null)
            view.model.tab = HubTab.Zigbee
            tryVerify(() => !view.model.busy, 15000)
            const card = findChild(view, "mqttTraffic")
            verify(card)
            return { view: view, card: card, model: card.model }
        }

        // Scrolls the page so that the inspector's list is in view.
        function bringIntoView(view, item) {
            const flick = findChild(view, "pageScroller")
            if (!flick)
                return
            const y = item.mapToItem(flick.contentItem, 0, 0).y
            flick.contentY = Math.max(0, Math.min(y - 120, flick.contentHeight - flick.height))
            wait(50)
        }

        // The newest row is drawn at the bottom of the list's view.
        function showsNewest(list) {
            const last = list.itemAtIndex(list.count - 1)
            return last !== null && last.y + last.height <= list.contentY + list.height + 1
                && last.y + last.height >= list.contentY + list.height - list.bottomMargin - 2
        }

        function rowAt(list, index) {
            list.positionViewAtIndex(index, ListView.Contain)
            wait(20)
            return list.itemAtIndex(index)
        }

        function test_liveFollowAndPill() {
            const t = openTraffic("normal")
            tryVerify(() => t.model.showsTraffic, 15000)
            const stream = findChild(t.card, "mqttStream")
            const list = stream.listView
            bringIntoView(t.view, stream)
            pageLab.startMqtt(60, 600)
            tryCompare(t.model, "visibleCount", 60, 15000)
            compare(t.model.statusLabel, "Live — 60 messages")
            tryVerify(() => showsNewest(list))
            verify(t.model.stream.isFollowing)
            const latest = findChild(stream, "mqttLatest")
            verify(!latest.visible)
            wait(300)
            verify(pageLab.screenshot(t.view, "mqtt-live"))

            // Scroll away: the list stops following and the pill counts what arrives.
            list.contentY = list.originY - list.topMargin
            tryVerify(() => !t.model.stream.isFollowing)
            tryVerify(() => latest.visible && latest.opacity === 1)
            compare(latest.text, "Latest")
            const top = list.contentY
            pageLab.startMqtt(5, 500)
            tryCompare(t.model, "visibleCount", 65, 15000)
            tryCompare(latest, "text", "5 new")
            compare(list.contentY, top)

            // The pill brings the list back to its bottom and follows again, at once with
            // reduce motion on (as these tests run).
            mouseClick(latest)
            verify(t.model.stream.isFollowing)
            verify(!findChild(stream, "mqttJump").running)
            verify(showsNewest(list))
            tryVerify(() => !latest.visible, 3000)
            pageLab.startMqtt(3, 300)
            tryCompare(t.model, "visibleCount", 68, 15000)
            tryVerify(() => showsNewest(list))
        }

        function test_openRows() {
            const t = openTraffic("normal")
            tryVerify(() => t.model.showsTraffic, 15000)
            const stream = findChild(t.card, "mqttStream")
            const list = stream.listView
            bringIntoView(t.view, stream)
            pageLab.startMqtt(24, 1000)
            tryCompare(t.model, "visibleCount", 24, 15000)

            // A JSON object: its header opens the row to the pretty payload.
            let row = rowAt(list, 11)
            verify(row)
            compare(row.summary, "brightness=254 · color_temp=370 · linkquality=87 · state=ON")
            const header = findChild(row, "mqttRowHeader")
            compare(row.spokenName, row.time + (row.outgoing ? ", outgoing, " : ", incoming, ") + row.topic
                    + (row.retained ? ", retained" : "")
                    + ", brightness=254 · color_temp=370 · linkquality=87 · state=ON")
            compare(row.spokenDescription, "Closed")
            mouseClick(header)
            tryVerify(() => row.expanded)
            verify(findChild(row, "mqttRowPayload").visible)
            compare(row.lines[0], "{")
            compare(row.lines[1], "  \"brightness\" : 254,")
            compare(row.spokenDescription, "Open")
            list.positionViewAtIndex(11, ListView.Center)
            wait(300)
            verify(pageLab.screenshot(t.view, "mqtt-open-json"))
            mouseClick(header)
            tryVerify(() => !row.expanded)

            // A message the hub cut short: raw, with the note and "Copy what the hub kept".
            row = rowAt(list, 6)
            verify(row.truncated)
            mouseClick(findChild(row, "mqttRowHeader"))
            tryVerify(() => row.expanded)
            compare(findChild(row, "mqttRowTruncation").visible, true)
            compare(row.copyLabel, "Copy what the hub kept")
            list.positionViewAtIndex(6, ListView.Beginning)
            t.model.stream.updateFollowing(true)
            wait(300)
            verify(pageLab.screenshot(t.view, "mqtt-truncated"))

            // The context menu copies the topic or what the hub kept.
            mouseClick(findChild(row, "mqttRowHeader"), 40, 8, Qt.RightButton)
            const menu = findChild(stream, "mqttRowMenu")
            tryVerify(() => menu.opened)
            compare(menu.itemAt(0).text, "Copy topic")
            compare(menu.itemAt(1).text, "Copy what the hub kept")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !menu.visible)

            // The open set survives a filter that hides the row.
            const id = row.frameID
            t.model.filter = "devices"
            tryVerify(() => t.model.visibleCount < 24)
            t.model.filter = "all"
            tryCompare(t.model, "visibleCount", 24)
            verify(t.model.stream.isExpanded(id))
        }

        // The row an item belongs to, or null.
        function rowOf(item) {
            for (let at = item; at !== null; at = at.parent) {
                if (at.frameID !== undefined)
                    return at
            }
            return null
        }

        // The list keeps rows that leave the view for the frames that come into it: focus and the
        // open state stay with their frames, never with a kept row.
        function test_keptRowsFollowTheirFrames() {
            const t = openTraffic("normal")
            tryVerify(() => t.model.showsTraffic, 15000)
            const stream = findChild(t.card, "mqttStream")
            const list = stream.listView
            bringIntoView(t.view, stream)
            pageLab.startMqtt(24, 1000)
            tryCompare(t.model, "visibleCount", 24, 15000)
            tryVerify(() => showsNewest(list))

            // The newest row open, then frames push it out of view, batch by batch.
            const row = list.itemAtIndex(list.count - 1)
            const id = row.frameID
            t.model.stream.toggleExpanded(id)
            tryVerify(() => row.expanded)
            for (let step = 1; step <= 4; ++step) {
                pageLab.startMqtt(20, 1000)
                tryCompare(t.model, "visibleCount", 24 + 20 * step, 15000)
                tryVerify(() => showsNewest(list))
                wait(50)
            }

            // Each row in view shows its own frame, open only when that frame is open; kept rows
            // opened now show their own frame's payload.
            const rowsModel = t.model.stream
            const role = (i, r) => rowsModel.data(rowsModel.index(i, 0), r)
            let rows = 0
            for (let i = list.count - 1; i >= 0 && list.itemAtIndex(i) !== null; --i) {
                const item = list.itemAtIndex(i)
                compare(item.frameID, role(i, MqttStreamModel.FrameIDRole))
                compare(item.expanded, rowsModel.isExpanded(item.frameID), item.frameID)
                if (++rows <= 3)
                    rowsModel.toggleExpanded(item.frameID)
            }
            verify(rows > 5)
            verify(rowsModel.isExpanded(id))
            wait(50)
            for (let i = list.count - 1; i >= list.count - 3; --i) {
                const item = list.itemAtIndex(i)
                if (item === null)
                    continue
                verify(item.expanded)
                compare(item.lines, role(i, MqttStreamModel.LinesRole))
                compare(findChild(item, "mqttRowCopy").title, role(i, MqttStreamModel.RowCopyTitleRole))
            }
        }

        // The list from the keyboard: one Tab stop whose current row shows the focus ring and
        // holds the focus; Up and Down move it in the list's order and keep it in view; Return and
        // Space open and close it, also while messages stream in, when the list holds still.
        function test_keyboard() {
            const t = openTraffic("normal")
            tryVerify(() => t.model.showsTraffic, 15000)
            const stream = findChild(t.card, "mqttStream")
            const list = stream.listView
            bringIntoView(t.view, stream)
            pageLab.startMqtt(40, 1000)
            tryCompare(t.model, "visibleCount", 40, 15000)
            tryVerify(() => showsNewest(list))

            // Tab from the control before the list comes to the list, on the newest row.
            const clear = findChild(t.card, "mqttClear")
            clear.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            verify(list.activeFocus)
            compare(list.currentIndex, list.count - 1)
            let current = list.currentItem
            verify(current.activeFocus)
            verify(findChild(current, "keyboardFocusRing").visible)
            const inView = item => item.y >= list.contentY - 1 && item.y + item.height <= list.contentY + list.height + 1

            // Up and Down in the list's order, the current row always in view.
            for (let i = 1; i <= 25; ++i) {
                keyClick(Qt.Key_Up)
                compare(list.currentIndex, list.count - 1 - i)
                verify(inView(list.currentItem), "row " + list.currentIndex + " out of view")
                verify(list.currentItem.activeFocus)
            }
            keyClick(Qt.Key_Down)
            compare(list.currentIndex, list.count - 25)
            verify(inView(list.currentItem))
            wait(100)
            verify(pageLab.screenshot(t.view, "mqtt-keyboard"))

            // Return opens the current row, Space closes it.
            current = list.currentItem
            const id = current.frameID
            keyClick(Qt.Key_Return)
            verify(t.model.stream.isExpanded(id))
            compare(current.spokenDescription, "Open")
            keyClick(Qt.Key_Space)
            verify(!t.model.stream.isExpanded(id))

            // While live: the list holds still, the current row keeps its frame, and Return opens it.
            const top = list.contentY
            pageLab.startMqtt(30, 600)
            tryCompare(t.model, "visibleCount", 70, 15000)
            compare(list.currentItem.frameID, id)
            compare(list.contentY, top)
            verify(inView(list.currentItem))
            keyClick(Qt.Key_Return)
            verify(t.model.stream.isExpanded(id))
            tryVerify(() => !t.model.stream.isFollowing)
            tryCompare(findChild(stream, "mqttLatest"), "text", "30 new")

            // End: the newest row, the bottom in view; what comes next does not move the list.
            keyClick(Qt.Key_End)
            compare(list.currentIndex, list.count - 1)
            const newest = list.currentItem.frameID
            tryVerify(() => showsNewest(list) && t.model.stream.isFollowing)
            const bottom = list.contentY
            pageLab.startMqtt(10, 500)
            tryCompare(t.model, "visibleCount", 80, 15000)
            wait(100)
            compare(list.contentY, bottom)
            compare(list.currentItem.frameID, newest)
            verify(!t.model.stream.isFollowing)

            // One Tab stop: Tab leaves the list, for a control outside it.
            keyClick(Qt.Key_Tab)
            verify(!list.activeFocus)
            verify(rowOf(scene.Window.activeFocusItem) === null)
        }

        function test_pauseAndClear() {
            const t = openTraffic("normal")
            tryVerify(() => t.model.showsTraffic, 15000)
            bringIntoView(t.view, findChild(t.card, "mqttStream"))
            pageLab.startMqtt(10, 1000)
            tryCompare(t.model, "visibleCount", 10, 15000)
            const status = findChild(t.card, "mqttStatus")
            compare(status.actionLabel, "Pause")
            status.actionHandler()
            compare(t.model.statusLabel, "Paused")
            pageLab.startMqtt(2, 1000)
            tryCompare(t.model, "statusLabel", "Paused — 2 messages skipped", 15000)
            compare(status.actionLabel, "Resume")
            compare(status.isBusy, false)
            wait(200)
            verify(pageLab.screenshot(t.view, "mqtt-paused"))

            const clear = findChild(t.card, "mqttClear")
            mouseClick(clear)
            compare(t.model.visibleCount, 0)
            compare(t.model.statusLabel, "Paused")
            verify(findChild(t.card, "mqttEmpty").visible)
            verify(t.model.paused)
        }

        function test_searchField() {
            const t = openTraffic("normal")
            tryVerify(() => t.model.showsTraffic, 15000)
            pageLab.startMqtt(24, 1000)
            tryCompare(t.model, "visibleCount", 24, 15000)
            const search = findChild(t.card, "mqttSearch")
            mouseClick(search)
            keyClick(Qt.Key_G)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_R)
            compare(t.model.search, "gar")
            tryVerify(() => t.model.visibleCount > 0 && t.model.visibleCount < 24)
            compare(t.model.statusLabel, "Live — " + t.model.visibleCount + " messages")
        }

        function test_hubsWithoutTraffic_data() {
            return [
                { tag: "older hub", kind: "no-streams", shot: "mqtt-older-hub",
                  sentence: "This hub is older than the traffic inspector. Update it from the Overview tab, and this tab starts working." },
                { tag: "no adapter", kind: "no-mqtt", shot: "mqtt-no-adapter",
                  sentence: "This hub isn’t running the MQTT adapter, so there is no broker for Corvel to watch. Turn it on with ADAPTER_MQTT=1 in the hub’s settings and restart it." }
            ]
        }

        function test_hubsWithoutTraffic(data) {
            const t = openTraffic(data.kind)
            tryCompare(t.model, "unavailableMessage", data.sentence, 15000)
            const sentence = findChild(t.card, "mqttUnavailable")
            verify(sentence.visible)
            verify(!findChild(t.card, "mqttStream").visible)
            verify(!findChild(t.card, "mqttFilterBar").visible)
            bringIntoView(t.view, t.card)
            verify(pageLab.screenshot(t.view, data.shot))
        }

        // As drawn, the arrow that opens a row stands out from the list by 3:1 (an icon that
        // carries meaning) and "retained" reads at 4.5:1.
        function test_rowMarksContrast() {
            const t = openTraffic("normal")
            tryVerify(() => t.model.showsTraffic, 15000)
            const stream = findChild(t.card, "mqttStream")
            const list = stream.listView
            bringIntoView(t.view, stream)
            pageLab.startMqtt(12, 1000)
            tryCompare(t.model, "visibleCount", 12, 15000)
            let row = null
            for (let i = 0; i < list.count && !(row && row.retained); ++i)
                row = rowAt(list, i)
            verify(row && row.retained, "no retained message")
            const arrow = pageLab.textContrast(findChild(row, "mqttRowChevron"))
            verify(arrow >= 3, "the arrow stands out by " + arrow.toFixed(2))
            // "retained" ends the line.
            const line = findChild(row, "mqttRowLine")
            retainedMetrics.font = row.look.retainedFont
            const width = Math.ceil(retainedMetrics.advanceWidth) + 2
            const retained = pageLab.textContrast(line, Qt.rect(line.width - width, 0, width, line.height))
            verify(retained >= 4.5, "\"retained\" reads at " + retained.toFixed(2))
        }
    }
}
