import Corvel.Design
import Corvel.Wizard
import QtQuick

// The first page of the wizard: the heading, the resume cards, the two path cards and the hubs
// found on the network, each item fading in after the one before.
Column {
    id: page

    property StageCallbacks callbacks
    property WizardServices services
    readonly property TargetPickerModel model: picker

    spacing: 24

    TargetPickerModel {
        id: picker
        services: page.services
        callbacks: page.callbacks
    }

    StaggeredAppear {
        width: page.width
        index: 0
        baseDelay: 0.04
        WizardHeader {
            width: page.width
            title: picker.title
            subtitle: picker.subtitle
        }
        // Every appearance reads the records afresh.
        Component.onCompleted: picker.loadResumables()
    }

    StaggeredAppear {
        width: page.width
        visible: picker.hasPendingInstall
        index: 1
        baseDelay: 0.04
        ResumeCard {
            objectName: "installResume"
            width: page.width
            texts: picker.installCard
            onOpen: picker.openPendingInstall()
            onDiscard: picker.discardPendingInstall()
        }
    }

    StaggeredAppear {
        width: page.width
        visible: picker.hasPendingCard
        index: 1
        baseDelay: 0.04
        ResumeCard {
            objectName: "cardResume"
            width: page.width
            texts: picker.cardCard
            onOpen: picker.openPendingCard()
            onDiscard: picker.discardPendingCard()
        }
    }

    StaggeredAppear {
        width: page.width
        index: 2
        baseDelay: 0.04
        Row {
            id: paths
            width: page.width
            spacing: 12
            readonly property real cardWidth: (width - spacing) / 2
            readonly property real cardHeight: Math.max(sdPath.implicitHeight, piPath.implicitHeight)

            PathCard {
                id: sdPath
                objectName: "sdCardPath"
                width: paths.cardWidth
                height: paths.cardHeight
                texts: picker.sdCardPath
                onClicked: picker.pickSDCard()
            }
            PathCard {
                id: piPath
                objectName: "runningPiPath"
                width: paths.cardWidth
                height: paths.cardHeight
                texts: picker.runningPiPath
                onClicked: picker.pickPi()
            }
        }
    }

    StaggeredAppear {
        width: page.width
        visible: picker.found.count > 0
        index: 3
        baseDelay: 0.04
        FoundHubsSection {
            objectName: "found"
            width: page.width
            heading: picker.foundHeading
            model: picker.found
            onClaim: row => picker.claim(row)
            onOpen: row => picker.open(row)
        }
    }
}
