import Corvel.Design
import Corvel.HubPage
import Corvel.Install
import QtQuick

// The content of the "Hub logs" section (HubLogsDisclosure.qml makes it when the section is first
// opened): the loading line, the console of lines, or the reader's sentence with "Forget the old
// key and try again", the commands that print the same on the Pi, and "Refresh".
Column {
    id: content

    required property HubLogsDisclosureModel model

    objectName: "logsContent"
    spacing: 10

    LiveStatus {
        objectName: "logsLoading"
        width: parent.width
        visible: content.model.isLoading
        isBusy: true
        label: content.model.loadingText
    }

    LogConsole {
        objectName: "logsConsole"
        width: parent.width
        height: 320
        visible: !content.model.isLoading && content.model.showsLines
        lines: content.model.lines
        excerptable: true
        selectable: true
        refreshable: true
        onRefresh: content.model.load()
    }

    Column {
        objectName: "logsFailure"
        width: parent.width
        spacing: 10
        visible: !content.model.isLoading && content.model.hasOutcome && !content.model.showsLines

        BannerText {
            objectName: "logsProblem"
            width: parent.width
            text: content.model.problemText
            font: Typeface.font(Font.Normal, 12)
            color: CorvelPalette.inkSecondary
        }
        QuietButtonStyle {
            objectName: "forgetAndRetry"
            visible: content.model.offersForgetKey
            enabled: !content.model.isLoading
            text: content.model.texts.forgetAndRetry
            onClicked: content.model.forgetKeyAndRetry()
            Keys.onReturnPressed: content.model.forgetKeyAndRetry()
            Keys.onEnterPressed: content.model.forgetKeyAndRetry()
        }
        LogConsole {
            id: commands
            objectName: "logsCommands"
            width: parent.width
            // Four lines at full width; as many as the wrapped lines need in a narrow column.
            height: Math.max(76, commands.listView.contentHeight + 24)
            lines: content.model.texts.commands
            selectable: true
        }
        QuietButtonStyle {
            objectName: "logsRefresh"
            text: content.model.texts.refresh
            onClicked: content.model.load()
            Keys.onReturnPressed: content.model.load()
            Keys.onEnterPressed: content.model.load()
        }
    }
}
