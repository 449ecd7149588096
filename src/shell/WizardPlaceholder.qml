import Corvel.Design
import Corvel.Shell
import QtQuick

// Stands where the set-up wizard goes.
Item {
    objectName: "wizardPage"

    Column {
        anchors.centerIn: parent
        spacing: 10
        CorvelText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: ShellTexts.setUpHub
            weight: Font.DemiBold
            size: 26
        }
        CorvelText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: ShellTexts.wizardPlaceholder
            size: 14
            color: CorvelPalette.inkSecondary
        }
    }
}
