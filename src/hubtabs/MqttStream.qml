pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtQuick.Controls.Basic

// The inspector's list of messages in a well: oldest at the top, one MqttRow each, following the
// newest while the user stays at the bottom. Copy floats over the top-trailing corner; "Latest"
// or "N new" over the bottom-trailing corner while the list does not follow. MqttStreamModel
// holds the rows, the open set, following and the copy marks.
//
// The list cannot start at its bottom, so it is positioned at the end when it is shown, and once
// more shortly after, when rows that were still being laid out have settled.
Item {
    id: root

    required property MqttStreamModel stream
    readonly property alias listView: list

    implicitHeight: 380

    // The fonts, glyphs and colours every row draws with, made once for the list.
    MqttRowLook {
        id: rowLook
        font: Typeface.fixedFont(11)
        retainedFont: Typeface.font(Font.Medium, 9)
        // As Icon sets its glyphs: the symbol font a quarter larger than the nominal size.
        chevronFont: Qt.font({ family: Typeface.iconFamily, pixelSize: 11, weight: Font.DemiBold })
        arrowFont: Qt.font({ family: Typeface.iconFamily, pixelSize: 11, weight: Font.DemiBold })
        chevronGlyph: Symbols.glyph("chevron.right")
        upGlyph: Symbols.glyph("arrow.up")
        downGlyph: Symbols.glyph("arrow.down")
        retainedLabel: root.stream.retainedLabel
        ink: CorvelPalette.ink
        inkSecondary: CorvelPalette.inkSecondary
        inkTertiary: CorvelPalette.inkTertiary
        accentText: CorvelPalette.accentText
    }

    // A header line shows at most the list's width in characters of its fixed-width font; the
    // model cuts the summary lines a little beyond that.
    readonly property int lineChars: Math.ceil(list.width / Math.max(1, rowMetrics.averageCharacterWidth)) + 2
    onLineCharsChanged: stream.lineChars = lineChars
    // The width of every row: the list's less its side margins.
    readonly property real rowWidth: list.width - list.leftMargin - list.rightMargin
    // The most rows the list shows at once: a closed row is at least 22 pixels tall.
    readonly property int rowsInView: Math.ceil(list.height / 22) + 1
    onRowsInViewChanged: stream.rowsInView = rowsInView

    FontMetrics {
        id: rowMetrics
        font: rowLook.font
    }

    function scrollToBottom() {
        list.positionViewAtEnd()
        secondScroll.restart()
    }

    // A batch that arrives while following is followed once, after the model's change, never
    // inside it: the list lays out and hands its kept rows their new frames. A batch published
    // between two frames of the window (see pacingWindow) is followed at once, while the main
    // thread has the most time before the next frame; any other in the polish step of the frame
    // that shows it. The header lines of the rows it will show are laid out now, and the rows
    // find them laid out.
    function followBatch() {
        rowLook.prepareNewest(root.stream, root.rowWidth)
        if (root.stream.pacingWindow)
            followSoon.restart()
        else
            followStep.request()
        secondScroll.restart()
    }

    function followNow() {
        if (root.stream.isFollowing)
            list.positionViewAtEnd()
    }

    PolishStep {
        id: followStep
        onPolishing: root.followNow()
    }

    Timer {
        id: followSoon
        interval: 0
        onTriggered: root.followNow()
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

    ListView {
        id: list
        objectName: "mqttRows"
        anchors.fill: parent
        clip: true
        model: root.stream
        topMargin: 10 + (empty.visible ? empty.height + 20 : 0)
        bottomMargin: 10
        leftMargin: 10
        rightMargin: 10
        boundsBehavior: Flickable.StopAtBounds
        // Rows are made only for what is in view, and a row that leaves it is kept to show the
        // next frame that comes into view: a busy stream replaces every row with each batch, and
        // handing a kept row a frame's roles costs far less than making a row.
        cacheBuffer: 0
        reuseItems: true
        activeFocusOnTab: false
        ScrollBar.vertical: ScrollBar { }
        Accessible.role: Accessible.List
        Accessible.name: root.stream.listLabel

        onContentYChanged: {
            const near = LayoutHelpers.isNearBottom(list.originY + list.contentHeight + list.bottomMargin,
                                                    list.contentY, list.height)
            if (near !== undefined && !jump.running)
                root.stream.updateFollowing(near)
        }

        // The empty text sits in the top margin, above where the first row would be.
        CorvelText {
            id: empty
            objectName: "mqttEmpty"
            x: 0
            y: list.originY - height - 10
            width: list.width - 20
            visible: root.stream.isEmpty
            text: root.stream.emptyText
            color: CorvelPalette.inkTertiary
            wrapMode: Text.Wrap
        }

        delegate: MqttRow {
            id: delegateRow
            width: root.rowWidth
            stream: root.stream
            look: rowLook
            onMenuRequested: (x, y) => root.openRowMenu(delegateRow, x, y)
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
        onTriggered: if (root.stream.isFollowing) list.positionViewAtEnd()
    }

    NumberAnimation {
        id: jump
        target: list
        property: "contentY"
        duration: Motion.unreduced(Motion.Standard).duration
        easing.type: Easing.BezierSpline
        easing.bezierCurve: Motion.unreduced(Motion.Standard).bezier
        onFinished: list.positionViewAtEnd()
    }

    // One menu for every row: copy its topic or its payload, without a mark.
    function openRowMenu(row: MqttRow, x: real, y: real) {
        rowMenu.frameID = row.frameID
        rowMenu.payloadTitle = row.copyLabel
        rowMenu.popup(row, x, y)
    }

    Menu {
        id: rowMenu
        objectName: "mqttRowMenu"
        property string frameID
        property string payloadTitle
        MenuItem {
            text: root.stream.copyTopicTitle
            onTriggered: root.stream.copyTopicQuietly(rowMenu.frameID)
        }
        MenuItem {
            text: rowMenu.payloadTitle
            onTriggered: root.stream.copyPayloadQuietly(rowMenu.frameID)
        }
    }

    function jumpToEnd() {
        jump.stop()
        jump.to = root.atEndY()
        jump.start()
    }

    ConsolePill {
        objectName: "mqttCopyAll"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        symbol: root.stream.copySymbol
        text: root.stream.copyTitle
        ink: root.stream.lastCopy === MqttStreamModel.Failed ? CorvelPalette.critical : CorvelPalette.inkSecondary
        onClicked: root.stream.copyAll()
        Keys.onReturnPressed: root.stream.copyAll()
    }

    ConsolePill {
        objectName: "mqttLatest"
        visible: opacity > 0
        opacity: root.stream.isFollowing ? 0 : 1
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        symbol: "arrow.down"
        text: root.stream.latestTitle
        ink: CorvelPalette.onAccent
        tint: CorvelPalette.accent
        onClicked: root.stream.jumpToLatest()
        Keys.onReturnPressed: root.stream.jumpToLatest()
        Behavior on opacity {
            enabled: !Motion.reduceMotion
            MotionNumberAnimation { token: Motion.standard }
        }
    }

    // Batches for the list are published between two frames of the window that shows it.
    function updatePacing() {
        stream.pacingWindow = visible ? Window.window : null
    }
    Window.onWindowChanged: updatePacing()

    onVisibleChanged: {
        updatePacing()
        if (visible)
            scrollToBottom()
    }
    Component.onCompleted: {
        stream.lineChars = lineChars
        stream.rowsInView = rowsInView
        updatePacing()
        stream.scrollToEndRequested.connect(root.followBatch)
        stream.jumpRequested.connect(root.jumpToEnd)
        scrollToBottom()
    }
    Component.onDestruction: {
        stream.pacingWindow = null
        stream.scrollToEndRequested.disconnect(root.followBatch)
        stream.jumpRequested.disconnect(root.jumpToEnd)
    }
}
