import Corvel.Design
import Corvel.Install
import Corvel.Wizard
import QtQuick

// The details of a watched install: "Install steps and log" (the checklist and the Pi's log,
// open from the start for a stopped install) and "Terminal commands for the Pi" (only when the
// Pi's user and host are known and valid). Shown only while the page watches an install. The
// steps open by themselves when the install stops, since the log is where the Pi says why.
Column {
    id: root

    required property PiInstallWatchModel watch
    readonly property bool stopped: watch.stepsStartOpen

    onStoppedChanged: {
        if (stopped && !steps.disclosure.isOpen)
            steps.disclosure.toggle()
    }

    visible: watch.showsDetails
    height: visible ? implicitHeight : 0
    spacing: 14

    DetailsDisclosure {
        id: steps
        objectName: "stepsDisclosure"
        width: root.width
        label: root.watch.stepsLabel
        startsOpen: root.watch.stepsStartOpen

        Column {
            width: parent.width
            spacing: 14

            InstallChecklist {
                objectName: "checklist"
                width: parent.width
                progress: root.watch.progress
            }

            LogConsole {
                objectName: "installLog"
                width: parent.width
                height: 280
                visible: root.watch.hasLog
                lines: root.watch.log
                excerptable: true
                selectable: true
            }
        }
    }

    DetailsDisclosure {
        objectName: "commandsDisclosure"
        width: root.width
        visible: root.watch.terminalCommands.length > 0
        label: root.watch.texts.terminalCommands

        LogConsole {
            objectName: "terminalCommands"
            width: parent.width
            height: 148
            lines: root.watch.terminalCommands
            selectable: true
        }
    }
}
