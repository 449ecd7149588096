import Corvel.Design
import QtQuick
import QtTest

// Segmented pills, the switch, disclosures and form rows.
Item {
    id: root
    width: 600
    height: 500

    Component {
        id: pillsComponent
        SegmentedPills {
            x: 10; y: 10
            options: [ { value: "bug", label: "Bug" }, { value: "idea", label: "Idea" }, { value: "other", label: "Other" } ]
            selection: "idea"
        }
    }
    Component {
        id: formPillsComponent
        FormRow {
            x: 10; y: 10; width: 300
            label: "Kind"
            SegmentedPills { objectName: "pills"; options: [ { value: 0, label: "An idea" }, { value: 1, label: "A problem" } ] }
        }
    }
    Component { id: switchComponent; CorvelSwitch { x: 10; y: 10; accessibilityLabel: "Check automatically" } }
    Component {
        id: disclosureComponent
        DetailsDisclosure {
            x: 10; y: 10; width: 300
            label: "Show details"
            Rectangle { objectName: "payload"; implicitWidth: 200; implicitHeight: 50; color: "red" }
        }
    }
    Component {
        id: infoComponent
        InfoDisclosure {
            x: 10; y: 10; width: 300
            question: "Why does Corvel need this?"
            paragraphs: ["First.", "Second."]
        }
    }
    Component {
        id: formRowComponent
        FormRow {
            x: 10; y: 10; width: 300
            label: "Hub name"
            CorvelTextField { objectName: "field"; width: parent.width }
        }
    }

    TestCase {
        name: "Controls"
        when: windowShown

        function make(component, props) {
            const item = createTemporaryObject(component, root, props || {})
            verify(item)
            return item
        }

        function test_clickingTheSelectedSegmentChangesNothing() {
            const pills = make(pillsComponent)
            const spy = createTemporaryObject(spyComponent, root, { target: pills, signalName: "selectionChanged" })
            const idea = findChild(pills, "segment_idea")
            verify(idea.isSelected)
            mouseClick(idea)
            compare(pills.selection, "idea")
            compare(spy.count, 0)
            mouseClick(findChild(pills, "segment_bug"))
            compare(pills.selection, "bug")
            compare(spy.count, 1)
            verify(findChild(pills, "segment_bug").isSelected)
            verify(!idea.isSelected)
        }

        // The row is one stop of the Tab chain, on its selected segment (the first while none
        // is); an arrow's choice moves the stop with the focus, and a click leaves the focus in
        // the row when it was there. A FormRow names the row.
        function test_oneTabStop() {
            const pills = make(pillsComponent)
            const stops = row => ["bug", "idea", "other"].filter(v => findChild(row, "segment_" + v).activeFocusOnTab)
            compare(stops(pills), ["idea"])
            findChild(pills, "segment_idea").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Right)
            compare(pills.selection, "other")
            compare(stops(pills), ["other"])
            mouseClick(findChild(pills, "segment_bug"))
            compare(pills.selection, "bug")
            verify(findChild(pills, "segment_bug").activeFocus)
            compare(stops(pills), ["bug"])

            compare(stops(make(pillsComponent, { selection: "none" })), ["bug"])
            compare(findChild(make(formPillsComponent), "pills").Accessible.name, "Kind")
        }

        function test_unknownSelectionSelectsNothing() {
            const pills = make(pillsComponent, { selection: "none" })
            for (const value of ["bug", "idea", "other"])
                verify(!findChild(pills, "segment_" + value).isSelected)
            mouseClick(findChild(pills, "segment_other"))
            compare(pills.selection, "other")
        }

        function test_disabledPillsDoNotChange() {
            const pills = make(pillsComponent, { enabled: false })
            compare(pills.opacity, 0.5)
            mouseClick(findChild(pills, "segment_bug"))
            compare(pills.selection, "idea")
            compare(findChild(findChild(pills, "segment_idea"), "selectedFace").opacity, 1)
        }

        function test_styles_data() {
            return [
                { tag: "track", style: SegmentedPillsStyle.Track, height: 26 + 6, track: true },
                { tag: "tabs", style: SegmentedPillsStyle.Tabs, height: 28, track: false },
            ]
        }

        function test_styles(data) {
            const pills = make(pillsComponent, { style: data.style })
            compare(pills.height, data.height)
            compare(findChild(pills, "track").visible, data.track)
        }

        function test_switch_data() {
            return [
                { tag: "default", props: {}, off: 2, on: 16, knob: 16 },
                { tag: "40x24 inset 3", props: { trackWidth: 40, trackHeight: 24, inset: 3 }, off: 3, on: 19, knob: 18 },
            ]
        }

        function test_switch(data) {
            const toggle = make(switchComponent, data.props)
            const knob = findChild(toggle, "knob")
            compare(knob.width, data.knob)
            compare(knob.x, data.off)
            mouseClick(toggle)
            verify(toggle.isOn)
            compare(knob.x, data.on)
            compare(toggle.Accessible.description, "On")
        }

        // Return and Enter do what Space does: the switch flips, the disclosure opens; Left and
        // Right choose the segment beside the focused one; a FormRow names its field.
        function test_keyboardActivates() {
            const toggle = make(switchComponent)
            toggle.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            verify(toggle.isOn)
            keyClick(Qt.Key_Enter)
            verify(!toggle.isOn)
            compare(toggle.Accessible.role, Accessible.CheckBox)
            verify(findChild(toggle, "keyboardFocusRing").visible)

            const disclosure = make(disclosureComponent)
            findChild(disclosure, "header").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryVerify(() => disclosure.disclosure.isOpen)

            const pills = make(pillsComponent)
            findChild(pills, "segment_idea").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Right)
            compare(pills.selection, "other")
            verify(findChild(pills, "segment_other").activeFocus)
            keyClick(Qt.Key_Right)
            compare(pills.selection, "other")
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Left)
            compare(pills.selection, "bug")

            const row = make(formRowComponent)
            compare(findChild(row, "field").accessibleLabel, "Hub name")
        }

        function test_disabledSwitchDoesNotFlip() {
            const toggle = make(switchComponent, { enabled: false })
            compare(toggle.opacity, 0.5)
            mouseClick(toggle)
            verify(!toggle.isOn)
            compare(toggle.Accessible.name, "Check automatically")
        }

        // With reduce motion: the block opens on the turn after its measurement, closes at once.
        function test_disclosureOpensAndCloses() {
            const disclosure = make(disclosureComponent)
            const block = findChild(disclosure, "block")
            verify(!disclosure.disclosure.isMounted)
            verify(!disclosure.contentItem.visible)
            mouseClick(findChild(disclosure, "header"))
            tryVerify(() => disclosure.disclosure.isRevealed)
            compare(disclosure.disclosure.blockHeight, 60)
            compare(block.height, 60)
            compare(findChild(disclosure, "chevron").rotation, 180)
            mouseClick(findChild(disclosure, "header"))
            verify(!disclosure.disclosure.isMounted)
            compare(block.height, 0)
            verify(!disclosure.contentItem.visible)
        }

        function test_disclosureStartsOpen() {
            const disclosure = make(disclosureComponent, { startsOpen: true })
            verify(disclosure.disclosure.isRevealed)
            verify(disclosure.contentItem.visible)
            compare(findChild(disclosure, "chevron").rotation, 180)
            tryCompare(findChild(disclosure, "block"), "height", 60)
        }

        function test_infoDisclosureLink_data() {
            return [
                { tag: "without link", props: {}, link: false },
                { tag: "with link", props: { linkLabel: "Read more", linkUrl: "https://example.org" }, link: true },
            ]
        }

        function test_infoDisclosureLink(data) {
            const info = make(infoComponent, data.props)
            mouseClick(findChild(info, "header"))
            tryVerify(() => info.disclosure.isRevealed)
            compare(findChild(info.contentItem, "linkHolder").visible, data.link)
        }

        function test_formRowFootnote() {
            const row = make(formRowComponent)
            verify(!findChild(row, "footnote").visible)
            const field = findChild(row, "field")
            compare(row.height, findChild(row, "label").height + 6 + field.height)
            row.footnote = "Shown in the sidebar."
            verify(findChild(row, "footnote").visible)
        }
    }

    Component { id: spyComponent; SignalSpy { } }
}
