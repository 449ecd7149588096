import Corvel.Design
import Corvel.HubPage
import QtQuick
import QtTest

// The radios card on the Overview and the Zigbee section of the Zigbee & MQTT tab, in the real
// HubDetailView over simulated hubs: each kind of radio trouble, choosing a mode from the
// keyboard, opening the network with its countdown and join rows, and the coordinator problem
// card (screenshots of each).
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

    TestCase {
        name: "RadiosAndZigbee"
        when: windowShown

        function cleanup() {
            pageLab.reset()
        }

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
            tryVerify(() => view.model.overviewStats[3].value === "1.8.2", 15000)
            // Settled: the monitor has had the hub's answer (which may load again) and no load
            // runs, so none ends later and takes the hub's mode over a choice made here.
            tryVerify(() => view.model.connection === HubConnectionState.Online && !view.model.busy, 15000)
            wait(50)
            tryVerify(() => !view.model.busy, 15000)
            return view
        }
        function focused() {
            return scene.Window.activeFocusItem
        }
        // Scrolls the page so that `item` starts near the top of the window.
        function scrollTo(view, item) {
            const scroller = findChild(view, "pageScroller")
            const y = item.mapToItem(scroller.contentItem, 0, 0).y
            scroller.contentY = Math.max(0, Math.min(y - 24, scroller.contentHeight - scroller.height))
            wait(50)
        }

        function test_radios_data() {
            return [
                { tag: "normal", kind: "normal", health: "This hub is working normally.", picker: true,
                  pressure: false, standDown: false },
                { tag: "stand-down", kind: "stand-down", health: "This hub needs your attention.", picker: true,
                  pressure: false, standDown: true },
                { tag: "pressure", kind: "pressure", health: "This hub needs your attention.", picker: true,
                  pressure: true, standDown: false },
                { tag: "both-board", kind: "both-board", health: "This hub is working normally.", picker: false,
                  pressure: false, standDown: false },
                { tag: "coordinator", kind: "coordinator", health: "This hub needs your attention.", picker: true,
                  pressure: false, standDown: false },
            ]
        }

        function test_radios(data) {
            const view = openPage(data.kind)
            const health = findChild(view, "healthLine")
            tryCompare(health, "text", data.health)
            verify(findChild(view, "radiosSection").visible)
            compare(findChild(view, "modeSection").visible, data.picker)
            compare(findChild(view, "bothAtOnce").visible, !data.picker)
            compare(findChild(view, "pressureWarning").visible, data.pressure)
            compare(findChild(view, "standDownReport").visible, data.standDown)
            compare(findChild(view, "zigbeeProblemSection").visible, data.kind === "coordinator")
            scrollTo(view, findChild(view, data.kind === "coordinator" ? "zigbeeProblemSection" : "radiosSection"))
            verify(pageLab.screenshot(view, "radios-" + data.tag))
        }

        function test_chooseModeByKeyboard() {
            const view = openPage("normal")
            const auto = findChild(view, "segment_auto")
            const apply = findChild(view, "applyButton")
            compare(apply.visible, false)
            auto.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Right)
            compare(focused().objectName, "segment_zigbee")
            tryCompare(apply, "opacity", 1)
            compare(findChild(view, "modeExplanation").plainText.startsWith("Zigbee — the board stays with Zigbee"), true)
            // Tab goes on past the segments to "Apply".
            for (let i = 0; i < 3 && focused() !== apply; ++i) {
                keyClick(Qt.Key_Tab)
            }
            compare(focused(), apply)
            compare(apply.text, "Apply")
            scrollTo(view, findChild(view, "radiosSection"))
            verify(pageLab.screenshot(view, "radios-changed"))
            // Back to the hub's mode: "Apply" goes.
            auto.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryCompare(apply, "opacity", 0)
            compare(pageLab.requests("PUT", "api/v1/settings/radio"), 0)
        }

        function test_pairing() {
            const view = openPage("normal")
            view.model.tab = HubTab.Zigbee
            tryVerify(() => findChild(view, "networkButton") !== null)
            const button = findChild(view, "networkButton")
            compare(button.text, "Open Network")
            verify(findChild(view, "pairingTitle").visible)
            button.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryCompare(button, "text", "Close Network", 10000)
            const countdown = findChild(view, "countdown")
            verify(countdown.visible)
            verify(countdown.text.startsWith("The network is open — 4:"))
            compare(JSON.parse(pageLab.lastBody("POST", "api/v1/zigbee/permit-join")).seconds, 300)

            // The tab's streams are subscribed before the hub sends anything on them.
            tryVerify(() => pageLab.lastSubscribe().indexOf("mqtt") >= 0, 10000)
            const frame = (ieee, type, second, name) => JSON.stringify({
                type: "zigbeeEvent",
                event: { at: "2026-12-16T07:00:0" + second + "Z", type: type, ieee: ieee, name: name }
            })
            pageLab.send(frame("0x00158d0009a1b2c3", "joined", 1, "Hallway motion sensor"), "zigbee")
            pageLab.send(frame("0x00158d0009a1b2c3", "interviewing", 2, "Hallway motion sensor"), "zigbee")
            pageLab.send(frame("0x00158d0009d4e5f6", "interview-failed", 3, "Porch light"), "zigbee")
            pageLab.send(frame("0x00158d0005f6e7d8", "interviewed", 4, "Kitchen sensor"), "zigbee")
            pageLab.send(frame("0x00158d000a11c0de", "left", 5, "Garden button"), "zigbee")
            const rows = findChild(view, "joinRows")
            // Four devices, four rows: the hallway sensor shows only its latest step.
            const pairing = findChild(view, "zigbeePairingCard")
            tryCompare(pairing.model.joinRows, "count", 4, 10000)
            verify(rows.visible)
            wait(200)
            verify(pageLab.screenshot(view, "zigbee-pairing-open"))

            // Closing sends 0 seconds.
            keyClick(Qt.Key_Space)
            tryCompare(button, "text", "Open Network", 10000)
            compare(JSON.parse(pageLab.lastBody("POST", "api/v1/zigbee/permit-join")).seconds, 0)
        }

        function test_coordinatorOnTheZigbeeTab() {
            const view = openPage("coordinator")
            view.model.tab = HubTab.Zigbee
            tryVerify(() => findChild(view, "problemSummary") !== null)
            verify(findChild(view, "zigbeeSection").visible)
            verify(findChild(view, "firmwareSteps").visible)
            compare(findChild(view, "networkButton").visible, false)
            const disclosure = findChild(view, "errorDisclosure")
            verify(disclosure.visible)
            disclosure.disclosure.toggle()
            tryVerify(() => findChild(view, "errorDetail") !== null, 5000)
            wait(400)
            verify(pageLab.screenshot(view, "zigbee-coordinator"))
        }
    }
}
