import Corvel.Design
import Corvel.Wizard
import QtQuick
import QtTest

// The watching views of the SSH install page stacked as the page stacks them (panel, notes,
// details, bottom bar) over a real install monitor: each state shows the right parts, the buttons
// reach the model and the page's requests, texts from the Pi stay plain, and every state is saved
// as a screenshot.
Item {
    id: scene
    width: 820
    height: 1300

    Rectangle {
        anchors.fill: parent
        color: CorvelPalette.canvas
    }

    Component {
        id: stackComponent
        Column {
            id: stack
            property PiInstallWatchModel watch
            x: 30
            y: 24
            width: scene.width - 60
            spacing: 20
            PiInstallWatchPanel { objectName: "panel"; width: stack.width; watch: stack.watch }
            PiInstallNotes { objectName: "notes"; width: stack.width; watch: stack.watch }
            PiInstallDetails { objectName: "details"; width: stack.width; watch: stack.watch }
            PiInstallBottomBar { objectName: "bottomBar"; watch: stack.watch }
        }
    }

    SignalSpy { id: signInSpy; signalName: "signInAgainRequested" }
    SignalSpy { id: claimSpy; signalName: "claimRequested" }
    SignalSpy { id: stopSpy; signalName: "stopRequested" }
    SignalSpy { id: forgetSpy; signalName: "forgetHostKeysRequested" }
    SignalSpy { id: backSpy; signalName: "backRequested" }

    TestCase {
        name: "PiInstallWatchViews"
        when: windowShown

        function open(state, argument) {
            watchLab.reset()
            for (const spy of [signInSpy, claimSpy, stopSpy, forgetSpy, backSpy]) {
                spy.clear()
                spy.target = watchLab.model
            }
            const stack = createTemporaryObject(stackComponent, scene, { watch: watchLab.model })
            verify(stack)
            if (argument === undefined)
                watchLab[state]()
            else
                watchLab[state](argument)
            return stack
        }

        function item(stack, name) {
            const found = findChild(stack, name)
            verify(found, name)
            return found
        }

        function shoot(stack, name) {
            wait(50)
            verify(watchLab.screenshot(stack, name))
        }

        function test_launching() {
            const stack = open("launching")
            const panel = item(stack, "panel")
            verify(panel.visible)
            compare(panel.title, "Starting the install on raspberrypi.local")
            const status = item(stack, "launchingStatus")
            verify(status.visible)
            compare(status.label, "Setting up pi@raspberrypi.local…")
            verify(!item(stack, "details").visible)
            compare(item(stack, "backButton").text, "Back")
            verify(!item(stack, "backButton").enabled)
            verify(!item(stack, "stopLink").visible)
            shoot(stack, "launching")
        }

        function test_installing() {
            const stack = open("installing")
            compare(item(stack, "panel").title, "Installing the hub on Raspberry Pi 4 Model B")
            verify(item(stack, "installingContent").visible)
            verify(item(stack, "summaryBar").visible)
            compare(item(stack, "statusRow").label, "Updating from the Pi in 0s")
            compare(item(stack, "caption").text,
                    "Reading the log from pi@127.0.0.1 · you can close this — “Set Up Hub” picks up where you left off")
            verify(!item(stack, "notes").visible)
            compare(item(stack, "notes").height, 0)
            const details = item(stack, "details")
            verify(details.visible)
            compare(item(item(stack, "stepsDisclosure"), "label").text, "Install steps and log")
            verify(item(stack, "commandsDisclosure").visible)
            compare(item(stack, "backButton").text, "Come back later")
            verify(item(stack, "stopLink").visible)
            // Open both disclosures for the picture: the checklist, the log and the commands.
            mouseClick(item(item(stack, "stepsDisclosure"), "header"))
            mouseClick(item(item(stack, "commandsDisclosure"), "header"))
            tryVerify(() => item(stack, "installLog").visible)
            compare(item(stack, "terminalCommands").lines[0],
                    "ssh -i '/home/pi user/.local/share/vantory-corvel/id_ed25519_vantory' pi@127.0.0.1")
            shoot(stack, "installing")
        }

        function test_waiting() {
            const stack = open("waiting")
            compare(item(stack, "panel").title, "Almost there")
            compare(item(stack, "statusRow").label, "Checking again in 0s")
            shoot(stack, "waiting")
        }

        function test_failed() {
            const stack = open("failed")
            compare(item(stack, "panel").title, "The install stopped")
            const error = item(stack, "errorText")
            verify(error.visible)
            compare(error.text, "apt could not fetch its packages: <i>Temporary failure resolving deb.debian.org</i>")
            // The well shows the Pi's text as it stands.
            let edit = null
            for (let i = 0; i < error.children.length; ++i) {
                if (error.children[i].textFormat !== undefined)
                    edit = error.children[i]
            }
            verify(edit)
            compare(edit.textFormat, TextEdit.PlainText)
            verify(item(stack, "tryAgain").enabled)
            // The notes: the refused relaunch and the install's warning.
            const notes = item(stack, "notes")
            verify(notes.visible)
            verify(item(stack, "actionProblem").visible)
            verify(item(stack, "installWarnings").visible)
            verify(!item(stack, "longStep").visible)
            // A stopped install opens its steps and log from the start.
            tryVerify(() => item(stack, "installLog").visible)
            mouseClick(item(stack, "signInAgain"))
            compare(signInSpy.count, 1)
            shoot(stack, "failed")
        }

        function test_hubUpSignedIn() {
            const stack = open("hubUp", true)
            compare(item(stack, "panel").title, "Maple <b>House</b> is ready")
            const title = item(item(stack, "panel"), "title")
            compare(title.text, "Maple <b>House</b> is ready")
            compare(title.textFormat, Text.PlainText)
            verify(item(stack, "capabilities").visible)
            verify(item(stack, "radioBudget").visible)
            verify(item(stack, "claimCaption").visible)
            verify(!item(stack, "pairingProblem").visible)
            compare(item(stack, "backButton").text, "Not now")
            verify(!item(stack, "stopLink").visible)
            shoot(stack, "hubup")
            mouseClick(item(stack, "claimHub"))
            compare(claimSpy.count, 1)
            compare(claimSpy.signalArguments[0][0], "127.0.0.1")
            compare(claimSpy.signalArguments[0][1], "73519046")
        }

        function test_hubUpWithoutCode() {
            const stack = open("hubUp", false)
            verify(item(stack, "pairingProblem").visible)
            compare(item(stack, "pairingProblemText").text, "The Pi didn't answer over SSH in time.")
            verify(!item(stack, "claimCaption").visible)
            verify(item(stack, "readCodeAgain").enabled)
            shoot(stack, "hubup-nocode")
            keyClick(Qt.Key_Return)
            compare(claimSpy.count, 1)
            compare(claimSpy.signalArguments[0][1], "")
        }

        // A step that fails after the hub answered shows in the Pi's words above the claim.
        function test_hubUpLateFailure() {
            const stack = open("hubUpThenFails")
            const panel = item(stack, "panel")
            compare(panel.title, "Maple is ready")
            compare(panel.message, "It's running on the Pi, answering this computer at 127.0.0.1:8420.")
            const error = item(stack, "lateErrorText")
            verify(error.visible)
            compare(error.text, "systemctl couldn't enable <b>vantory-hubd</b>: read-only file system")
            verify(item(stack, "claimHub").visible)
            compare(item(stack, "backButton").text, "Not now")
            shoot(stack, "hubup-late-failure")
            keyClick(Qt.Key_Return)
            compare(claimSpy.count, 1)
        }

        function test_signInProblem() {
            const stack = open("signInProblem")
            verify(!item(stack, "panel").visible)
            verify(item(stack, "notes").visible)
            verify(item(stack, "pageSignInProblem").visible)
            const forget = item(stack, "forgetPageKey")
            verify(forget.visible)
            mouseClick(forget)
            compare(forgetSpy.count, 1)
            mouseClick(item(stack, "backButton"))
            compare(backSpy.count, 1)
            shoot(stack, "signin-notes")
        }

        function test_longStepAndNotes() {
            const stack = open("longStep")
            verify(item(stack, "longStep").visible)
            verify(item(stack, "sudoNote").visible)
            verify(item(stack, "monitorSignInProblem").visible)
            verify(!item(stack, "forgetMonitorKey").visible)
            shoot(stack, "longstep")
        }

        // A destructive question: Return, Escape and "Keep watching" keep the install; only
        // "Stop watching it" gives it up.
        function test_stopConfirmation() {
            const stack = open("installing")
            const dialog = item(stack, "stopDialog")
            const link = item(stack, "stopLink")
            link.forceActiveFocus(Qt.TabFocusReason)
            verify(item(link, "keyboardFocusRing").visible)
            keyClick(Qt.Key_Space)
            tryCompare(dialog, "opened", true)
            // As drawn (the label keeps 8 bits a channel).
            compare(String(item(dialog.footer, "confirmationAction").contentItem.color), String(CorvelPalette.critical))
            tryVerify(() => item(dialog.footer, "confirmationCancel").activeFocus)
            shoot(stack, "stop-dialog")
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "visible", false)
            link.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            mouseClick(link)
            tryCompare(dialog, "opened", true)
            mouseClick(item(dialog.footer, "confirmationCancel"))
            tryCompare(dialog, "visible", false)
            compare(stopSpy.count, 0)
            verify(!watchLab.model.showsDiscard)
            mouseClick(link)
            tryCompare(dialog, "opened", true)
            mouseClick(item(dialog.footer, "confirmationAction"))
            compare(stopSpy.count, 1)
            tryCompare(dialog, "visible", false)
        }

        function test_focusRings_data() {
            return [
                { tag: "installing", state: "installing" },
                { tag: "failed", state: "failed" },
                { tag: "hub up", state: "hubUp", argument: true },
                { tag: "hub up without a code", state: "hubUp", argument: false },
                { tag: "sign-in problem", state: "signInProblem" },
                { tag: "long step and notes", state: "longStep" },
            ]
        }

        // Every Tab stop of every state shows its focus ring (the notes' selectable texts too).
        function test_focusRings(data) {
            const stack = open(data.state, data.argument)
            compare(focusRings.tabThrough(stack), "")
        }
    }
}
