pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtQuick.Templates as T

// One MQTT message of the inspector's list: a header line (chevron, time, direction, topic
// shortened in the middle, summary, "retained") that opens and closes the row, and while open the
// payload block with its copy button, at most 40 lines and the notes. A right click anywhere on
// the row asks the list for the menu that copies the topic or the payload. Everything shown
// comes from MqttStreamModel's roles (frameID, time, topic, outgoing, summary, summaryLine,
// retained, truncated, expanded and copyLabel, which MqttRowItem holds); hub text is plain text.
//
// The keyboard works the list, not the rows (MqttStream): the current row shows the focus ring
// while the list has the focus, and takes the focus itself, so a screen reader reads it as a list
// item — its time, direction, topic, "retained" and a short summary, and "Open" or "Closed" as a
// disclosure says it. Name and description are read when asked for: a kept row handed another
// frame tells a screen reader nothing.
MqttRowItem {
    id: row

    // The list's current row, and whether the list has the keyboard focus.
    property bool current: false
    property bool listFocused: false

    readonly property string spokenName: line.accessibleName
    readonly property string spokenDescription: expanded ? qsTr("Open") : qsTr("Closed")
    Accessible.role: Accessible.ListItem
    Accessible.focusable: true
    Accessible.onPressAction: row.toggle()

    // The frame's other roles, which only an open row shows, are read from here while it is open:
    // a closed row (nearly every row of a busy screen) is handed no more than its header shows.
    required property var model
    readonly property var lines: expanded ? model.lines : []
    property MqttStreamModel stream
    // The fonts and glyphs every row draws with, made once by the list.
    required property MqttRowLook look

    implicitHeight: column.implicitHeight

    // The list keeps a row that leaves the view and hands it another frame later: the keyboard
    // focus belongs to the frame, so a kept row gives it up (from itself or from what it holds)
    // as a destroyed row would.
    ListView.onPooled: {
        line.parked = true
        const focused = row.Window.activeFocusItem
        for (let item = focused; item !== null; item = item.parent) {
            if (item === row) {
                focused.focus = false
                break
            }
        }
    }

    ListView.onReused: line.parked = false

    function toggle() {
        const opening = !row.expanded
        stream.toggleExpanded(frameID)
        if (opening)
            row.opened()
    }
    // The header was clicked (the list makes the row its current one).
    signal clicked()
    // The row was opened here: the list brings what it shows into view.
    signal opened()
    // Asks the list for the context menu at a point of the row.
    signal menuRequested(real x, real y)
    function openMenu(x, y) { menuRequested(x, y) }

    Column {
        id: column
        width: parent.width
        spacing: 4
        topPadding: 2
        bottomPadding: 2

        // The header is made of few, plain items: a busy stream brings a whole screen of new rows
        // with every batch, so each one must be quick to make.
        Item {
            id: header
            objectName: "mqttRowHeader"
            width: parent.width
            height: Math.max(line.implicitHeight, 16) + 6
            readonly property bool hovered: hover.hovered

            TapHandler {
                onTapped: {
                    row.clicked()
                    row.toggle()
                }
            }

            HoverHandler {
                id: hover
                cursorShape: Qt.PointingHandCursor
            }

            Rectangle {
                anchors.fill: parent
                radius: 7
                color: CorvelPalette.control
                visible: header.hovered
            }

            // Time, arrow, topic, summary and "retained", laid out and drawn by one item.
            MqttRowLine {
                id: line
                objectName: "mqttRowLine"
                anchors.fill: parent
                look: row.look
                time: row.time
                topic: row.topic
                summaryLine: row.summaryLine
                summary: row.summary
                outgoing: row.outgoing
                retained: row.retained
            }

            Text {
                id: chevron
                objectName: "mqttRowChevron"
                x: 6
                width: 9
                height: 9
                anchors.verticalCenter: parent.verticalCenter
                text: row.look.chevronGlyph
                textFormat: Text.PlainText
                font: row.look.chevronFont
                renderType: Text.NativeRendering
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
                rotation: row.expanded ? 90 : 0
                color: row.expanded || header.hovered ? CorvelPalette.ink : CorvelPalette.inkSecondary
            }

            FocusRing {
                gap: 0
                cornerRadius: 7
                shown: row.current && row.listFocused
            }
        }

        // The payload block, made only while the row is open.
        Repeater {
            id: payload
            model: row.expanded ? 1 : 0
            delegate: Item {
                objectName: "mqttRowPayload"
                width: row.width
                height: block.implicitHeight + 24

                Rectangle {
                    x: 17
                    width: parent.width - 17
                    height: block.implicitHeight + 20
                    radius: 10
                    color: CorvelPalette.control

                    Column {
                        id: block
                        x: 10
                        y: 10
                        width: parent.width - 20
                        spacing: 1

                        Item {
                            width: parent.width
                            height: copyButton.implicitHeight + 5

                            T.AbstractButton {
                                id: copyButton
                                objectName: "mqttRowCopy"
                                anchors.right: parent.right
                                implicitWidth: copyRow.implicitWidth
                                implicitHeight: copyRow.implicitHeight
                                // The list is one Tab stop: from the keyboard, the row's menu
                                // copies the payload.
                                focusPolicy: Qt.NoFocus
                                hoverEnabled: true
                                readonly property color ink: row.model.rowCopy === MqttStreamModel.Failed ? CorvelPalette.critical : CorvelPalette.accentText
                                readonly property string title: row.model.copyTitle
                                Accessible.role: Accessible.Button
                                Accessible.name: copyButton.title
                                onClicked: row.stream.copyPayload(row.frameID)
                                Keys.onReturnPressed: row.stream.copyPayload(row.frameID)

                                Row {
                                    id: copyRow
                                    spacing: 5
                                    Icon {
                                        width: 12
                                        height: 12
                                        anchors.verticalCenter: parent.verticalCenter
                                        symbol: row.model.copySymbol
                                        size: 10
                                        font.weight: Font.DemiBold
                                        color: copyButton.ink
                                    }
                                    CorvelText {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: copyButton.title
                                        weight: Font.Medium
                                        size: 11
                                        color: copyButton.ink
                                    }
                                }

                                FocusRing {
                                    gap: 1
                                    cornerRadius: 4
                                    shown: copyButton.visualFocus
                                }

                                HoverCursor { }
                            }
                        }

                        Repeater {
                            model: row.lines
                            delegate: ReadOnlyText {
                                required property string modelData
                                width: block.width
                                tabStop: false
                                activeFocusOnPress: false
                                wrapMode: TextEdit.WrapAnywhere
                                text: modelData.length > 0 ? modelData : " "
                                font: Typeface.fixedFont(11)
                                color: CorvelPalette.inkSecondary
                                selectionColor: CorvelPalette.accentTint
                            }
                        }

                        CorvelText {
                            objectName: "mqttRowMore"
                            visible: text.length > 0
                            topPadding: 4
                            width: parent.width
                            text: row.model.moreLinesNote
                            size: 11
                            color: CorvelPalette.inkTertiary
                            wrapMode: Text.Wrap
                        }

                        CorvelText {
                            objectName: "mqttRowTruncation"
                            visible: text.length > 0
                            topPadding: 4
                            width: parent.width
                            text: row.model.truncationNote
                            size: 11
                            color: CorvelPalette.inkTertiary
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }

    MouseArea {
        // The context menu, over the whole row. It takes only the right button, so other clicks
        // reach the header, the copy button and the payload's text below it.
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: mouse => row.openMenu(mouse.x, mouse.y)
    }
}
