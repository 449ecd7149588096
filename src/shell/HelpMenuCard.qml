pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.Shell
import QtQuick

// The Help card: "Send feedback", a hairline, then one row per legal page. It neither closes
// itself nor opens anything: its host does both when a row is chosen.
Item {
    id: card

    signal feedbackChosen()
    signal legalPageChosen(int page)

    implicitWidth: 200
    implicitHeight: rows.implicitHeight + 10

    CardShadow {
        readonly property real reach: extent
        x: -reach
        y: -reach + offsetY
        width: card.width + 2 * reach
        height: card.height + 2 * reach
        color: CorvelPalette.popoverShadow
        blur: 12
        offsetY: 4
        cornerRadius: 13
    }

    Rectangle {
        anchors.fill: parent
        radius: 13
        color: CorvelPalette.popover
    }

    Column {
        id: rows
        x: 5
        y: 5
        width: card.width - 10

        MenuRow {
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

    // The edge, drawn over the rows; it takes no clicks.
    Rectangle {
        anchors.fill: parent
        radius: 13
        color: "transparent"
        border.width: 1
        border.color: CorvelPalette.hairline
    }
}
