import Corvel.Design
import QtQuick
import QtTest

// With motion on (the desktop does not ask to reduce it): changes animate with the tokens.
Item {
    id: root
    width: 300
    height: 200

    Component { id: appearComponent; StaggeredAppear { index: 3; baseDelay: 0.04; width: 50; height: 20 } }
    Component { id: pillComponent; AccentButtonStyle { x: 20; y: 20; text: "Install" } }
    Component { id: spinnerComponent; Spinner { } }
    Component {
        id: disclosureComponent
        DetailsDisclosure {
            width: 300
            label: "Details"
            Rectangle { implicitWidth: 100; implicitHeight: 50; color: "gray" }
        }
    }

    TestCase {
        name: "Motion"
        when: windowShown

        function test_tokensAreOn() {
            verify(!Motion.reduceMotion)
            verify(Motion.control.duration > 200)
            compare(Motion.fade.duration, 180)
            compare(Motion.hover.duration, 120)
        }

        function test_staggeredAppearFadesInAfterItsDelay() {
            const item = createTemporaryObject(appearComponent, root)
            compare(item.delay, 130)
            // Hidden and 6 pixels low while the delay runs…
            compare(item.opacity, 0)
            const shown = Date.now()
            tryVerify(() => item.opacity > 0, 2000)
            verify(Date.now() - shown >= item.delay - 20, "appeared before its delay")
            // …then rises into place.
            tryCompare(item, "opacity", 1, 2000)
            tryCompare(item.transform[0], "y", 0, 2000)
        }

        // A shown spinner turns bar by bar; a hidden one stands still.
        function test_spinnerTurnsWhileShown() {
            const spinner = createTemporaryObject(spinnerComponent, root)
            const bars = findChild(spinner, "bars")
            verify(findChild(spinner, "stepper").running)
            tryVerify(() => bars.step === 2, 2000)
            spinner.visible = false
            verify(!findChild(spinner, "stepper").running)
            const step = bars.step
            spinner.visible = true
            tryVerify(() => bars.step !== step, 2000)
        }

        function test_pressScaleAnimates() {
            const button = createTemporaryObject(pillComponent, root)
            mousePress(button, 10, 10)
            // The spring takes a few frames; it never jumps straight to the pressed scale.
            verify(button.scale > 0.97)
            tryCompare(button, "scale", 0.97, 2000)
            mouseRelease(button, 10, 10)
            tryCompare(button, "scale", 1, 2000)
        }

        function test_disclosureGrowsAndSurvivesAQuickReopen() {
            const disclosure = createTemporaryObject(disclosureComponent, root)
            const header = findChild(disclosure, "header")
            const block = findChild(disclosure, "block")
            mouseClick(header)
            tryVerify(() => disclosure.disclosure.isRevealed)
            // It grows over several frames to the measured 10 + 50 pixels.
            verify(block.height < 60)
            tryCompare(block, "height", 60, 2000)

            mouseClick(header)
            verify(disclosure.disclosure.isMounted)
            tryVerify(() => block.height < 55, 2000)
            mouseClick(header)
            tryCompare(block, "height", 60, 2000)
            // The interrupted collapse never ends, so nothing removes the block.
            verify(disclosure.disclosure.isMounted)
            verify(disclosure.contentItem.visible)

            mouseClick(header)
            tryVerify(() => !disclosure.disclosure.isMounted, 2000)
            compare(block.height, 0)
        }
    }
}
