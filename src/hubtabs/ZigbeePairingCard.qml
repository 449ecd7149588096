pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubPage
import Corvel.HubTabs
import QtQuick

// The pairing card of the Zigbee & MQTT tab: "Pair a new Zigbee device" or the live countdown,
// the window's explanation, "Open Network" / "Close Network", and under a hairline one row per
// recently joining device. The countdown is redrawn every second, only while it is on screen.
Column {
    id: card

    required property HubPageModel page
    readonly property ZigbeePairingCardModel model: pairing

    objectName: "zigbeePairingCard"
    spacing: 12

    ZigbeePairingCardModel {
        id: pairing
        page: card.page
        onAnnounced: sentence => announcer.say(sentence)
    }

    Timer {
        interval: 1000
        repeat: true
        running: pairing.open && card.visible
        onTriggered: pairing.tick()
    }

    Item {
        width: parent.width
        implicitHeight: Math.max(panel.implicitHeight, button.implicitHeight)

        Announcer {
            id: announcer
            objectName: "pairingAnnouncer"
        }

        Column {
            id: panel
            width: parent.width - button.width - 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3

            // The countdown and the title swap as the hub reports the network open or closed:
            // the one that comes fades in, with the standard motion (at once while reduce
            // motion is on).
            add: MotionAppearTransition {}

            CorvelText {
                objectName: "pairingTitle"
                width: parent.width
                visible: !pairing.open
                text: pairing.texts.pairTitle
                weight: Font.Medium
                size: 13
                wrapMode: Text.Wrap
            }

            EqualWidthDigits {
                objectName: "countdown"
                visible: pairing.open
                text: pairing.countdownLine
                spokenText: pairing.spokenCountdown
                weight: Font.Medium
                size: 13
            }

            CorvelText {
                width: parent.width
                text: pairing.explanation
                size: 12
                color: CorvelPalette.inkSecondary
                wrapMode: Text.Wrap
            }
        }

        QuietButtonStyle {
            id: button
            objectName: "networkButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: pairing.buttonText
            Accessible.name: text
            onClicked: pairing.toggleNetwork()
            Keys.onReturnPressed: pairing.toggleNetwork()
        }
    }

    Rectangle {
        width: parent.width
        height: 1
        visible: pairing.joinRows.count > 0
        color: CorvelPalette.hairline
    }

    Column {
        objectName: "joinRows"
        width: parent.width
        visible: pairing.joinRows.count > 0
        spacing: 6
        add: MotionAppearTransition {}
        move: MotionMoveTransition {}

        Repeater {
            model: pairing.joinRows

            FactRow {
                required property string glyph
                required property string sentence
                required property int factTone
                width: card.width
                icon: glyph
                text: sentence
                tone: factTone
            }
        }
    }
}
