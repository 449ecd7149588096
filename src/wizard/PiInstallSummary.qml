pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.Wizard
import QtQuick

// "What Corvel will do", below the confirm panel.
DetailsDisclosure {
    id: box

    required property PiInstallModel page

    label: page.texts.whatCorvelWillDo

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
            spacing: 9

            Repeater {
                model: box.page.whatCorvelWillDo
                FactRow {
                    required property piInstallFact modelData
                    width: column.width
                    icon: modelData.icon
                    text: modelData.text
                    tone: modelData.tone
                }
            }

            Item {
                width: column.width
                visible: !box.page.hasCoordinator
                implicitHeight: zigbee.implicitHeight + 2
                InfoDisclosure {
                    id: zigbee
                    y: 2
                    width: parent.width
                    question: box.page.texts.whatsZigbee
                    paragraphs: box.page.texts.zigbeeParagraphs
                }
            }
        }
    }
}
