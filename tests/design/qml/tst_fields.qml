import Corvel.Design
import QtQuick
import QtTest

// Text fields and the editor: the surface, the focus ring, the reveal and the focus flags.
Item {
    id: root
    width: 600
    height: 400

    Component { id: fieldComponent; CorvelTextField { x: 20; y: 20; width: 300; prompt: "Hub name" } }
    Component { id: secureComponent; CorvelTextField { x: 20; y: 20; width: 300; prompt: "Password"; kind: CorvelTextFieldKind.Secure } }
    Component { id: editorComponent; CorvelTextEditor { x: 20; y: 80; width: 300; height: 120; prompt: "What happened?" } }
    Component { id: flagComponent; FocusFlag { } }
    Component {
        id: holderComponent
        Item {
            property alias field: inner
            x: 20; y: 20; width: 300; height: 40
            CorvelTextField { id: inner; width: 300; kind: CorvelTextFieldKind.Secure; prompt: "Password" }
        }
    }

    Component { id: spyComponent; SignalSpy { } }

    TestCase {
        name: "Fields"
        when: windowShown

        function sameColor(a, b) {
            const x = Qt.color(a), y = Qt.color(b)
            return Math.abs(x.r - y.r) < 0.003 && Math.abs(x.g - y.g) < 0.003
                && Math.abs(x.b - y.b) < 0.003 && Math.abs(x.a - y.a) < 0.003
        }

        function make(component, props) {
            const item = createTemporaryObject(component, root, props || {})
            verify(item)
            return item
        }

        function test_clickOnPaddingFocuses_data() {
            return [
                { tag: "left padding", x: 4, icon: "" },
                { tag: "on the icon", x: 14, icon: "magnifyingglass" },
            ]
        }

        function test_clickOnPaddingFocuses(data) {
            const field = make(fieldComponent, { icon: data.icon })
            const ring = findChild(field, "focusRing")
            verify(!field.isFocused)
            compare(ring.border.width, 1)
            verify(sameColor(ring.border.color, CorvelPalette.controlEdge))
            mouseClick(field, data.x, field.height / 2)
            verify(field.isFocused)
            compare(ring.border.width, 2)
            verify(sameColor(ring.border.color, CorvelPalette.focusRing))
            if (data.icon.length > 0)
                verify(sameColor(findChild(field, "leadingIcon").color, CorvelPalette.accentText))
        }

        function test_disabledFieldIgnoresClicks() {
            const field = make(fieldComponent, { enabled: false })
            compare(field.opacity, 0.55)
            verify(!findChild(field, "surface").enabled)
            mouseClick(field, 4, field.height / 2)
            verify(!field.isFocused)
        }

        function test_revealKeepsFocusAndText() {
            const field = make(secureComponent)
            const input = findChild(field, "input")
            mouseClick(field, 4, field.height / 2)
            verify(field.isFocused)
            const edits = createTemporaryObject(spyComponent, root, { target: field, signalName: "textEdited" })
            keyClick("a"); keyClick("b"); keyClick("c")
            compare(field.text, "abc")
            compare(edits.count, 3)
            compare(input.echoMode, TextInput.Password)
            verify(input.inputMethodHints & Qt.ImhSensitiveData)
            verify(input.inputMethodHints & Qt.ImhNoPredictiveText)

            const eye = findChild(field, "revealButton")
            compare(eye.symbol, "eye")
            compare(eye.Accessible.name, "Show password")
            mouseClick(eye)
            verify(field.revealed)
            compare(input.echoMode, TextInput.Normal)
            compare(eye.symbol, "eye.slash")
            compare(eye.Accessible.name, "Hide password")
            tryVerify(() => field.isFocused)
            compare(field.text, "abc")
            keyClick("d")
            compare(field.text, "abcd")
            // Still one editing control, and it still keeps the text from predictive input.
            verify(input.inputMethodHints & Qt.ImhNoPredictiveText)
        }

        function test_revealButtonCornerIsNotSurface() {
            const field = make(secureComponent)
            const surface = findChild(field, "surface")
            compare(surface.width, field.width - 30)
        }

        function test_secureFieldHidesAgainWhenShownAgain() {
            const holder = make(holderComponent)
            holder.field.revealed = true
            holder.visible = false
            verify(!holder.field.revealed)
            holder.visible = true
            compare(findChild(holder.field, "input").echoMode, TextInput.Password)
        }

        function test_outsideFocusFlag() {
            const flag = make(flagComponent)
            const field = make(fieldComponent, { focusFlag: flag })
            flag.value = true
            verify(field.isFocused)
            LayoutHelpers.clearKeyboardFocus(root)
            verify(!field.isFocused)
            compare(flag.value, false)
            mouseClick(field, 4, field.height / 2)
            compare(flag.value, true)
            verify(field.isFocused)
        }

        function test_largeMetrics() {
            const field = make(fieldComponent, { size: CorvelFieldSize.large })
            compare(field.height, 40)
            compare(findChild(field, "well").radius, 11)
            const input = findChild(field, "input")
            compare(input.mapToItem(field, 0, 0).x, 14)
            compare(input.font.pixelSize, 17)
            compare(input.font.weight, Font.Medium)
        }

        function test_editorPlaceholderAndFocus() {
            const editor = make(editorComponent)
            const placeholder = findChild(editor, "placeholder")
            verify(placeholder.visible)
            verify(sameColor(placeholder.color, CorvelPalette.inkTertiary))
            compare(placeholder.x, 12)
            compare(placeholder.y, 7)
            // The empty lower part of the well focuses the editor too.
            mouseClick(editor, editor.width / 2, editor.height - 3)
            verify(editor.isFocused)
            keyClick("x")
            verify(!placeholder.visible)
            LayoutHelpers.clearKeyboardFocus(root)
            verify(!editor.isFocused)
        }

        function test_nearBottomFromQml() {
            compare(LayoutHelpers.isNearBottom(1000, 772.5, 200), true)
            compare(LayoutHelpers.isNearBottom(1000, 772, 200), false)
            compare(LayoutHelpers.isNearBottom(1000, 772, 0), undefined)
        }
    }
}
