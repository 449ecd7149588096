import Corvel.Design
import QtQuick
import QtTest

// The four button styles: sizes, hover and press layers, press scale, disabled look, clicks.
Item {
    id: root
    width: 400
    height: 300

    Component {
        id: accentComponent
        AccentButtonStyle { x: 20; y: 20; text: "Install" }
    }
    Component {
        id: quietComponent
        QuietButtonStyle { x: 20; y: 20; text: "Cancel" }
    }
    Component {
        id: iconComponent
        IconButtonStyle { x: 20; y: 20; symbol: "doc.on.doc" }
    }
    Component {
        id: cardComponent
        CardButtonStyle {
            x: 20; y: 20; width: 200; height: 80
            ground: CorvelPalette.raised
            radius: 14
            edge: CorvelPalette.hairline
        }
    }
    SignalSpy { id: clicks; signalName: "clicked" }

    TestCase {
        name: "Buttons"
        when: windowShown

        // Text keeps its colour at 8 bits a channel; compare to within one step.
        function sameColor(a, b) {
            const x = Qt.color(a), y = Qt.color(b)
            return Math.abs(x.r - y.r) < 0.003 && Math.abs(x.g - y.g) < 0.003
                && Math.abs(x.b - y.b) < 0.003 && Math.abs(x.a - y.a) < 0.003
        }

        function make(component, props) {
            const button = createTemporaryObject(component, root, props || {})
            verify(button)
            clicks.clear()
            clicks.target = button
            return button
        }

        function stateLayerOf(button) {
            return findChild(button, "stateLayer").color
        }

        function test_pillSizes_data() {
            return [
                { tag: "accent regular", component: accentComponent, size: CorvelButtonSize.Regular, height: 32, padding: 16, label: 13 },
                { tag: "accent small", component: accentComponent, size: CorvelButtonSize.Small, height: 26, padding: 12, label: 12 },
                { tag: "quiet regular", component: quietComponent, size: CorvelButtonSize.Regular, height: 32, padding: 16, label: 13 },
                { tag: "quiet small", component: quietComponent, size: CorvelButtonSize.Small, height: 26, padding: 12, label: 12 },
            ]
        }

        function test_pillSizes(data) {
            const button = make(data.component, { size: data.size })
            compare(button.height, data.height)
            compare(button.leftPadding, data.padding)
            compare(button.rightPadding, data.padding)
            compare(button.contentItem.size, data.label)
            compare(button.width, button.contentItem.implicitWidth + 2 * data.padding)
            compare(button.contentItem.lineCount, 1)
            // Both pill styles use the medium face.
            compare(button.contentItem.font.weight, Font.Medium)
        }

        function test_pillLabelColours() {
            const accent = make(accentComponent)
            verify(sameColor(accent.contentItem.color, CorvelPalette.onAccent))
            verify(sameColor(accent.background.color, CorvelPalette.accent))
            const quiet = make(quietComponent)
            verify(sameColor(quiet.contentItem.color, CorvelPalette.ink))
            verify(sameColor(quiet.background.color, CorvelPalette.control))
        }

        function test_hoverAndPress_data() {
            return [
                { tag: "accent", component: accentComponent, scale: 0.97 },
                { tag: "quiet", component: quietComponent, scale: 0.97 },
                { tag: "icon", component: iconComponent, scale: 0.94 },
                { tag: "card", component: cardComponent, scale: 1 },
            ]
        }

        function test_hoverAndPress(data) {
            const button = make(data.component)
            verify(sameColor(stateLayerOf(button), "transparent"))
            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(() => button.hovered)
            verify(sameColor(stateLayerOf(button), CorvelPalette.hover))
            mousePress(button, button.width / 2, button.height / 2)
            compare(button.scale, data.scale)
            verify(sameColor(stateLayerOf(button), CorvelPalette.pressed))
            mouseRelease(button, button.width / 2, button.height / 2)
            compare(button.scale, 1)
            compare(clicks.count, 1)
            mouseMove(root, 390, 290)
            tryVerify(() => !button.hovered)
            verify(sameColor(stateLayerOf(button), "transparent"))
        }

        function test_disabled_data() {
            return [
                { tag: "accent", component: accentComponent, props: {}, opacity: 0.4 },
                { tag: "quiet", component: quietComponent, props: {}, opacity: 0.45 },
                { tag: "icon that dims", component: iconComponent, props: { dimsWhenDisabled: true }, opacity: 0.45 },
                { tag: "icon that does not dim", component: iconComponent, props: { dimsWhenDisabled: false }, opacity: 1 },
                { tag: "card", component: cardComponent, props: {}, opacity: 0.45 },
            ]
        }

        function test_disabled(data) {
            const props = Object.assign({ enabled: false }, data.props)
            const button = make(data.component, props)
            compare(button.opacity, data.opacity)
            mouseMove(button, button.width / 2, button.height / 2)
            mousePress(button, button.width / 2, button.height / 2)
            // No hover or press layer, no scale, no click.
            verify(sameColor(stateLayerOf(button), "transparent"))
            compare(button.scale, 1)
            mouseRelease(button, button.width / 2, button.height / 2)
            compare(clicks.count, 0)
        }

        function test_iconButtonOnAndOff() {
            const on = make(iconComponent, { isOn: true })
            verify(sameColor(on.background.color, CorvelPalette.control))
            verify(sameColor(on.contentItem.color, CorvelPalette.ink))

            const off = make(iconComponent, { isOn: false, x: 120 })
            verify(sameColor(off.background.color, "transparent"))
            verify(sameColor(off.contentItem.color, CorvelPalette.inkSecondary))
            mouseMove(off, off.width / 2, off.height / 2)
            tryVerify(() => off.hovered)
            verify(sameColor(off.contentItem.color, CorvelPalette.ink))
            compare(off.width, 28)
            compare(off.height, 28)
        }

        function test_cardButtonKeepsItsEdge() {
            const card = make(cardComponent)
            const edge = findChild(card, "edge")
            mouseMove(card, 100, 40)
            tryVerify(() => card.hovered)
            compare(card.pointer, CardButtonPointer.Over)
            mousePress(card, 100, 40)
            compare(card.pointer, CardButtonPointer.Down)
            compare(card.width, 200)
            compare(card.height, 80)
            verify(sameColor(edge.border.color, CorvelPalette.hairline))
            mouseRelease(card, 100, 40)
            compare(clicks.count, 1)
            compare(card.pointer, CardButtonPointer.Over)
            card.enabled = false
            compare(card.pointer, CardButtonPointer.Away)
        }

        function test_keyboardActivation() {
            const button = make(accentComponent)
            button.forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(clicks.count, 1)
        }
    }
}
