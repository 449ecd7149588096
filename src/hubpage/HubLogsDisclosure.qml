import Corvel.Design
import Corvel.HubPage
import QtQuick

// The "Hub logs" section of a hub's machine: closed at first; opened, it reads the machine's
// service status and logs over SSH (once; "Refresh" reads again) and shows them in a console, or
// the reader's sentence, "Forget the old key and try again" for a changed host key, the commands
// that print the same on the Pi, and "Refresh" (HubLogsContent.qml, made when the section is first
// opened). HubLogsDisclosureModel holds every state.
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

    // The content, made when the section is first opened (by its file, with the model handed in:
    // Qt 6.4's Loader cannot build a bound component).
    Loader {
        id: content
        width: root.width
    }
    onContentWantedChanged: content.setSource(Qt.resolvedUrl("HubLogsContent.qml"), { model: logs })
}
