import Corvel.Design
import Corvel.HubPage
import Corvel.HubTabs
import QtQuick
import QtTest

// The roles card on the People & access tab of the real HubDetailView over simulated hubs: a
// manager's cell clicks (mouse, Space, Return) that show at once and settle on the hub's report,
// header menus, naming with Return and Escape, the removal dialog with and without people in the
// role, the grid fitting and scrolling sideways, and a viewer without controls (with screenshots).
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
        name: "HubRolesCard"
        when: windowShown

        function cleanup() {
            pageLab.reset()
        }

        // The People & access tab over a new simulator, its roles card shown with the catalog.
        function openRoles(kind, roleCount) {
            const id = pageLab.startHub(kind)
            verify(id.length > 0)
            const view = createTemporaryObject(viewComponent, scene, {
                sessions: pageLab.sessions,
                hubStore: pageLab.store,
                hubID: id
            })
            verify(view)
            tryVerify(() => view.model.session !== null)
            view.model.tab = HubTab.People
            tryVerify(() => findChild(view, "rolesCard") !== null, 15000)
            const card = findChild(view, "rolesCard")
            tryVerify(() => card.model.columns.length === (roleCount || 5) && card.model.hasCatalog, 15000)
            tryVerify(() => !view.model.busy, 15000)
            wait(100)
            return view
        }
        function focused() {
            return scene.Window.activeFocusItem
        }
        function shown(view, name) {
            const item = findChild(view, name)
            return item !== null && item.visible
        }
        function memberShows(card, key) {
            return card.model.columns[2].permissions.indexOf(key) >= 0
        }
        function scrollTo(view, item) {
            const flick = findChild(view, "pageScroller")
            if (flick)
                flick.contentY = Math.max(0, item.mapToItem(flick.contentItem, 0, 0).y - 40)
        }

        function test_managerClicksCells() {
            const view = openRoles("few-roles", 4)
            const card = findChild(view, "rolesCard")
            verify(card.model.canManage)
            verify(!card.model.needsScroll)
            verify(!shown(view, "rolesScrollBar"))
            // The owner's column is all on and does not switch; Member and Guest do.
            const ownerCell = findChild(view, "permissionCell-hub.wifi-r-owner")
            verify(ownerCell.isOn && !ownerCell.clickable)
            const cell = findChild(view, "permissionCell-hub.wifi-r-member")
            verify(cell.clickable)
            verify(findChild(view, "permissionCell-hub.wifi-r-guest").clickable)
            verify(!memberShows(card, "hub.wifi"))
            scrollTo(view, card)
            verify(pageLab.screenshot(view, "roles-manager"))

            mouseClick(cell)
            verify(memberShows(card, "hub.wifi")) // at once
            tryCompare(card.model, "errorMessage", "")
            tryVerify(() => pageLab.requests("PATCH", "api/v1/roles/r-member") === 1, 10000)
            // Settles on the hub's report.
            tryVerify(() => card.model.editedRoles.length === 0, 10000)
            verify(memberShows(card, "hub.wifi"))

            // Space and Return switch too: the cell stays (and keeps the focus) as the grid changes.
            cell.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            verify(!memberShows(card, "hub.wifi"))
            keyClick(Qt.Key_Return)
            verify(memberShows(card, "hub.wifi"))
            tryVerify(() => pageLab.requests("PATCH", "api/v1/roles/r-member") === 3, 10000)
            compare(JSON.parse(pageLab.lastBody("PATCH", "api/v1/roles/r-member")).permissions,
                    ["device.control", "device.read", "hub.wifi"])
        }

        function test_namingWithReturnAndEscape() {
            const view = openRoles("normal")
            const card = findChild(view, "rolesCard")
            const newRole = findChild(view, "newRoleButton")
            newRole.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryVerify(() => shown(view, "roleNameField"))
            tryVerify(() => findChild(view, "roleNameField").isFocused)
            verify(!findChild(view, "saveRoleName").enabled)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !card.model.isNaming)
            compare(pageLab.requests("POST", "api/v1/roles"), 0)

            card.model.startNaming()
            tryVerify(() => findChild(view, "roleNameField").isFocused)
            for (const c of "Cleaners")
                keyClick(c)
            scrollTo(view, findChild(view, "rolesFooter"))
            verify(pageLab.screenshot(view, "roles-naming"))
            keyClick(Qt.Key_Return)
            tryVerify(() => pageLab.requests("POST", "api/v1/roles") === 1, 10000)
            compare(JSON.parse(pageLab.lastBody("POST", "api/v1/roles")).name, "Cleaners")
            tryVerify(() => card.model.columns.length === 6, 10000)
        }

        function test_headerMenusAndRemoval() {
            const view = openRoles("normal")
            const card = findChild(view, "rolesCard")
            // Admin has one person in it: the dialog only informs.
            const admin = findChild(view, "roleHeader-r-admin")
            verify(admin.visible)
            verify(!findChild(view, "roleHeader-r-member").visible)
            verify(findChild(view, "roleHeaderText-r-member").visible)
            admin.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            const menu = findChild(view, "roleColumnHeader-r-admin").menu
            tryVerify(() => menu.opened)
            menu.itemAt(1).triggered()
            menu.close()
            tryVerify(() => card.model.removal.shown)
            compare(card.model.removal.title, "“Admin” can’t be removed yet")
            const dialog = findChild(card, "roleRemovalDialog")
            tryCompare(dialog, "opened", true)
            // Only a way out: "OK", with the focus.
            tryVerify(() => focused() && focused().objectName === "confirmationCancel")
            compare(focused().text, "OK")
            verify(!findChild(dialog.footer, "confirmationAction").visible)
            verify(pageLab.screenshot(view, "roles-removal-refused"))
            keyClick(Qt.Key_Return)
            tryVerify(() => !card.model.removal.shown)
            compare(pageLab.requests("DELETE", "api/v1/roles/r-admin"), 0)

            // Pet sitter has nobody: Remove sends it and the role leaves with the next report.
            const sitter = findChild(view, "roleHeader-r-sitter")
            mouseClick(sitter)
            const sitterMenu = findChild(view, "roleColumnHeader-r-sitter").menu
            tryVerify(() => sitterMenu.opened)
            sitterMenu.itemAt(1).triggered()
            sitterMenu.close()
            tryVerify(() => card.model.removal.shown)
            compare(card.model.removal.title, "Remove the role “Pet sitter”?")
            tryCompare(dialog, "opened", true)
            const action = findChild(dialog.footer, "confirmationAction")
            verify(action.visible)
            action.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => pageLab.requests("DELETE", "api/v1/roles/r-sitter") === 1, 10000)
            tryVerify(() => card.model.columns.length === 4, 10000)

            // Rename through the menu: the field opens with the name; Return sends it.
            findChild(view, "roleColumnHeader-r-guest").menu.itemAt(0).triggered()
            tryVerify(() => card.model.isNaming)
            compare(findChild(view, "roleNameField").text, "Guest")
            tryVerify(() => findChild(view, "roleNameField").isFocused)
            keyClick(Qt.Key_End)
            keyClick("s")
            keyClick(Qt.Key_Return)
            tryVerify(() => pageLab.requests("PATCH", "api/v1/roles/r-guest") === 1, 10000)
            compare(JSON.parse(pageLab.lastBody("PATCH", "api/v1/roles/r-guest")).name, "Guests")
        }

        // Five roles need 752 points, more than the page's column gives the card.
        function test_scrollsWhenNarrow() {
            const view = openRoles("normal")
            const card = findChild(view, "rolesCard")
            tryVerify(() => card.model.needsScroll)
            verify(card.model.availableWidth < 752)
            verify(shown(view, "rolesScrollBar"))
            compare(findChild(view, "rolesGrid").width, 752)
            scrollTo(view, card)
            verify(pageLab.screenshot(view, "roles-scrolling"))

            // Scrolled to its end, the last role's header shows whole, its menu mark included.
            const scroller = findChild(view, "rolesScroller")
            scroller.contentX = scroller.contentWidth - scroller.width
            const mark = findChild(findChild(view, "roleHeader-r-sitter"), "roleMenuMark")
            verify(mark.visible && mark.opacity === 1)
            const right = mark.mapToItem(scroller, mark.width, 0).x
            verify(right <= scroller.width, "the mark ends at " + right + " of " + scroller.width)
            verify(pageLab.screenshot(view, "roles-scrolled-to-end"))
        }

        function test_viewer() {
            const view = openRoles("guest")
            const card = findChild(view, "rolesCard")
            verify(!card.model.canManage)
            verify(!shown(view, "newRoleButton"))
            const cell = findChild(view, "permissionCell-hub.wifi-r-member")
            verify(!cell.clickable)
            mouseClick(cell)
            compare(pageLab.requests("PATCH", "api/v1/roles/r-member"), 0)
            verify(!findChild(view, "roleHeader-r-sitter").visible)
            verify(findChild(view, "roleHeaderText-r-sitter").visible)
            compare(findChild(view, "rolesHint").text,
                    "Roles are set by whoever manages them in this home. Yours decides what this computer can change here.")
            scrollTo(view, card)
            verify(pageLab.screenshot(view, "roles-viewer"))
        }
    }
}
