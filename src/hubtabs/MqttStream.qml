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
//
// From the keyboard the list is one Tab stop with a current row, which shows the focus ring and
// holds the focus: the row in view nearest the bottom when the focus comes in, then Up and Down
// (Home and End) in the list's order, kept in view; Return or Space opens and closes it, the menu
// key or Shift+F10 opens its menu. While the keyboard is in the list the list holds still: new
// messages do not scroll it, so the bottom goes out of view and "N new" counts them.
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
        if (!root.stream.isFollowing)
            return
        if (list.activeFocus)
            root.updateFollowing()
        else
            list.positionViewAtEnd()
    }

    // Tells the model whether the bottom of the list is in view.
    function updateFollowing() {
        const near = LayoutHelpers.isNearBottom(list.originY + list.contentHeight + list.bottomMargin,
                                                list.contentY, list.height)
        if (near !== undefined && !jump.running)
            root.stream.updateFollowing(near)
    }

    // The row the focus comes to: the current one while it is in view, else the row in view
    // nearest the bottom.
    function enterList() {
        if (list.count === 0)
            return
        const current = list.currentItem
        if (current !== null && current.y >= list.contentY && current.y + current.height <= list.contentY + list.height)
            return
        let index = list.indexAt(list.width / 2, list.contentY + list.height - list.bottomMargin - 2)
        if (index < 0)
            index = list.indexAt(list.width / 2, list.contentY + list.height / 2)
        root.makeCurrent(index < 0 ? list.count - 1 : index)
    }

    function makeCurrent(index: int) {
        if (index < 0 || index >= list.count)
            return
        list.currentIndex = index
        list.positionViewAtIndex(index, ListView.Contain)
    }

    function listKey(event: KeyEvent) {
        // Rows that came while the list had none start from the row in view nearest the bottom.
        if (list.currentIndex < 0)
            root.enterList()
        const current = list.currentItem as MqttRow
        switch (event.key) {
        case Qt.Key_Up:
            root.makeCurrent(Math.max(0, list.currentIndex - 1))
            break
        case Qt.Key_Down:
            root.makeCurrent(Math.min(list.count - 1, list.currentIndex + 1))
            break
        case Qt.Key_Home:
            root.makeCurrent(0)
            break
        case Qt.Key_End:
            root.makeCurrent(list.count - 1)
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
            if (current === null || event.isAutoRepeat)
                break
            current.toggle()
            list.positionViewAtIndex(list.currentIndex, ListView.Contain)
            break
        case Qt.Key_Menu:
            if (current !== null)
                root.openRowMenu(current, 0, current.height)
            break
        case Qt.Key_F10:
            if (current === null || event.modifiers !== Qt.ShiftModifier)
                return
            root.openRowMenu(current, 0, current.height)
            break
        default:
            return
        }
        event.accepted = true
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

    property MqttRow openedRow: null
    function revealOpenedRow() {
        const row = root.openedRow
        root.openedRow = null
        if (!row || !row.expanded)
            return
        const viewEnd = list.contentY + list.height - list.bottomMargin
        const rowEnd = row.y + row.height
        if (rowEnd > viewEnd)
            list.contentY = Math.min(list.contentY + rowEnd - viewEnd, row.y - list.topMargin)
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
        // The first row starts below the Copy button, which floats over the corner, not over text.
        topMargin: copyPill.y + copyPill.height + 6 + (empty.visible ? empty.height + 20 : 0)
        bottomMargin: 10
        leftMargin: 10
        rightMargin: 10
        boundsBehavior: Flickable.StopAtBounds
        // Rows are made only for what is in view, and a row that leaves it is kept to show the
        // next frame that comes into view: a busy stream replaces every row with each batch, and
        // handing a kept row a frame's roles costs far less than making a row.
        cacheBuffer: 0
        reuseItems: true
        activeFocusOnTab: true
        keyNavigationEnabled: false
        highlightFollowsCurrentItem: false
        // No current row until the keyboard comes in (a current row is kept made, in view or not).
        currentIndex: -1
        ScrollBar.vertical: ScrollBar { }
        Accessible.role: Accessible.List
        Accessible.name: root.stream.listLabel
        Keys.onPressed: event => root.listKey(event)
        onActiveFocusChanged: if (activeFocus) root.enterList()

        // A row opened at the foot of the view grows below it: once the list has laid the open
        // row out, it scrolls just enough to show the row's end (its header stays in view).
        onContentHeightChanged: root.revealOpenedRow()

        onContentYChanged: root.updateFollowing()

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
            required property int index
            width: root.rowWidth
            stream: root.stream
            look: rowLook
            current: delegateRow.ListView.isCurrentItem
            listFocused: list.activeFocus
            onClicked: list.currentIndex = delegateRow.index
            onMenuRequested: (x, y) => root.openRowMenu(delegateRow, x, y)
            onOpened: root.openedRow = delegateRow
        }
    }

    // The list's focus ring while it has nothing to make current.
    FocusRing {
        anchors.fill: list
        gap: 0
        cornerRadius: 10
        shown: list.activeFocus && list.count === 0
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
        onTriggered: root.followNow()
    }

    // "Latest": to the bottom with the standard motion, at once with reduce motion on.
    MotionNumberAnimation {
        id: jump
        objectName: "mqttJump"
        token: Motion.standard
        target: list
        property: "contentY"
        onFinished: list.positionViewAtEnd()
    }

    // One menu for every row: copy its topic or its payload, without a mark.
    function openRowMenu(row: MqttRow, x: real, y: real) {
        rowMenu.frameID = row.frameID
        rowMenu.title = row.topic
        rowMenu.payloadTitle = row.copyLabel
        rowMenu.popup(row, x, y)
    }

    Menu {
        id: rowMenu
        objectName: "mqttRowMenu"
        property string frameID
        property string payloadTitle
        MenuItem {
            id: copyTopicItem
            text: root.stream.copyTopicTitle
            onTriggered: root.stream.copyTopicQuietly(rowMenu.frameID)
            background: MenuHighlight {
                highlighted: copyTopicItem.highlighted
                hovered: copyTopicItem.hovered
                pressed: copyTopicItem.down
            }
        }
        MenuItem {
            id: copyPayloadItem
            text: rowMenu.payloadTitle
            onTriggered: root.stream.copyPayloadQuietly(rowMenu.frameID)
            background: MenuHighlight {
                highlighted: copyPayloadItem.highlighted
                hovered: copyPayloadItem.hovered
                pressed: copyPayloadItem.down
            }
        }
    }

    function jumpToEnd() {
        jump.stop()
        if (jump.duration === 0) {
            list.positionViewAtEnd()
            return
        }
        jump.to = root.atEndY()
        jump.start()
    }

    ConsolePill {
        id: copyPill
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
