import Corvel.Design
import Corvel.HubPage
import Corvel.Wizard
import QtQuick

// The claim page: the header (the journey's, or "Claim your hub"), the form (in the focus panel
// on a journey, else on a card), a failed claim's message, the hub's logs and the button row.
// ClaimHubModel holds every state, rule and text; this file lays out only.
Column {
    id: page

    property StageCallbacks callbacks
    property WizardServices services
    readonly property ClaimHubModel model: claim
    readonly property bool isCurrent: callbacks !== null && callbacks.isCurrent

    spacing: 24

    ClaimHubModel {
        id: claim
        services: page.services
        callbacks: page.callbacks
    }

    Component.onCompleted: claim.appear()

    // Return claims while Claim Hub is enabled (the fields pass it on too); Escape goes back.
    // Both only while this page's stage is current (not while it fades out).
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: page.isCurrent && claim.canClaim && claim.phase !== ClaimHubPhase.Claiming
        onActivated: claim.claim()
    }
    Shortcut {
        sequence: "Escape"
        enabled: page.isCurrent
        onActivated: claim.back()
    }

    JourneyHeader {
        objectName: "journeyHeader"
        width: page.width
        visible: claim.hasJourney
        journey: claim.journey
        current: Journeys.stepCount(claim.journey)
        allDone: false
    }

    // The title and subtitle stand in one place: the hidden one of these two holds no text, so a
    // screen reader (which still finds hidden items in the tree) reads the title once.
    WizardHeader {
        objectName: "header"
        width: page.width
        visible: !claim.hasJourney
        title: claim.hasJourney ? "" : claim.title
        subtitle: claim.hasJourney ? "" : claim.subtitle
    }

    FocusPanel {
        objectName: "claimPanel"
        width: page.width
        visible: claim.hasJourney
        icon: "person.badge.key"
        tone: FocusTone.Action
        title: claim.hasJourney ? claim.title : ""
        message: claim.hasJourney ? claim.subtitle : ""

        Item {
            id: panelSlot
            width: parent.width
            height: claim.hasJourney ? form.implicitHeight : 0
        }
    }

    Item {
        objectName: "formCard"
        width: page.width
        height: form.implicitHeight + 32
        visible: !claim.hasJourney

        CardSurface {
            anchors.fill: parent
            fill: CorvelPalette.card
            cornerRadius: 12
            elevated: false
        }
        Item {
            id: cardSlot
            x: 16
            y: 16
            width: parent.width - 32
            height: form.implicitHeight
        }
    }

    CorvelText {
        objectName: "failureMessage"
        width: page.width
        visible: claim.phase === ClaimHubPhase.Failed
        text: claim.failureMessage
        size: 13
        color: CorvelPalette.critical
        wrapMode: Text.Wrap
    }

    HubLogsDisclosure {
        objectName: "hubLogs"
        width: page.width
        visible: claim.logsHost.length > 0
        host: claim.logsHost
        alignment: Qt.AlignLeft
    }

    Item {
        objectName: "buttonRow"
        width: page.width
        height: Math.max(back.implicitHeight, claimButton.implicitHeight)

        QuietButtonStyle {
            id: back
            objectName: "backButton"
            anchors.verticalCenter: parent.verticalCenter
            text: claim.texts.back
            onClicked: claim.back()
        }
        Spinner {
            objectName: "claimingIndicator"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: claim.phase === ClaimHubPhase.Claiming
        }
        AccentButtonStyle {
            id: claimButton
            objectName: "claimButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: claim.phase !== ClaimHubPhase.Claiming
            enabled: claim.canClaim
            text: claim.texts.claimHub
            onClicked: claim.claim()
        }
    }

    // One form, in the panel on a journey and on the card otherwise.
    ClaimHubForm {
        id: form
        objectName: "claimForm"
        parent: claim.hasJourney ? panelSlot : cardSlot
        width: parent ? parent.width : 0
        model: claim
    }
}
