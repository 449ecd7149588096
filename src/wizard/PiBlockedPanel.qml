import Corvel.Design
import Corvel.Wizard
import QtQuick

// The machine was refused: why, "Check again", "Choose another Pi", and the imager download
// only when the machine itself cannot run the hub.
FocusPanel {
    id: panel

    required property PiInstallModel page

    icon: page.blockedPanel.icon
    tone: page.blockedPanel.tone
    title: page.blockedPanel.title
    message: page.blockedPanel.message

    CardNoteBox {
        objectName: "blockedProblem"
        width: parent.width
        visible: panel.page.preflightProblem.length > 0
        text: panel.page.preflightProblem
    }

    Item {
        width: parent.width
        implicitHeight: buttons.implicitHeight

        Row {
            id: buttons
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12

            AccentButtonStyle {
                objectName: "checkAgain"
                text: panel.page.texts.checkAgain
                onClicked: panel.page.startCheck()
            }
            QuietButtonStyle {
                objectName: "chooseAnother"
                text: panel.page.texts.chooseAnother
                onClicked: panel.page.chooseAnotherPi()
            }
            AccentTextLink {
                objectName: "imagerLink"
                anchors.verticalCenter: parent.verticalCenter
                visible: panel.page.offersImager
                text: panel.page.texts.getImager
                onClicked: panel.page.openImagerDownload()
            }
        }
    }
}
