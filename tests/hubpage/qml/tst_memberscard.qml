import Corvel.Design
import Corvel.HubPage
import QtQuick
import QtTest

// The Members card on the People & access tab of the real HubDetailView over simulated hubs: what
// an owner and a guest are offered (with screenshots), the confirmations by keyboard (Escape
// cancels, a destructive action is never the default), this computer's name editor (Return,
// Escape, a long paste) and the dimming of the row buttons while their request runs.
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
        name: "MembersCard"
        when: windowShown

        function cleanup() {
            pageLab.reset()
        }

        // The People & access tab of a page over a new simulator, its members listed.
        function openPeople(kind) {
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
            tryVerify(() => findChild(view, "peopleTab") !== null)
            const card = findChild(view, "membersCard")
            verify(card)
            tryCompare(card.members.rows, "count", 4, 15000)
            tryVerify(() => !view.model.busy, 15000)
            // The stream's access record is in: the roles to hand out are known.
            tryVerify(() => card.members.roleOptions.length > 0, 15000)
            wait(100)
            return view
        }
        function focused() {
            return scene.Window.activeFocusItem
        }
        // Every item under `item` with that object name, in tree order.
        function findAll(item, name) {
            let found = []
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === name)
                    found.push(child)
                found = found.concat(findAll(child, name))
            }
            return found
        }
        // This computer's name field, while the editor shows.
        function visibleFields(view) {
            return findAll(view, "memberNameField").filter(f => f.visible)
        }
        function visibleCount(view, name) {
            return findAll(view, name).filter(item => item.visible).length
        }

        function test_owner() {
            const view = openPeople("normal")
            const card = findChild(view, "membersCard")
            tryCompare(card.members, "offersInvite", true)
            compare(visibleCount(view, "removeMember"), 3)
            compare(visibleCount(view, "signInButton"), 4)
            compare(visibleCount(view, "roleMenu"), 3)
            compare(visibleCount(view, "thisComputerBadge"), 1)
            verify(findChild(view, "inviteButton").visible)
            // Five roles to hand out: the invite's role is a menu.
            verify(findChild(view, "inviteRoleMenu").visible)
            verify(!findChild(view, "inviteRolePills").visible)
            verify(pageLab.screenshot(view, "people-owner"))

            // An invite, then a sign-in code for this computer's own member.
            const invite = findChild(view, "inviteButton")
            invite.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryVerify(() => findChild(view, "inviteCodeLine").visible, 10000)
            compare(JSON.parse(pageLab.lastBody("POST", "api/v1/invites")).roleId, "r-member")
            const signIn = findAll(view, "signInButton")[0]
            signIn.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => findChild(view, "signInCodeLine").visible, 10000)
            compare(JSON.parse(pageLab.lastBody("POST", "api/v1/invites")).memberId, "me")
            verify(pageLab.screenshot(view, "people-codes"))

            // The codes stay for the life of the page, across tab changes.
            const code = card.members.inviteCode
            view.model.tab = HubTab.Overview
            tryVerify(() => findChild(view, "peopleTab") === null)
            view.model.tab = HubTab.People
            tryVerify(() => findChild(view, "membersCard") !== null)
            tryVerify(() => findChild(view, "inviteCodeLine").visible)
            verify(findChild(view, "signInCodeLine").visible)
            compare(findChild(view, "membersCard").members.inviteCode, code)
        }

        function test_guest() {
            const view = openPeople("guest")
            const card = findChild(view, "membersCard")
            compare(card.members.offersInvite, false)
            compare(visibleCount(view, "removeMember"), 0)
            compare(visibleCount(view, "roleMenu"), 0)
            compare(visibleCount(view, "signInButton"), 1) // this computer's own "Add device"
            verify(!findChild(view, "inviteRow").visible)
            verify(pageLab.screenshot(view, "people-guest"))
        }

        // An admin hands out four roles: the invite's role is a row of pills, the default marked.
        function test_adminInvitePills() {
            const view = openPeople("admin")
            const card = findChild(view, "membersCard")
            const pills = findChild(view, "inviteRolePills")
            verify(pills.visible)
            verify(!findChild(view, "inviteRoleMenu").visible)
            compare(pills.options.length, 4)
            compare(pills.selection, "r-member")
            // Not the owner's row: no Remove and no role menu there.
            compare(visibleCount(view, "removeMember"), 3)
            verify(pageLab.screenshot(view, "people-admin"))
            const guest = findChild(pills, "segment_r-guest")
            guest.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(card.members.inviteRoleSelection, "r-guest")
            findChild(view, "inviteButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryVerify(() => findChild(view, "inviteCodeLine").visible, 10000)
            compare(JSON.parse(pageLab.lastBody("POST", "api/v1/invites")).roleId, "r-guest")
        }

        function test_removalDialog() {
            const view = openPeople("normal")
            const card = findChild(view, "membersCard")
            const dialog = findChild(card, "removalDialog")
            const remove = findAll(view, "removeMember")[2] // Anna's
            remove.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Remove Anna from this home?")
            // The destructive action is not the default: the focus is on Cancel.
            tryVerify(() => focused() && focused().objectName === "confirmationCancel")
            verify(pageLab.screenshot(view, "people-remove"))
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            verify(!card.members.removal.shown)

            // Return presses Cancel.
            card.members.askToRemove("m-anna")
            tryCompare(dialog, "opened", true)
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "visible", false)
            compare(pageLab.requests("DELETE", "api/v1/members/m-anna"), 0)

            // The action removes.
            card.members.askToRemove("m-anna")
            tryCompare(dialog, "opened", true)
            findChild(dialog.footer, "confirmationAction").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryCompare(card.members.rows, "count", 3, 10000)
            compare(pageLab.requests("DELETE", "api/v1/members/m-anna"), 1)
        }

        function test_ownerChangeDialog() {
            const view = openPeople("normal")
            const card = findChild(view, "membersCard")
            const dialog = findChild(card, "ownerChangeDialog")
            card.members.chooseRole("m-chris", "r-owner")
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Make Chris an owner of this home?")
            tryVerify(() => focused() && focused().objectName === "confirmationAction")
            verify(pageLab.screenshot(view, "people-owner-change"))
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            compare(pageLab.requests("PATCH", "api/v1/members/m-chris"), 0)
            card.members.chooseRole("m-chris", "r-owner")
            tryCompare(dialog, "opened", true)
            keyClick(Qt.Key_Return)
            tryVerify(() => pageLab.requests("PATCH", "api/v1/members/m-chris") === 1, 10000)
        }

        // A role menu by keyboard: Return opens it with the member's role checked; the arrows
        // and Return pick another role, sent at once.
        function test_roleMenuByKeyboard() {
            const view = openPeople("normal")
            const menuButton = findAll(view, "roleMenu")[2] // Anna's
            compare(menuButton.Accessible.name, "Anna's role")
            menuButton.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            const popup = findChild(menuButton, "roleMenuPopup")
            tryCompare(popup, "opened", true)
            const checked = findChild(popup.contentItem, "roleItem-r-member")
            verify(checked)
            verify(checked.checked)
            verify(pageLab.screenshot(view, "people-role-menu"))
            // Member is the third role; the guest's the fourth.
            for (let i = 0; i < 4; ++i)
                keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            tryVerify(() => pageLab.requests("PATCH", "api/v1/members/m-anna") === 1, 10000)
            compare(JSON.parse(pageLab.lastBody("PATCH", "api/v1/members/m-anna")).roleId, "r-guest")
        }

        function test_nameEditor() {
            const view = openPeople("normal")
            const card = findChild(view, "membersCard")
            const rename = findAll(view, "renameMember")[0]
            rename.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryCompare(visibleFields(view), "length", 1)
            let field = visibleFields(view)[0]
            tryVerify(() => field.isFocused)
            compare(field.text, "Study Computer")
            verify(pageLab.screenshot(view, "people-name-editor"))

            // A paste of 100 units keeps 80.
            verify(Pasteboard.copyToPasteboard("b".repeat(100)))
            keySequence(StandardKey.SelectAll)
            keySequence(StandardKey.Paste)
            compare(field.text.length, 80)
            compare(card.members.nameDraft.length, 80)

            // Escape closes it without a request.
            keyClick(Qt.Key_Escape)
            tryCompare(visibleFields(view), "length", 0)
            compare(pageLab.requests("PATCH", "api/v1/members/me"), 0)

            // Return saves.
            card.members.startRename("m-owner")
            tryCompare(visibleFields(view), "length", 1)
            field = visibleFields(view)[0]
            tryVerify(() => field.isFocused)
            keySequence(StandardKey.SelectAll)
            keyClick(Qt.Key_Backspace)
            for (const c of "Den PC")
                keyClick(c)
            keyClick(Qt.Key_Return)
            tryVerify(() => visibleFields(view).length === 0, 10000)
            compare(JSON.parse(pageLab.lastBody("PATCH", "api/v1/members/me")).name, "Den PC")
            tryCompare(findAll(view, "memberName")[0], "text", "Den PC")
        }

        function test_dimming() {
            const view = openPeople("normal")
            const card = findChild(view, "membersCard")
            card.members.giveSignInCode("m-anna")
            // Busy before the request leaves: every row's sign-in button is dimmed and disabled.
            const buttons = findAll(view, "signInButton")
            compare(buttons.length, 4)
            for (const b of buttons) {
                compare(b.enabled, false)
                compare(b.opacity, 0.4)
            }
            tryVerify(() => !card.members.signInBusy, 10000)
            for (const b of findAll(view, "signInButton"))
                compare(b.opacity, 1)
        }
    }
}
