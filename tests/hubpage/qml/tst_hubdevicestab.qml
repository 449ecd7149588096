import Corvel.Design
import Corvel.HubPage
import Corvel.HubTabs
import QtQuick
import QtTest

// The devices tab in the real hub page over a simulated hub: the list with its recognition
// details, renaming by keyboard (Return saves, Escape cancels), the room menu, and a refused
// rename's banner, with screenshots of each.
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
        name: "HubDevicesTab"
        when: windowShown

        function cleanup() {
            pageLab.reset()
        }

        // The page of a new simulator of that kind on its Devices tab, with the tab's lists read.
        function openDevices(kind) {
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
            view.model.tab = HubTab.Devices
            tryVerify(() => findChild(view, "hubDevicesTab") !== null)
            const tab = findChild(view, "hubDevicesTab")
            tryCompare(findChild(tab, "deviceList"), "count", kind === "many-devices" ? 60 : 3, 15000)
            tryVerify(() => tab.devicesModel.libraryUnavailable || !findChild(tab, "libraryEmpty").visible, 15000)
            wait(50)
            return tab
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
        function focused() {
            return scene.Window.activeFocusItem
        }
        function retype(text) {
            keySequence(StandardKey.SelectAll)
            keyClick(Qt.Key_Backspace)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_list() {
            const tab = openDevices("normal")
            const list = findChild(tab, "deviceList")
            verify(list.visible)
            compare(list.count, 3)
            verify(!findChild(tab, "libraryEmpty").visible)
            verify(!findChild(tab, "schemaProblemBanner").visible)
            verify(pageLab.screenshot(scene, "devices"))
            // The sensor's details: what its schema leaves out, and the schema buttons.
            const sensor = list.itemAtIndex(1)
            const disclosure = findChild(sensor, "recognitionDisclosure")
            verify(disclosure.visible)
            mouseClick(findChild(disclosure, "header"))
            tryVerify(() => findChild(sensor, "workItOutAgain") !== null && findChild(sensor, "workItOutAgain").visible)
            verify(findChild(sensor, "downloadDeviceSchema").visible)
            // The plug has no schema: no disclosure.
            verify(!findChild(list.itemAtIndex(2), "recognitionDisclosure").visible)
            wait(400)
            verify(pageLab.screenshot(scene, "devices-recognition"))
        }

        function test_renameByKeyboard() {
            const tab = openDevices("normal")
            const lamp = findChild(tab, "deviceList").itemAtIndex(0)
            findChild(lamp, "renameDevice").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryVerify(() => findChild(lamp, "deviceNameField") !== null)
            const field = findChild(lamp, "deviceNameField")
            tryVerify(() => field.isFocused)
            compare(field.text, "Reading lamp")
            retype("Desk lamp")
            verify(pageLab.screenshot(scene, "devices-rename"))
            keyClick(Qt.Key_Return)
            tryCompare(tab.devicesModel, "renamingDeviceId", "", 15000)
            compare(pageLab.lastBody("PATCH", "api/v1/devices/d-lamp"), "{\"name\":\"Desk lamp\"}")
            tryCompare(findChild(lamp, "deviceName"), "text", "Desk lamp")

            // Escape closes the editor and sends nothing.
            findChild(lamp, "renameDevice").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryVerify(() => findChild(lamp, "deviceNameField") !== null && findChild(lamp, "deviceNameField").isFocused)
            retype("Something else")
            keyClick(Qt.Key_Escape)
            tryCompare(tab.devicesModel, "renamingDeviceId", "")
            compare(pageLab.requests("PATCH", "api/v1/devices/d-lamp"), 1)
            compare(findChild(lamp, "deviceName").text, "Desk lamp")
        }

        function test_roomMenu() {
            const tab = openDevices("normal")
            const lamp = findChild(tab, "deviceList").itemAtIndex(0)
            const button = findChild(lamp, "roomMenuButton")
            verify(button.visible)
            compare(button.roomName, "Living room")
            button.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryVerify(() => button.menu !== null && button.menu.opened)
            const menu = button.menu
            // Downstairs: Kitchen, Living room; Upstairs: Bedroom; No zone: Shed; divider; No room.
            compare(menu.count, 9)
            const titles = []
            for (let i = 0; i < menu.count; ++i)
                titles.push(menu.itemAt(i).text ?? "")
            compare(titles.join("|"), "Downstairs|Kitchen|Living room|Upstairs|Bedroom|No zone|Shed||No room")
            verify(menu.itemAt(2).checked)
            verify(!menu.itemAt(1).checked)
            verify(!menu.itemAt(0).enabled)
            wait(300)
            verify(pageLab.screenshot(scene, "devices-room-menu"))
            mouseClick(menu.itemAt(1))
            tryCompare(button, "roomName", "Kitchen", 15000)
            compare(pageLab.lastBody("PATCH", "api/v1/devices/d-lamp"), "{\"roomId\":\"room-kitchen\"}")
            tryVerify(() => button.menu === null)

            // "No room" sends JSON null.
            button.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryVerify(() => button.menu !== null && button.menu.opened)
            const noRoom = button.menu.itemAt(8)
            compare(noRoom.text, "No room")
            verify(!noRoom.checked)
            wait(300)
            mouseClick(noRoom)
            tryCompare(button, "roomName", "No room", 15000)
            compare(pageLab.lastBody("PATCH", "api/v1/devices/d-lamp"), "{\"roomId\":null}")
        }

        // The list finds the control under the pointer for its entries, which take no hover
        // themselves: the hand over "Rename", a room (which lights up) and a recognition header,
        // the arrow elsewhere; and it follows the list as it scrolls under a resting pointer.
        function test_pointerOverControls() {
            const tab = openDevices("many-devices")
            const list = findChild(tab, "deviceList")
            const pointer = findChild(list, "devicePointer")
            const first = list.itemAtIndex(0)
            const rename = findChild(first, "renameDevice")
            const room = findChild(first, "roomMenuButton")
            mouseMove(rename, rename.width / 2, rename.height / 2)
            tryVerify(() => list.pointed === rename)
            compare(pointer.cursorShape, Qt.PointingHandCursor)
            verify(!room.pointerOver)
            mouseMove(room, room.width / 2, room.height / 2)
            tryVerify(() => list.pointed === room)
            verify(room.pointerOver)
            compare(pointer.cursorShape, Qt.PointingHandCursor)
            const name = findChild(first, "deviceName")
            mouseMove(name, 2, name.height / 2)
            tryVerify(() => list.pointed === null)
            verify(!room.pointerOver)
            compare(pointer.cursorShape, Qt.ArrowCursor)

            // Two entries with recognition headers; the list scrolls the second under the pointer.
            const withHeader = []
            for (let i = 0; i < list.count && withHeader.length < 2; ++i) {
                const entry = list.itemAtIndex(i)
                if (entry && findChild(entry, "recognitionDisclosure").visible)
                    withHeader.push(findChild(findChild(entry, "recognitionDisclosure"), "header"))
            }
            compare(withHeader.length, 2)
            mouseMove(withHeader[0], 4, withHeader[0].height / 2)
            tryVerify(() => list.pointed === withHeader[0])
            list.contentY += withHeader[1].mapToItem(withHeader[0], 0, 0).y
            tryVerify(() => list.pointed === withHeader[1])
            compare(pointer.cursorShape, Qt.PointingHandCursor)
        }

        // Tab walks through the entries of a long list, which scrolls to keep the focus in view.
        function test_longListByKeyboard() {
            const tab = openDevices("many-devices")
            const list = findChild(tab, "deviceList")
            verify(list.height < list.contentHeight)
            findChild(list.itemAtIndex(0), "renameDevice").forceActiveFocus(Qt.TabFocusReason)
            for (let i = 0; i < 80; ++i)
                keyClick(Qt.Key_Tab)
            verify(list.contentY > 0)
            let inList = false
            for (let p = focused(); p; p = p.parent)
                inList = inList || p === list
            verify(inList)
            const focusedInView = focused().mapToItem(list, 0, 0)
            verify(focusedInView.y >= -1 && focusedInView.y < list.height)
            verify(pageLab.screenshot(scene, "devices-long-list"))
        }

        // "Ask the agent" sits at the foot of the tab; the hub's refusal shows at its top, and
        // comes into view.
        function test_repairRefusalComesIntoView() {
            const tab = openDevices("ai-none")
            const scroller = findChild(scene, "pageScroller")
            tryVerify(() => findShown(tab, "repairSchema") !== null, 15000)
            const repair = findShown(tab, "repairSchema")
            // A window short enough that the tab scrolls.
            scroller.parent.height = 480
            tryVerify(() => scroller.contentHeight > scroller.height + 200)
            scroller.contentY = scroller.contentHeight - scroller.height
            const banner = findChild(tab, "schemaProblemBanner")
            verify(banner.mapToItem(scroller, 0, 0).y < 0, "the banner starts in view")
            mouseClick(repair)
            tryVerify(() => banner.visible, 15000)
            const top = banner.mapToItem(scroller, 0, 0).y
            verify(top >= 0 && top < scroller.height, "the refusal is out of view at " + top)
            verify(pageLab.screenshot(scene, "devices-repair-refused"))
        }

        function test_refusedRename() {
            const tab = openDevices("edits-refused")
            const lamp = findChild(tab, "deviceList").itemAtIndex(0)
            mouseClick(findChild(lamp, "renameDevice"))
            tryVerify(() => findChild(lamp, "deviceNameField") !== null && findChild(lamp, "deviceNameField").isFocused)
            retype("Desk lamp")
            keyClick(Qt.Key_Return)
            const banner = findChild(tab, "deviceEditErrorBanner")
            tryVerify(() => banner.visible, 15000)
            verify(banner.text.startsWith("Corvel couldn’t rename that device. The hub answered 500."))
            // The editor stays open with the typed name.
            compare(findChild(lamp, "deviceNameField").text, "Desk lamp")
            verify(pageLab.screenshot(scene, "devices-rename-refused"))
            mouseClick(findChild(lamp, "cancelDeviceName"))
            tryVerify(() => !banner.visible)
        }
    }
}
