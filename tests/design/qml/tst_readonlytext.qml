import Corvel.Design
import QtQuick
import QtTest

// Read-only text: a Tab stop with its ring only when it can be selected; read by its text (or
// its spoken name). And the destructive confirmation: never the first focus, Return and Escape
// keep things as they are.
Item {
    id: root
    width: 600
    height: 400

    Component {
        id: rowComponent
        Column {
            property alias text: shown
            spacing: 10
            QuietButtonStyle { objectName: "before"; text: "Before" }
            ReadOnlyText { id: shown; objectName: "shown"; width: 300; text: "Corvel can't sign in to 10.0.0.5." }
            QuietButtonStyle { objectName: "after"; text: "After" }
        }
    }

    Component {
        id: dialogComponent
        ConfirmationDialog {
            title: "Remove “Cabin” from this hub?"
            message: "The hub won't join it any more."
            confirmLabel: "Remove"
            destructive: true
        }
    }

    Component {
        id: spyComponent
        SignalSpy { }
    }

    TestCase {
        name: "ReadOnlyText"
        when: windowShown

        function make(props) {
            const row = createTemporaryObject(rowComponent, root, { x: 20, y: 20 })
            verify(row)
            for (const key in props)
                row.text[key] = props[key]
            return row
        }

        function ring(item) {
            return findChild(item, "keyboardFocusRing")
        }

        function test_tabStop_data() {
            return [
                { tag: "selectable", props: {}, stop: true },
                { tag: "not selectable", props: { selectable: false }, stop: false },
                { tag: "selectable, not a Tab stop", props: { tabStop: false }, stop: false },
                { tag: "empty", props: { text: "" }, stop: false },
            ]
        }

        // Tab stops at selectable text, with the ring; elsewhere it goes on to the next control.
        function test_tabStop(data) {
            const row = make(data.props)
            const text = findChild(row, "shown")
            findChild(row, "before").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            compare(text.activeFocus, data.stop)
            compare(findChild(row, "after").activeFocus, !data.stop)
            compare(ring(text).visible, data.stop)
        }

        // The keyboard selects all of it; a click that starts a selection shows no ring.
        function test_selectsWithoutRingOnClick() {
            const row = make({})
            const text = findChild(row, "shown")
            text.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            compare(text.selectedText, text.text)
            findChild(row, "before").forceActiveFocus(Qt.TabFocusReason)
            verify(!ring(text).visible)
            mouseDrag(text, 2, text.height / 2, 60, 0)
            verify(text.activeFocus)
            verify(text.selectedText.length > 0)
            verify(!ring(text).visible)
        }

        function test_notSelectable() {
            const row = make({ selectable: false })
            const text = findChild(row, "shown")
            mouseDrag(text, 2, text.height / 2, 60, 0)
            compare(text.selectedText, "")
            verify(!text.activeFocus)
        }

        function test_readAsText() {
            const row = make({})
            const text = findChild(row, "shown")
            compare(text.Accessible.role, Accessible.StaticText)
            compare(text.Accessible.name, "Corvel can't sign in to 10.0.0.5.")
            text.spokenName = "Sign-in code 482 913"
            compare(text.Accessible.name, "Sign-in code 482 913")
        }
    }

    TestCase {
        name: "DestructiveConfirmation"
        when: windowShown

        function open() {
            const dialog = createTemporaryObject(dialogComponent, root)
            verify(dialog)
            const confirmed = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "confirmed" })
            const dismissed = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "dismissed" })
            dialog.shown = true
            tryVerify(() => dialog.opened)
            tryVerify(() => findChild(dialog.footer, "confirmationCancel").activeFocus)
            return { dialog: dialog, confirmed: confirmed, dismissed: dismissed }
        }

        function test_keysKeepThingsAsTheyAre_data() {
            return [ { tag: "Return", key: Qt.Key_Return }, { tag: "Enter", key: Qt.Key_Enter }, { tag: "Escape", key: Qt.Key_Escape } ]
        }

        function test_keysKeepThingsAsTheyAre(data) {
            const asked = open()
            const action = findChild(asked.dialog.footer, "confirmationAction")
            // As drawn (the label keeps 8 bits a channel).
            compare(String(action.contentItem.color), String(CorvelPalette.critical))
            verify(!action.accent)
            keyClick(data.key)
            tryVerify(() => !asked.dialog.visible)
            compare(asked.confirmed.count, 0)
            compare(asked.dismissed.count, 1)
        }

        // The action is reached by Tab and taken with Space.
        function test_actionByTabAndSpace() {
            const asked = open()
            keyClick(Qt.Key_Tab)
            verify(findChild(asked.dialog.footer, "confirmationAction").activeFocus)
            keyClick(Qt.Key_Space)
            compare(asked.confirmed.count, 1)
        }
    }
}
