import Corvel.Design
import Corvel.HubAi
import Corvel.HubPage
import QtQuick
import QtTest

// The AI run log on the AI tab of the real HubDetailView over simulated hubs: runs with both
// disclosures open, a refused request's text, the run in progress with its steps and then at the
// top of the list, the empty states, "Show earlier runs" from the keyboard; screenshots of each.
Item {
    id: scene
    width: 1000
    height: 1400

    Rectangle {
        anchors.fill: parent
        color: CorvelPalette.panel
    }

    Component {
        id: viewComponent
        HubDetailView {
            width: scene.width
            height: scene.height
        }
    }

    TestCase {
        id: testCase
        name: "AIRunsCard"
        when: windowShown

        property Item view: null

        function cleanup() {
            pageLab.reset()
        }

        // The page scrolled so that the card (the tab's last) heads the window, for a screenshot.
        function showCard(card) {
            const scroller = findChild(view, "pageScroller")
            const top = card.mapToItem(scroller.contentItem, 0, 0).y - 16
            scroller.contentY = Math.max(0, Math.min(top, scroller.contentHeight - scroller.height))
            wait(100)
        }

        function openRuns(kind) {
            const id = pageLab.startHub(kind)
            verify(id.length > 0)
            const view = createTemporaryObject(viewComponent, scene, {
                sessions: pageLab.sessions,
                hubStore: pageLab.store,
                hubID: id
            })
            verify(view)
            testCase.view = view
            tryVerify(() => view.model.session !== null)
            tryVerify(() => !view.model.busy && !view.model.reloading, 15000)
            view.model.tab = HubTab.Ai
            tryVerify(() => findChild(view, "aiRunsCard") !== null)
            const card = findChild(view, "aiRunsCard")
            tryVerify(() => pageLab.requests("GET", "api/v1/ai/runs") > 0, 10000)
            // The stream carries the AI events once the tab's subscription is in.
            tryVerify(() => pageLab.lastSubscribe().indexOf("ai") >= 0, 10000)
            wait(50)
            return card
        }
        function row(card, index) {
            const list = findChild(card, "aiRunList")
            let rows = []
            for (let i = 0; i < list.children.length; ++i) {
                if (list.children[i].runId !== undefined)
                    rows.push(list.children[i])
            }
            return rows[index]
        }

        function test_runsWithBothDisclosuresOpen() {
            const card = openRuns("runs-variety")
            tryVerify(() => row(card, 4) !== undefined, 10000)
            const first = row(card, 0)
            compare(findChild(first, "runTitle").text, "3f9a0c7e5b1d") // the device it was about
            verify(findChild(first, "runDetail").text.indexOf("spoken, medium effort") >= 0)
            const steps = findChild(first, "stepsDisclosure")
            verify(steps.visible)
            mouseClick(findChild(steps, "header"))
            tryVerify(() => steps.disclosure.isOpen)
            const requests = findChild(first, "requestsDisclosure")
            compare(requests.label, "The 2 requests it made")
            mouseClick(findChild(requests, "header"))
            tryVerify(() => findChild(first, "roundsConsole").visible, 10000)
            compare(pageLab.requests("GET", "api/v1/ai/runs/run-0005/exchanges"), 1)
            verify(!findChild(row(card, 1), "stepsDisclosure").visible)
            verify(!findChild(row(card, 1), "requestsDisclosure").visible)
            wait(400)
            showCard(card)
            verify(pageLab.screenshot(card, "ai-runs-open"))

            // The refused request of the failed repair.
            const repair = row(card, 2)
            const refused = findChild(repair, "requestsDisclosure")
            mouseClick(findChild(refused, "header"))
            tryVerify(() => findChild(repair, "roundsConsole").visible, 10000)
            const lines = card.runs.roundsLines("run-0003")
            verify(lines[0].endsWith("Refused 429"))
            // Closed and opened again: no new read.
            mouseClick(findChild(refused, "header"))
            tryVerify(() => !refused.disclosure.isMounted, 5000)
            mouseClick(findChild(refused, "header"))
            tryVerify(() => findChild(repair, "roundsConsole").visible, 5000)
            compare(pageLab.requests("GET", "api/v1/ai/runs/run-0003/exchanges"), 1)
        }

        // A step's symbol sits on the first line of its text, whatever the text's length.
        function test_stepSymbolOnTheFirstBaseline() {
            const card = openRuns("runs-variety")
            tryVerify(() => row(card, 4) !== undefined, 10000)
            const first = row(card, 0)
            mouseClick(findChild(findChild(first, "stepsDisclosure"), "header"))
            tryVerify(() => findChild(first, "stepIcon") !== null, 5000)
            const icon = findChild(first, "stepIcon")
            const summary = findChild(first, "stepSummary")
            const line = summary.parent.parent
            compare(icon.mapToItem(line, 0, icon.baselineOffset).y,
                    summary.mapToItem(line, 0, summary.baselineOffset).y)
        }

        function test_requestsThatCantBeRead() {
            const card = openRuns("rounds-refused")
            tryVerify(() => row(card, 4) !== undefined, 10000)
            const first = row(card, 0)
            mouseClick(findChild(findChild(first, "requestsDisclosure"), "header"))
            tryVerify(() => findChild(first, "roundsFailed") !== null && findChild(first, "roundsFailed").visible, 10000)
            const failed = findChild(first, "roundsFailed")
            compare(failed.text, "Corvel couldn’t read what this run said.")
            // The line, not the console's 320 under it.
            compare(findChild(first, "roundsView").height, failed.implicitHeight)
        }

        function test_liveRunThenOnTop() {
            const card = openRuns("normal")
            tryVerify(() => row(card, 4) !== undefined, 10000)
            pageLab.startAssistantRun("Is the reading lamp on?")
            tryVerify(() => findChild(card, "liveRun").visible, 10000)
            compare(findChild(card, "liveStatus").label, "The assistant is answering…")
            pageLab.advanceClock(3000)
            tryVerify(() => card.runs.liveSteps.length === 3, 10000)
            wait(300)
            showCard(card)
            verify(pageLab.screenshot(card, "ai-runs-live"))
            pageLab.advanceClock(2000)
            tryVerify(() => !findChild(card, "liveRun").visible && row(card, 5) !== undefined, 10000)
            compare(findChild(row(card, 0), "runTitle").text, "Assistant")
        }

        function test_emptyStates_data() {
            return [
                { tag: "nothing yet", kind: "runs-none", text: "Nothing yet. Every run this home pays for lands here — working out a device it can’t place, writing a rule, answering a question." },
                { tag: "old hub", kind: "runs-old", text: "This hub is older than the run log, so there is nothing to show yet." }
            ]
        }
        function test_emptyStates(data) {
            const card = openRuns(data.kind)
            tryCompare(findChild(card, "aiRunsEmpty"), "text", data.text, 10000)
            verify(!findChild(card, "showEarlierRuns").visible)
            showCard(card)
            verify(pageLab.screenshot(card, "ai-runs-" + data.tag.replace(" ", "-")))
        }

        function test_showEarlierFromTheKeyboard() {
            const card = openRuns("runs-many")
            tryVerify(() => row(card, 5) !== undefined, 10000)
            verify(row(card, 6) === undefined)
            const more = findChild(card, "showEarlierRuns")
            verify(more.visible)
            compare(more.text, "Show earlier runs")
            more.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(() => row(card, 29) !== undefined, 10000)
            verify(more.visible)
            keyClick(Qt.Key_Space)
            tryVerify(() => row(card, 39) !== undefined, 10000)
            tryVerify(() => !more.visible, 5000)
        }
    }
}
