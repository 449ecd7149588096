import Corvel.Design
import Corvel.Install
import QtQuick

// The five install views as a screen would place them, fed by the test.
Window {
    id: window

    required property InstallProgress running
    required property string errorText
    required property string warningText

    width: 560
    height: column.height + 48
    visible: true
    color: CorvelPalette.panel
    title: "Install views"

    Column {
        id: column
        x: 24
        y: 24
        width: window.width - 48
        spacing: 16

        InstallSummaryBar {
            objectName: "summary"
            width: parent.width
            progress: window.running
        }
        InstallChecklist {
            objectName: "checklist"
            width: parent.width
            progress: window.running
        }
        InstallWarnings {
            objectName: "warnings"
            width: parent.width
            progress: window.running
        }
        WarningBanner {
            objectName: "warningBanner"
            width: parent.width
            text: window.warningText
        }
        ErrorBanner {
            objectName: "errorBanner"
            width: parent.width
            text: window.errorText
        }
    }
}
