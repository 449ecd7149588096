pragma ComponentBehavior: Bound
import Corvel.Design
import QtQuick

// A row of pill segments, one per option, of which the one whose value equals `selection` is
// selected. `options` is a list of { value, label }; values must be distinct. Clicking a segment
// sets `selection` to its value and emits `activated`; clicking the selected one changes
// nothing. A selection that no option carries leaves every segment unselected. From the
// keyboard, Tab reaches the segments and Left and Right choose the segment beside the focused
// one (and move the focus with the choice). With `arrowsChoose` false (tabs whose content is
// costly to build), Left and Right only move the focus, and Space or Return chooses. `confirmed`
// follows every click, Space or Return on a segment (also on the selected one), not an arrow's
// choice: a tab bar moves the focus into its tab then.
Item {
    id: root

    property var options: []
    property var selection
    property int style: SegmentedPillsStyle.Track
    property bool arrowsChoose: true

    signal activated(var value)
    signal confirmed(var value)

    // True while an arrow key chooses a segment.
    property bool choosingByArrow: false

    readonly property real rowPadding: ControlMetrics.segmentRowPadding(style)

    function choose(value) {
        if (root.selection === value)
            return
        root.selection = value
        root.activated(value)
    }

    function step(by: int) {
        let at = -1
        for (let i = 0; i < segments.count; ++i) {
            if (segments.itemAt(i).activeFocus)
                at = i
        }
        const next = at + by
        if (at < 0 || next < 0 || next >= segments.count)
            return
        const segment = segments.itemAt(next) as SegmentFace
        segment.forceActiveFocus(Qt.TabFocusReason)
        if (root.arrowsChoose) {
            root.choosingByArrow = true
            segment.clicked()
            root.choosingByArrow = false
        }
    }

    implicitWidth: row.implicitWidth + 2 * rowPadding
    implicitHeight: row.implicitHeight + 2 * rowPadding
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.PageTabList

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
                required property var modelData
                objectName: "segment_" + String(modelData.value)
                text: String(modelData.label)
                isSelected: root.selection === modelData.value
                style: root.style
                onClicked: {
                    root.choose(modelData.value)
                    if (!root.choosingByArrow)
                        root.confirmed(modelData.value)
                }
            }
        }
    }
}
