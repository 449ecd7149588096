pragma ComponentBehavior: Bound
import Corvel.Design
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// The view of machine-made lines: a monospaced well that follows the newest line while the user
// stays at the bottom, with a find pill, a marking mode and Copy in its top-trailing corner, the
// latest pill at the bottom-trailing corner and an optional Refresh pill at the bottom-leading.
// LogConsoleModel holds every state and text.
//
// Give it lines (`lines: [...]`), or hand it a model that C++ appends to (`model: …`). Set the
// height; it takes the full width. `refreshable` shows the Refresh pill, which emits `refresh`.
Item {
    id: root

    property LogConsoleModel model: LogConsoleModel { }
    property var lines
    property bool excerptable: false
    property bool selectable: false
    property bool refreshable: false

    signal refresh()

    readonly property alias listView: list

    implicitWidth: 480
    implicitHeight: 200

    onLinesChanged: if (lines !== undefined) model.lines = lines
    Binding { target: root.model; property: "excerptable"; value: root.excerptable }
    Binding { target: root.model; property: "selectable"; value: root.selectable }

    function scrollToBottom() {
        root.showEnd()
        // Rows that were still being laid out can move the end; once more shortly after.
        secondScroll.restart()
    }

    // The last row with the padding below it in sight (positioning at the end alone leaves the
    // last row on the bottom edge).
    function showEnd() {
        list.positionViewAtEnd()
        list.contentY = root.atEndY()
    }

    function atEndY() {
        return Math.max(list.originY - list.topMargin,
                        list.originY + list.contentHeight + list.bottomMargin - list.height)
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: CorvelPalette.well
    }

    Column {
        anchors.fill: parent

        // The caption strip: the count, or what marking asks for.
        Item {
            id: strip
            objectName: "captionStrip"
            width: parent.width
            height: root.model.stripShown ? 31 : 0
            opacity: root.model.stripShown ? 1 : 0
            clip: true
            Behavior on height {
                enabled: !Motion.reduceMotion
                MotionNumberAnimation { token: Motion.reveal }
            }
            Behavior on opacity {
                enabled: !Motion.reduceMotion
                MotionNumberAnimation { token: Motion.control }
            }

            CorvelText {
                objectName: "caption"
                x: 12
                width: parent.width - 24
                height: 30
                verticalAlignment: Text.AlignVCenter
                text: root.model.caption
                weight: Font.Medium
                size: 11
                color: CorvelPalette.inkSecondary
                maximumLineCount: 1
                elide: Text.ElideRight
            }

            Rectangle {
                y: 30
                width: parent.width
                height: 1
                color: CorvelPalette.hairline
            }
        }

        ListView {
            id: list
            objectName: "lines"
            width: parent.width
            height: parent.height - strip.height
            clip: true
            model: root.model
            // Room under the last line for the Refresh pill, so that it never covers a line.
            bottomMargin: root.refreshable ? refreshPill.height + 16 : 12
            leftMargin: 12
            rightMargin: 12
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            ScrollBar.vertical: ScrollBar { }

            onContentYChanged: {
                const near = LayoutHelpers.isNearBottom(list.originY + list.contentHeight + list.bottomMargin,
                                                        list.contentY, list.height)
                if (near !== undefined && !jump.running)
                    root.model.updateFollowing(near)
            }

            // The note on lines that have no row sits in the top margin, above the first row;
            // the no-match text takes the place of the rows. Both scroll with the content.
            topMargin: 12 + (hiddenNote.visible ? hiddenNote.height + 4 : 0)

            CorvelText {
                id: hiddenNote
                objectName: "hiddenNote"
                x: 0
                y: list.originY - height - 4
                width: list.width - 24
                visible: root.model.hiddenCount > 0
                text: root.model.hiddenLinesNote
                font: Typeface.fixedFont(11)
                color: CorvelPalette.inkTertiary
                wrapMode: Text.Wrap
            }

            CorvelText {
                objectName: "noMatch"
                y: list.originY
                width: list.width - 24
                visible: root.model.noMatchText.length > 0
                text: root.model.noMatchText
                font: Typeface.fixedFont(11)
                color: CorvelPalette.inkTertiary
                wrapMode: Text.Wrap
            }

            delegate: Rectangle {
                id: row
                required property string line
                required property int position
                required property bool marked

                readonly property bool marking: root.model.isSelecting

                objectName: "row_" + position
                width: list.width - 24
                height: text.implicitHeight
                color: !marking ? "transparent"
                    : marked ? CorvelPalette.accentTint
                    : root.model.hovered === position ? CorvelPalette.control : "transparent"

                // Read as text; selected with the mouse, copied by the keyboard through Copy and
                // marking, so Tab does not stop at every line.
                ReadOnlyText {
                    id: text
                    width: parent.width
                    selectable: !row.marking
                    tabStop: false
                    wrapMode: TextEdit.Wrap
                    text: row.line
                    font: Typeface.fixedFont(11)
                    color: row.marking && row.marked ? CorvelPalette.ink : CorvelPalette.inkSecondary
                    selectionColor: CorvelPalette.accentTint
                }

                MouseArea {
                    objectName: "markArea"
                    anchors.fill: parent
                    enabled: row.marking
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onEntered: root.model.hovered = row.position
                    onExited: if (root.model.hovered === row.position) root.model.hovered = -1
                    onClicked: (mouse) => root.model.clickLine(row.position, (mouse.modifiers & Qt.ShiftModifier) !== 0)
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: CorvelPalette.wellEdge
    }

    Timer {
        id: secondScroll
        interval: 60
        onTriggered: if (root.model.isFollowing) root.showEnd()
    }

    NumberAnimation {
        id: jump
        target: list
        property: "contentY"
        duration: Motion.unreduced(Motion.Standard).duration
        easing.type: Easing.BezierSpline
        easing.bezierCurve: Motion.unreduced(Motion.Standard).bezier
        onFinished: root.showEnd()
    }

    Connections {
        target: root.model
        function onScrollToEndRequested() { root.scrollToBottom() }
        function onJumpRequested() {
            jump.stop()
            jump.to = root.atEndY()
            jump.start()
        }
        function onFindFocusedChanged() {
            if (root.model.findFocused)
                findField.forceActiveFocus()
            else if (findField.activeFocus)
                findField.focus = false
        }
    }

    // The toolbar, top-trailing.
    FloatingPillGroup {
        objectName: "toolbar"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: strip.height + 8
        anchors.rightMargin: 8
        spacing: 8

        // The find pill: the magnifier alone, or the find field with its close button.
        Item {
            id: findPill
            objectName: "findPill"
            visible: root.model.excerptable
            implicitWidth: (root.model.isFinding ? 188 : 14) + 18
            implicitHeight: 26
            Behavior on implicitWidth {
                enabled: !Motion.reduceMotion
                MotionNumberAnimation { token: Motion.selection }
            }

            HoverHandler {
                id: findHover
            }

            ToolTip.visible: findHover.hovered && !findField.activeFocus
            ToolTip.delay: 600
            ToolTip.text: root.model.findTooltip

            FloatingPill {
                anchors.fill: parent
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: root.model.isFinding ? Qt.ArrowCursor : Qt.PointingHandCursor
                onClicked: root.model.openFind()
            }

            Row {
                x: 9
                width: parent.width - 18
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                clip: true

                Icon {
                    width: 14
                    height: 14
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "magnifyingglass"
                    size: 11
                    font.weight: Font.DemiBold
                    color: CorvelPalette.ink
                }

                TextField {
                    id: findField
                    objectName: "findField"
                    visible: root.model.isFinding
                    width: 188 - 14 - 6 - 12 - 6
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter
                    padding: 0
                    background: null
                    font: Typeface.font(Font.Normal, 12)
                    color: CorvelPalette.ink
                    placeholderText: root.model.findPrompt
                    placeholderTextColor: CorvelPalette.inkTertiary
                    selectByMouse: true
                    text: root.model.search
                    Accessible.name: root.model.findPrompt
                    onTextEdited: root.model.search = text
                    onActiveFocusChanged: root.model.findFocused = activeFocus
                }

                T.AbstractButton {
                    objectName: "closeSearch"
                    visible: root.model.isFinding
                    width: 12
                    height: 12
                    anchors.verticalCenter: parent.verticalCenter
                    focusPolicy: Qt.NoFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: root.model.closeSearchLabel
                    onClicked: root.model.closeSearch()
                    contentItem: Icon {
                        symbol: "xmark"
                        size: 9
                        font.weight: Font.DemiBold
                        color: CorvelPalette.inkSecondary
                    }
                    HoverCursor { }
                }
            }
        }

        ConsolePill {
            objectName: "markedCopyPill"
            visible: root.model.showsMarkedCopy
            symbol: root.model.copySymbol
            ink: root.model.lastCopy === LogConsoleModel.Failed ? CorvelPalette.critical : CorvelPalette.ink
            text: root.model.copyPillTitle(root.model.markedCopyTitle)
            help: root.model.markedCopyHelp
            onClicked: root.model.copyMarked()
        }

        ConsolePill {
            objectName: "donePill"
            visible: root.model.isSelecting
            symbol: "xmark"
            text: root.model.doneTitle
            help: root.model.doneHelp
            onClicked: root.model.stopMarking()
        }

        ConsolePill {
            objectName: "selectPill"
            visible: root.model.showsSelect
            symbol: "checklist"
            text: root.model.selectTitle
            help: root.model.selectHelp
            onClicked: root.model.startMarking()
        }

        ConsolePill {
            objectName: "copyPill"
            visible: root.model.showsCopy
            symbol: root.model.copySymbol
            ink: root.model.lastCopy === LogConsoleModel.Failed ? CorvelPalette.critical : CorvelPalette.ink
            text: root.model.copyPillTitle(root.model.copyTitle)
            help: root.model.copyHelp
            onClicked: root.model.copyShown()
        }
    }

    ConsolePill {
        id: refreshPill
        objectName: "refreshPill"
        visible: root.refreshable
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 8
        symbol: "arrow.clockwise"
        text: root.model.refreshTitle
        onClicked: root.refresh()
    }

    ConsolePill {
        objectName: "latestPill"
        visible: opacity > 0
        opacity: root.model.isFollowing ? 0 : 1
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        symbol: "arrow.down"
        text: root.model.latestTitle
        ink: CorvelPalette.onAccent
        tint: CorvelPalette.accent
        onClicked: root.model.jumpToLatest()
        Behavior on opacity {
            enabled: !Motion.reduceMotion
            MotionNumberAnimation { token: Motion.standard }
        }
    }

    Component.onCompleted: scrollToBottom()
}
