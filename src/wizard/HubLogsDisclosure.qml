import Corvel.Design
import Corvel.Wizard
import QtQuick

// The "Hub logs" disclosure of a hub's machine, in its short form: closed at first; opened, it
// lists the commands that print the hub's status and logs on the Pi itself, for copying. Takes
// the inputs of the full section (the machine's host, the SSH user to try first, the header's
// alignment), so the pages that show it stay as they are when the section reads the logs itself.
DetailsDisclosure {
    id: root

    property string host
    property string preferredUser

    label: HubSectionTexts.logsLabel
    startsOpen: false

    Column {
        objectName: "logsContent"
        width: root.width
        spacing: 8

        CorvelText {
            width: parent.width
            text: HubSectionTexts.logsIntro
            size: 12
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }
        LogConsole {
            id: commands
            width: parent.width
            // Four lines at full width; as many as the wrapped lines need in a narrow column.
            height: Math.max(76, commands.listView.contentHeight + 24)
            lines: HubSectionTexts.logCommands
            selectable: true
        }
    }
}
