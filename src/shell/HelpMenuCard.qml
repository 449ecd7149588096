pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.Shell
import QtQuick

// The Help card: "Send feedback", a hairline, then one row per legal page. It neither closes
// itself nor opens anything: its host does both when a row is chosen. From the keyboard, Up and
// Down move between the rows and Return or Space chooses one.
Item {
    id: card

    signal feedbackChosen()
    signal legalPageChosen(int page)

    function focusFirstRow() {
        feedbackRow.forceActiveFocus(Qt.TabFocusReason);
    }
    // Moves the focus `step` rows on, staying on the card.
    function moveFocus(step: int) {
        const shown = [];
        for (let i = 0; i < rows.children.length; ++i) {
            const row = rows.children[i];
            if (row instanceof MenuRow)
                shown.push(row);
        }
        const at = shown.findIndex(row => row.activeFocus);
        const next = Math.max(0, Math.min(shown.length - 1, at + step));
        if (shown.length > 0)
            (shown[next] as MenuRow).forceActiveFocus(Qt.TabFocusReason);
    }

    implicitWidth: 200
    implicitHeight: rows.implicitHeight + 10

    PopoverSurface {
        anchors.fill: parent
        cornerRadius: 13
    }

    Column {
        id: rows
        x: 5
        y: 5
        width: card.width - 10
        Keys.onUpPressed: card.moveFocus(-1)
        Keys.onDownPressed: card.moveFocus(1)

        MenuRow {
            id: feedbackRow
            objectName: "feedbackRow"
            width: parent.width
            symbol: "envelope"
            text: "Send feedback"
            hint: "Opens a window to write to us"
            onClicked: card.feedbackChosen()
        }
        Item {
            width: parent.width
            height: 11
            Accessible.ignored: true
            Rectangle {
                x: 10
                y: 5
                width: parent.width - 20
                height: 1
                color: CorvelPalette.hairline
            }
        }
        Repeater {
            model: LegalPages.pages
            delegate: MenuRow {
                required property var modelData
                objectName: "legalRow_" + modelData.page
                width: rows.width
                symbol: modelData.symbol
                text: modelData.title
                hint: "Opens in your browser"
                leavesApp: true
                onClicked: card.legalPageChosen(modelData.page)
            }
        }
    }
}
