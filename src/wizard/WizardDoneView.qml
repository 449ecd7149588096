import Corvel.Design
import Corvel.HubTabs
import Corvel.HubPage
import Corvel.Wizard
import QtQuick

// The done page: the journey's rail with every step done (on a journey), then a centred column
// brought in with a stagger: the check mark, "<hub> is ready", what to do next, Open and Set Up
// Another Hub, a sentence when the hub could not be written to the list of hubs, the hub's logs
// and, once the hub has said it can manage Wi-Fi networks, the Wi-Fi networks of other places.
// WizardDoneModel holds every state and text; hub names are plain text.
Column {
    id: page

    property StageCallbacks callbacks
    property WizardServices services
    readonly property WizardDoneModel model: done

    WizardDoneModel {
        id: done
        services: page.services
        callbacks: page.callbacks
    }

    Component.onCompleted: done.appear()

    // Return opens the new hub (while this page's stage is current).
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: page.callbacks !== null && page.callbacks.isCurrent
        onActivated: done.openHub()
    }

    JourneyRail {
        objectName: "journeyRail"
        width: page.width
        visible: done.hasJourney
        journey: done.journey
        current: Journeys.stepCount(done.journey)
        allDone: true
    }

    StaggeredAppear {
        width: page.width
        height: column.height + 2 * done.verticalSpace
        index: 0
        baseDelay: 0.04

        Column {
            id: column
            objectName: "doneColumn"
            y: done.verticalSpace
            width: page.width
            spacing: 18

            SuccessMark {
                objectName: "successMark"
                anchors.horizontalCenter: parent.horizontalCenter
            }

            CorvelText {
                objectName: "doneTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: done.title
                isHeading: true
                weight: Font.DemiBold
                size: 24
                color: CorvelPalette.ink
                wrapMode: Text.Wrap
            }

            CorvelText {
                objectName: "doneMessage"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(420, parent.width)
                horizontalAlignment: Text.AlignHCenter
                text: done.message
                size: 13
                color: CorvelPalette.inkSecondary
                wrapMode: Text.Wrap
            }

            Row {
                objectName: "buttons"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10

                AccentButtonStyle {
                    objectName: "openButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: done.openLabel
                    onClicked: done.openHub()
                }
                QuietButtonStyle {
                    objectName: "restartButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: done.restartLabel
                    onClicked: done.restart()
                }
            }

            CardNoteBox {
                objectName: "notice"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(420, parent.width)
                visible: done.notice.length > 0
                text: done.notice
            }

            HubLogsDisclosure {
                objectName: "hubLogs"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(420, parent.width)
                visible: done.showsLogs
                host: done.logsHost
                alignment: Qt.AlignHCenter
            }

            DetailsDisclosure {
                objectName: "wifiSection"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(420, parent.width)
                visible: done.showsWiFi
                label: done.wifiLabel
                startsOpen: false
                alignment: Qt.AlignHCenter

                Column {
                    width: parent.width
                    spacing: 12
                    CorvelText {
                        width: parent.width
                        text: done.wifiIntro
                        size: 12
                        color: CorvelPalette.inkSecondary
                        wrapMode: Text.Wrap
                    }
                    HubWiFiNetworksCard {
                        objectName: "wifiCard"
                        width: parent.width
                        hubStore: done.hubStore
                        hub: done.knownHub
                        capability: ({ available: true, reason: done.wifiReason })
                        canManage: true
                        compact: true
                    }
                }
            }
        }
    }
}
