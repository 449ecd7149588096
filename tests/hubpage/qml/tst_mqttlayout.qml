import Corvel.Design
import Corvel.HubPage
import Corvel.HubTabs
import QtQuick
import QtTest

// Where things sit on the Zigbee & MQTT tab over a simulated hub: the traffic list's first row
// clear of the floating Copy button, the last row's payload brought into view when it is opened,
// and the broker credentials' rows (icon buttons, long values shortened in the middle).
Item {
    id: scene
    width: 1000
    height: 1100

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
        name: "MqttLayout"
        when: windowShown

        function cleanup() {
            pageLab.reset()
        }

        function openZigbeeTab() {
            const id = pageLab.startHub("normal")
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
            return view
        }
        // The traffic list with `count` messages, scrolled into the page's view.
        function trafficWith(view, count) {
            const card = findChild(view, "mqttTraffic")
            tryVerify(() => card.model.showsTraffic, 15000)
            const stream = findChild(card, "mqttStream")
            const flick = findChild(view, "pageScroller")
            const y = stream.mapToItem(flick.contentItem, 0, 0).y
            flick.contentY = Math.max(0, Math.min(y - 120, flick.contentHeight - flick.height))
            pageLab.startMqtt(count, 1000)
            tryCompare(card.model, "visibleCount", count, 15000)
            return stream
        }

        // The first item of that name that shows (rows repeat their names).
        function findShown(item, name) {
            if (item.objectName === name && item.visible)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findShown(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function test_firstRowClearOfCopy() {
            const stream = trafficWith(openZigbeeTab(), 12)
            const list = stream.listView
            list.contentY = list.originY - list.topMargin
            tryVerify(() => list.itemAtIndex(0) !== null)
            const first = list.itemAtIndex(0)
            const copy = findChild(stream, "mqttCopyAll")
            verify(first.mapToItem(stream, 0, 0).y >= copy.y + copy.height,
                   "the first row starts under the Copy button")
        }

        function test_openingTheLastRowShowsItsPayload() {
            const stream = trafficWith(openZigbeeTab(), 12)
            const list = stream.listView
            tryVerify(() => list.itemAtIndex(list.count - 1) !== null
                      && list.itemAtIndex(list.count - 1).y + list.itemAtIndex(list.count - 1).height
                         <= list.contentY + list.height + 1)
            const last = list.itemAtIndex(list.count - 1)
            mouseClick(findChild(last, "mqttRowHeader"))
            tryVerify(() => last.expanded && findChild(last, "mqttRowPayload") !== null)
            tryVerify(() => last.y + last.height <= list.contentY + list.height - list.bottomMargin + 1,
                      3000, "the opened row's payload stays below the view")
            verify(stream.listView.model.isFollowing)
        }

        function test_credentialRows() {
            const view = openZigbeeTab()
            tryVerify(() => findChild(view, "mqttCredentialsCard") !== null, 15000)
            const card = findChild(view, "mqttCredentialsCard")
            findChild(card, "revealButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryCompare(card.model, "section", HubMqttCredentialsCardModel.Accounts, 10000)
            tryVerify(() => findShown(card, "revealValue") !== null, 10000)

            // The password's eye shows and hides it, under the same names as before.
            const eye = findShown(card, "revealValue")
            compare(eye.symbol, "eye")
            compare(eye.Accessible.name, "Show Password")
            mouseClick(eye)
            compare(eye.symbol, "eye.slash")
            compare(eye.Accessible.name, "Hide Password")

            // Copy turns into a green checkmark.
            const copy = findShown(card, "copyValue")
            compare(copy.Accessible.name, "Copy Host")
            compare(copy.symbol, "doc.on.doc")
            mouseClick(copy)
            compare(copy.symbol, "checkmark")
            compare(String(copy.contentItem.color), String(CorvelPalette.positive))
            wait(50)
            verify(pageLab.screenshot(card, "mqtt-credentials"))

            // A value too long for its row loses its middle, not its end.
            const value = findShown(card, "credentialValue")
            const row = value.parent
            const full = row.value
            compare(value.text, full)
            row.width = 150
            tryVerify(() => value.text !== full)
            verify(value.text.indexOf("…") > 0, value.text)
            compare(value.text[0], full[0])
            compare(value.text[value.text.length - 1], full[full.length - 1])
        }
    }
}
