import Corvel.Design
import Corvel.HubPage
import QtQuick
import QtTest

// The Overview's Software card and "Hub logs" section in the real HubDetailView over a simulated
// hub with a scripted updater and log reader: each availability, a running, finished and failed
// update, the changed host key, the automatic-update switch, and the logs with lines and with a
// failure (screenshots of each); the card's buttons from the keyboard.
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
        name: "HubUpdateCard"
        when: windowShown

        function cleanup() {
            pageLab.releaseUpdate()
            pageLab.reset()
        }

        // A page over a simulated Pi whose updater answers as scripted, with its first load done.
        function openPage(build, newest, ending) {
            const id = pageLab.startHub("pi")
            verify(id.length > 0)
            pageLab.setBuild(build)
            pageLab.scriptUpdater(id, newest, ending)
            const view = createTemporaryObject(viewComponent, scene, {
                sessions: pageLab.sessions,
                hubStore: pageLab.store,
                hubID: id
            })
            verify(view)
            tryVerify(() => view.model.session !== null)
            tryVerify(() => !view.model.busy && !view.model.reloading, 15000)
            const card = findChild(view, "hubUpdateCard")
            verify(card)
            tryVerify(() => card.model.automaticUpdates !== HubUpdateCardModel.Unread, 15000)
            tryVerify(() => card.model.checkButtonText === "Check again", 15000)
            return view
        }
        function card(view) {
            return findChild(view, "hubUpdateCard")
        }
        function shown(item) {
            return item !== null && item.visible && item.width > 0
        }
        function settle() {
            wait(Motion.reduceMotion ? 50 : 400)
        }

        function test_availability_data() {
            return [
                { tag: "up-to-date", build: "1.8.2-a1b2c3d-arm64", newest: "a1b2c3d", section: "checkAgainRow" },
                { tag: "unknown", build: "1.8.2-a1b2c3d-arm64", newest: "", section: "unknownAvailability" },
                { tag: "available", build: "1.8.2-a1b2c3d-arm64", newest: "f00ba47", section: "updateAvailable" }
            ]
        }
        function test_availability(data) {
            const view = openPage(data.build, data.newest, "done")
            const software = card(view)
            verify(shown(findChild(software, data.section)))
            verify(shown(findChild(software, "automaticDivider")))
            verify(shown(findChild(software, "automaticSwitch")))
            verify(!shown(findChild(software, "updateRunningView")))
            settle()
            verify(pageLab.screenshot(view, "software-" + data.tag))
        }

        function test_runningThenDone() {
            const view = openPage("1.8.2-a1b2c3d-arm64", "f00ba47", "hold")
            const software = card(view)
            const update = findChild(findChild(software, "updateAvailable"), "updateHub")
            update.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(() => shown(findChild(software, "updateRunningView")))
            verify(!shown(findChild(software, "updateIdleView")))
            verify(!shown(findChild(software, "automaticDivider")))
            // The installer log opens on request.
            const logs = findChild(findChild(software, "updateRunningView"), "installerLog")
            mouseClick(findChild(logs, "header"))
            tryVerify(() => logs.disclosure.isOpen)
            tryVerify(() => software.model.log.indexOf("Unpacking beside the running build") >= 0, 5000)
            settle()
            verify(pageLab.screenshot(view, "software-running"))
            pageLab.setBuild("1.8.3-f00ba47-arm64")
            pageLab.releaseUpdate()
            tryVerify(() => shown(findChild(software, "updateFinishedView")), 10000)
            settle()
            verify(pageLab.screenshot(view, "software-done"))
            // The page reloads five seconds later and shows the new build.
            tryVerify(() => software.model.installedLine === "Installed: 1.8.3-f00ba47-arm64", 15000)
        }

        function test_failed_data() {
            return [
                { tag: "failed", ending: "failed", forget: false },
                { tag: "failed-changed-key", ending: "changed key", forget: true }
            ]
        }
        function test_failed(data) {
            const view = openPage("1.8.2-a1b2c3d-arm64", "", data.ending)
            const software = card(view)
            findChild(findChild(software, "unknownAvailability"), "updateHub").clicked()
            tryVerify(() => shown(findChild(software, "updateFailure")), 10000)
            compare(shown(findChild(software, "forgetOldKey")), data.forget)
            // The installer log, open at first, unless the cause is a changed host key.
            const log = findChild(software, "failedLog")
            compare(shown(log), !data.forget)
            if (!data.forget)
                tryVerify(() => log.disclosure.isOpen && log.height > 100)
            verify(shown(findChild(software, "tryAgain")))
            settle()
            verify(pageLab.screenshot(view, "software-" + data.tag))
            if (data.forget) {
                findChild(software, "forgetOldKey").clicked()
                tryVerify(() => shown(findChild(software, "unknownAvailability")))
            }
        }

        function test_automaticSwitch() {
            const view = openPage("1.8.2-a1b2c3d-arm64", "a1b2c3d", "done")
            const toggle = findChild(card(view), "automaticSwitch")
            const before = toggle.isOn
            const puts = pageLab.requests("PUT", "api/v1/system/update/automatic")
            toggle.forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(toggle.isOn, before) // only the hub's answer moves it
            tryCompare(toggle, "isOn", !before, 10000)
            compare(pageLab.requests("PUT", "api/v1/system/update/automatic"), puts + 1)
        }

        function test_logs_data() {
            return [
                { tag: "lines", lines: ["=== services ===", "hub: running", "", "=== hub log ===", "hub started",
                                        "listening on 8420"], problem: "", part: "logsConsole" },
                { tag: "failure", lines: [], problem: "Corvel couldn't sign in to 127.0.0.9 with its key.",
                  part: "logsFailure" },
                { tag: "changed-key", lines: [],
                  problem: "The Pi at 127.0.0.9 has a new identity key since this computer last signed in.",
                  part: "logsFailure" }
            ]
        }
        function test_logs(data) {
            const view = openPage("1.8.2-a1b2c3d-arm64", "a1b2c3d", "done")
            const logs = findChild(view, "hubLogs")
            verify(logs)
            pageLab.scriptLogs(logs.model, data.lines, data.problem)
            mouseClick(findChild(logs, "header"))
            tryVerify(() => logs.model.hasOutcome, 10000)
            verify(shown(findChild(logs, data.part)))
            compare(shown(findChild(logs, "forgetAndRetry")), data.tag === "changed-key")
            const flick = findChild(view, "pageScroller")
            if (flick)
                flick.contentY = Math.max(0, flick.contentHeight - flick.height)
            settle()
            verify(pageLab.screenshot(view, "logs-" + data.tag))
        }
    }
}
