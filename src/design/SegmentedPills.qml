pragma ComponentBehavior: Bound
import Corvel.Design
import QtQuick

// A row of pill segments, one per option, of which the one whose value equals `selection` is
// selected. `options` is a list of { value, label }; values must be distinct. Clicking a segment
// sets `selection` to its value and emits `activated`; clicking the selected one changes
// nothing. A selection that no option carries leaves every segment unselected. From the
// keyboard the row is one stop of the Tab chain, on its selected segment (the first when none
// is); Left and Right choose the segment beside the focused one and move the focus with the
// choice. With `arrowsChoose` false, Left and Right only move the focus, and Space or Return
// chooses. A click leaves the focus on the row when it was there; with `takesFocusOnClick`
// (a tab bar) a click always gives it the focus. `accessibleLabel` names the row for a screen
// reader (a FormRow gives it its label).
Item {
    id: root

    property var options: []
    property var selection
    property int style: SegmentedPillsStyle.Track
    property bool arrowsChoose: true
    property bool takesFocusOnClick: false
    property string accessibleLabel: ""

    signal activated(var value)

    // Whether an option carries the selection (else the first segment is the Tab stop).
    readonly property bool hasSelection: {
        for (let i = 0; i < root.options.length; ++i) {
            if (root.options[i].value === root.selection)
                return true
        }
        return false
    }

    readonly property real rowPadding: ControlMetrics.segmentRowPadding(style)

    function choose(value) {
        if (root.selection === value)
            return
        root.selection = value
        root.activated(value)
    }

    // The segment with the keyboard focus, or -1.
    function focusedIndex(): int {
        for (let i = 0; i < segments.count; ++i) {
            if (segments.itemAt(i).activeFocus)
                return i
        }
        return -1
    }

    function step(by: int) {
        const at = root.focusedIndex()
        const next = at + by
        if (at < 0 || next < 0 || next >= segments.count)
            return
        const segment = segments.itemAt(next) as SegmentFace
        segment.forceActiveFocus(Qt.TabFocusReason)
        if (root.arrowsChoose)
            root.choose(segment.value)
    }

    implicitWidth: row.implicitWidth + 2 * rowPadding
    implicitHeight: row.implicitHeight + 2 * rowPadding
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.PageTabList
    Accessible.name: root.accessibleLabel

    Rectangle {
        objectName: "track"
        anchors.fill: parent
        visible: root.style === SegmentedPillsStyle.Track
        radius: height / 2
        color: CorvelPalette.control
    }

    Row {
        id: row
        x: root.rowPadding
        y: root.rowPadding
        spacing: 2
        Keys.onLeftPressed: root.step(-1)
        Keys.onRightPressed: root.step(1)

        Repeater {
            id: segments
            model: root.options
            delegate: SegmentFace {
                id: segment
                required property var modelData
                required property int index
                value: modelData.value
                objectName: "segment_" + String(modelData.value)
                text: String(modelData.label)
                isSelected: root.selection === modelData.value
                isTabStop: isSelected || (!root.hasSelection && index === 0)
                style: root.style
                onClicked: {
                    const hadFocus = root.focusedIndex() >= 0
                    root.choose(segment.value)
                    if (!segment.activeFocus && (hadFocus || root.takesFocusOnClick))
segment.forceActiveFocus(Qt.MouseFocusReason)
                }
            }
        }
    }
}
