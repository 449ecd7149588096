import Corvel.Design
import Corvel.HubPage
import QtQuick
import QtTest

// Where the keyboard focus goes when an editor of the hub page closes, in the real HubDetailView
// over a simulated hub: back on the control that opened it, with its ring, whether the editor
// was left with Escape or "Cancel"; and the roles grid as one Tab stop whose cells the arrow
// keys walk.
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
        name: "HubPageFocus"
        when: windowShown

        function cleanup() {
            pageLab.reset()
        }

        function openPage(kind, tab) {
            const id = pageLab.startHub(kind)
            verify(id.length > 0)
            const view = createTemporaryObject(viewComponent, scene, {
                sessions: pageLab.sessions,
                hubStore: pageLab.store,
                hubID: id
            })
            verify(view)
            tryVerify(() => view.model.session !== null)
            view.model.tab = tab
            tryVerify(() => !view.model.busy, 15000)
            return view
        }
        function focused() {
            return scene.Window.activeFocusItem
        }
        function describe(item) {
            return item ? (item.objectName || String(item)) : "nothing"
        }
        // The first shown item named `name` under `item`.
        function shownChild(item, name) {
            if (item.objectName === name && item.visible)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = shownChild(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function test_editorGivesFocusBack_data() {
            return [
                { tag: "hub name, Escape", tab: HubTab.Overview, opener: "renameHub", field: "hubNameField", close: "escape" },
                { tag: "hub name, Cancel", tab: HubTab.Overview, opener: "renameHub", field: "hubNameField", close: "cancelRename" },
                { tag: "this computer's name", tab: HubTab.People, opener: "renameMember", field: "memberNameField", close: "escape" },
                { tag: "device name", tab: HubTab.Devices, opener: "renameDevice", field: "deviceNameField", close: "escape" },
                { tag: "new role", tab: HubTab.People, opener: "newRoleButton", field: "roleNameField", close: "escape" }
            ]
        }
        function test_editorGivesFocusBack(data) {
            const view = openPage("normal", data.tab)
            let opener = null
            tryVerify(() => (opener = shownChild(view, data.opener)) !== null, 15000)
            opener.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            let field = null
            tryVerify(() => (field = shownChild(view, data.field)) !== null && field.isFocused)
            if (data.close === "escape") {
                keyClick(Qt.Key_Escape)
            } else {
                const button = shownChild(view, data.close)
                button.forceActiveFocus(Qt.TabFocusReason)
                keyClick(Qt.Key_Space)
            }
            tryVerify(() => focused() === opener, 5000, "the focus is on " + describe(focused()))
            verify(opener.visualFocus)
        }

        // The grid is one stop of the Tab chain; the arrows move through its cells, across the
        // groups, and stop at its edges; Space switches the current cell.
        function test_rolesGridByKeyboard() {
            const view = openPage("few-roles", HubTab.People)
            tryVerify(() => findChild(view, "rolesCard") !== null, 15000)
            const card = findChild(view, "rolesCard")
            tryVerify(() => card.model.columns.length === 4 && card.model.hasCatalog, 15000)
            const sections = card.model.sections
            const keys = []
            for (const section of sections)
                for (const permission of section.permissions)
                    keys.push(permission.key)
            verify(sections.length > 1)
            const cell = (row, column) => "permissionCell-" + keys[row] + "-" + card.model.columns[column].id

            // Shift+Tab from "New Role…" lands on the grid's first cell.
            findChild(view, "newRoleButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            compare(focused().objectName, cell(0, 0))
            verify(focused().visualFocus)
            // Right, Down through the first group into the next one, Left, Up.
            keyClick(Qt.Key_Right)
            compare(focused().objectName, cell(0, 1))
            const firstOfNext = sections[0].permissions.length
            for (let i = 0; i < firstOfNext; ++i)
                keyClick(Qt.Key_Down)
            compare(focused().objectName, cell(firstOfNext, 1))
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Left)
            compare(focused().objectName, cell(firstOfNext, 0))
            keyClick(Qt.Key_Up)
            compare(focused().objectName, cell(firstOfNext - 1, 0))
            // Tab leaves the grid; Shift+Tab comes back to the same cell.
            keyClick(Qt.Key_Tab)
            verify(focused().objectName.indexOf("permissionCell-") !== 0, describe(focused()))
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            compare(focused().objectName, cell(firstOfNext - 1, 0))
            // At the edges nothing moves.
            keyClick(Qt.Key_Left)
            compare(focused().objectName, cell(firstOfNext - 1, 0))
            for (let i = 0; i < keys.length + 1; ++i)
                keyClick(Qt.Key_Down)
            compare(focused().objectName, cell(keys.length - 1, 0))
            for (let i = 0; i < 5; ++i)
                keyClick(Qt.Key_Right)
            compare(focused().objectName, cell(keys.length - 1, 3))
            // The Member's cell switches with Space; the owner's column is all on and does not change.
            const last = keys.length - 1
            const member = card.model.columns.findIndex(c => c.id === "r-member")
            const owner = card.model.columns.findIndex(c => c.owner)
            verify(member > owner && owner >= 0)
            for (let i = member; i < 3; ++i)
                keyClick(Qt.Key_Left)
            compare(focused().objectName, cell(last, member))
            const before = card.model.columns[member].permissions.indexOf(keys[last]) >= 0
            keyClick(Qt.Key_Space)
            compare(card.model.columns[member].permissions.indexOf(keys[last]) >= 0, !before)
            tryVerify(() => pageLab.requests("PATCH", "api/v1/roles/r-member") === 1, 10000)
            compare(focused().objectName, cell(last, member))
            for (let i = owner; i < member; ++i)
                keyClick(Qt.Key_Left)
            compare(focused().objectName, cell(last, owner))
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            verify(focused().isOn)
            compare(pageLab.requests("PATCH", "api/v1/roles/r-owner"), 0)
        }
    }
}
