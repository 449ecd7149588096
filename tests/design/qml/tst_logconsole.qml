import Corvel.Design
import QtQuick
import QtTest

// The log console in a window: rows, marking by mouse, the find field and the pills.
Item {
    id: root
    width: 600
    height: 500

    Component {
        id: consoleComponent
        LogConsole {
            x: 10; y: 10; width: 500; height: 260
            excerptable: true
            selectable: true
        }
    }

    TestCase {
        name: "LogConsole"
        when: windowShown

        function lines(count) {
            const list = []
            for (let i = 0; i < count; ++i)
                list.push("line " + i)
            return list
        }

        function make(props) {
            const console = createTemporaryObject(consoleComponent, root, props || {})
            verify(console)
            return console
        }

        function test_shiftClickMarksARun() {
            const console = make({ lines: lines(5) })
            console.model.startMarking()
            waitForRendering(console)
            const list = findChild(console, "lines")
            list.positionViewAtBeginning()
            const first = findChild(list, "row_1")
            verify(first)
            mouseClick(first, 5, first.height / 2)
            const last = findChild(list, "row_3")
            mouseClick(last, 5, last.height / 2, Qt.LeftButton, Qt.ShiftModifier)
            compare(console.model.markedCount, 3)
            compare(console.model.anchor, 1)
            compare(console.model.caption, "3 lines marked · Shift-click for a range")
        }

        function test_opensAtTheEnd() {
            const console = make({ lines: lines(400) })
            const list = findChild(console, "lines")
            tryVerify(() => findChild(list, "row_399") !== null)
            verify(console.model.isFollowing)
            verify(!findChild(console, "latestPill").visible)
        }

        function test_findOpensAndFocuses() {
            const console = make({ lines: lines(20) })
            waitForRendering(console)
            mouseClick(findChild(console, "findPill"), 12, 12)
            verify(console.model.isFinding)
            const field = findChild(console, "findField")
            tryVerify(() => field.activeFocus, 1000)
            keyClick("1"); keyClick("9")
            compare(console.model.search, "19")
            compare(console.model.shownCount, 1)
            compare(findChild(console, "copyPill").text, "Copy 1")
            mouseClick(findChild(console, "closeSearch"))
            verify(!console.model.isFinding)
            compare(console.model.shownCount, 20)
        }

        function test_linesArePlainText() {
            const console = make({ lines: ["<b>bold</b> <img src='http://127.0.0.1:9/x.png'>"] })
            tryVerify(() => findChild(findChild(console, "lines"), "row_0") !== null)
            const text = findChild(findChild(console, "lines"), "row_0").children[0]
            compare(text.textFormat, TextEdit.PlainText)
            compare(text.text, "<b>bold</b> <img src='http://127.0.0.1:9/x.png'>")
        }
    
        // At the end of the lines, the last one ends above the Refresh pill in the bottom corner.
        function test_refreshPillLeavesTheLastLineFree() {
            const console = make({ lines: lines(60), refreshable: true })
            const list = findChild(console, "lines")
            tryVerify(() => findChild(list, "row_59") !== null)
            const pill = findChild(console, "refreshPill")
            verify(pill.visible)
            const lastBottom = () => {
                const row = findChild(list, "row_59")
                return row.mapToItem(console, 0, row.height).y
            }
            tryVerify(() => lastBottom() <= pill.y, 2000, lastBottom() + " below the pill's top at " + pill.y)
            verify(console.model.isFollowing)
        }

        function test_scrollingUpStopsFollowingAndLatestReturns() {
            const console = make({ lines: lines(300) })
            const list = findChild(console, "lines")
            tryVerify(() => findChild(list, "row_299") !== null)
            const pill = findChild(console, "latestPill")
            list.contentY = list.originY - list.topMargin
            tryVerify(() => !console.model.isFollowing)
            tryVerify(() => pill.visible)
            compare(pill.text, "Latest")
            console.lines = lines(303)
            compare(pill.text, "3 new")
            verify(!console.model.isFollowing)
            mouseClick(pill)
            verify(console.model.isFollowing)
            tryVerify(() => findChild(list, "row_302") !== null, 2000)
            tryVerify(() => !pill.visible)
        }
    }
}
