import Corvel.Design
import Corvel.Wizard
import QtQuick

// "Don't see your Pi?": the machine's address typed by hand.
DetailsDisclosure {
    id: box

    required property PiInstallModel page

    label: page.texts.dontSee

    Item {
        width: box.width
        implicitHeight: column.implicitHeight + 32

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: CorvelPalette.card
        }

        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12

            CorvelText {
                width: parent.width
                text: box.page.texts.dontSeeIntro
                size: 12
                color: CorvelPalette.inkSecondary
                wrapMode: Text.Wrap
            }

            FormRow {
                width: parent.width
                label: box.page.texts.addressLabel
                footnote: box.page.texts.addressFootnote
                CorvelTextField {
                    id: address
                    objectName: "addressField"
                    width: parent.width
                    prompt: box.page.texts.addressPrompt
                    text: box.page.manualHost
                    onTextEdited: box.page.manualHost = address.text
                    onAccepted: if (box.page.canPickManualHost) box.page.pickManualHost()
                }
            }

            QuietButtonStyle {
                objectName: "addressContinue"
                text: box.page.texts.continueLabel
                enabled: box.page.canPickManualHost
                onClicked: box.page.pickManualHost()
            }

            CorvelText {
                width: parent.width
                text: box.page.texts.sdCardInstead
                size: 12
                color: CorvelPalette.inkSecondary
                wrapMode: Text.Wrap
            }
        }
    }
}
