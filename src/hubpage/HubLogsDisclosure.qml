import Corvel.Design
import Corvel.HubPage
import Corvel.Install
import QtQuick

// The "Hub logs" section of a hub's machine: closed at first; opened, it reads the machine's
// service status and logs over SSH (once; "Refresh" reads again) and shows them in a console, or
// the reader's sentence, "Forget the old key and try again" for a changed host key, the commands
// that print the same on the Pi, and "Refresh". HubLogsDisclosureModel holds every state.
DetailsDisclosure {
    id: root

    // The machine to read from, the SSH user to try first and the hub's id, when known.
    property string host
    property string preferredUser
    property string expectedHubID
    readonly property HubLogsDisclosureModel model: logs

    objectName: "hubLogs"
    label: logs.texts.label
    startsOpen: false

    HubLogsDisclosureModel {
        id: logs
        host: root.host
        preferredUser: root.preferredUser
        expectedHubID: root.expectedHubID
    }

    Connections {
        target: root.disclosure
        function onStateChanged() {
            if (!root.disclosure.isOpen)
                logs.contentHidden()
            else if (root.disclosure.isMounted)
                logs.contentShown()
        }
    }

    Column {
        objectName: "logsContent"
        width: root.width
        spacing: 10

        LiveStatus {
            objectName: "logsLoading"
            width: parent.width
            visible: logs.isLoading
            isBusy: true
            label: logs.loadingText
        }

        LogConsole {
            objectName: "logsConsole"
            width: parent.width
            height: 320
            visible: !logs.isLoading && logs.showsLines
            lines: logs.lines
            excerptable: true
            selectable: true
            refreshable: true
            onRefresh: logs.load()
        }

        Column {
            objectName: "logsFailure"
            width: parent.width
            spacing: 10
            visible: !logs.isLoading && logs.hasOutcome && !logs.showsLines

            BannerText {
                objectName: "logsProblem"
                width: parent.width
                text: logs.problemText
                font: Typeface.font(Font.Normal, 12)
                color: CorvelPalette.inkSecondary
            }
            QuietButtonStyle {
                objectName: "forgetAndRetry"
                visible: logs.offersForgetKey
                enabled: !logs.isLoading
                text: logs.texts.forgetAndRetry
                onClicked: logs.forgetKeyAndRetry()
                Keys.onReturnPressed: logs.forgetKeyAndRetry()
                Keys.onEnterPressed: logs.forgetKeyAndRetry()
            }
            LogConsole {
                id: commands
                objectName: "logsCommands"
                width: parent.width
                // Four lines at full width; as many as the wrapped lines need in a narrow column.
                height: Math.max(76, commands.listView.contentHeight + 24)
                lines: logs.texts.commands
                selectable: true
            }
            QuietButtonStyle {
                objectName: "logsRefresh"
                text: logs.texts.refresh
                onClicked: logs.load()
                Keys.onReturnPressed: logs.load()
                Keys.onEnterPressed: logs.load()
            }
        }
    }
}
