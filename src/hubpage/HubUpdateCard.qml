import Corvel.Design
import Corvel.HubPage
import QtQuick

// The Software card of the Overview: the block for the update's phase (idle by availability,
// running, done, failed), then, while idle and once the hub's setting was read, the automatic
// updates. HubUpdateCardModel holds every state and sentence.
Column {
    id: card

    required property HubPageModel page
    readonly property HubUpdateCardModel model: HubUpdateCards.forPage(page)
    readonly property bool idle: model !== null && model.phase === HubUpdateCardModel.Idle
    readonly property bool running: model !== null && model.phase === HubUpdateCardModel.Running
    readonly property bool done: model !== null && model.phase === HubUpdateCardModel.Done
    readonly property bool failed: model !== null && model.phase === HubUpdateCardModel.Failed

    objectName: "hubUpdateCard"
    spacing: 14

    // Phase idle, by availability.
    Column {
        objectName: "updateIdleView"
        width: parent.width
        spacing: 14
        visible: card.idle

        // Up to date, made when first needed (see makeAvailabilityViews).
        Loader {
            id: upToDateSlot
            objectName: "checkAgainRow"
            width: parent.width
            visible: card.model.availability === HubUpdateCardModel.UpToDate
        }

        // Not known whether a newer build exists.
        Column {
            objectName: "unknownAvailability"
            width: parent.width
            spacing: 14
            visible: card.model.availability === HubUpdateCardModel.Unknown

            CorvelText {
                width: parent.width
                text: card.model.installedLine
                size: 13
                color: CorvelPalette.inkSecondary
                wrapMode: Text.Wrap
            }
            CorvelText {
                width: parent.width
                text: card.model.texts.unknownNote
                size: 12
                color: CorvelPalette.inkTertiary
                wrapMode: Text.Wrap
            }
            Row {
                objectName: "updateButtons"
                spacing: 10

                QuietButtonStyle {
                    objectName: "updateHub"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.model.texts.updateHub
                    enabled: card.model.updateButtonsEnabled
                    onClicked: card.model.startHubUpdate()
                    Keys.onReturnPressed: card.model.startHubUpdate()
                    Keys.onEnterPressed: card.model.startHubUpdate()
                }
                QuietButtonStyle {
                    objectName: "checkAgain"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.model.checkButtonText
                    // The page's header has a "Check again" too.
                    Accessible.description: qsTr("Looks for a newer build of the hub")
                    enabled: card.model.updateButtonsEnabled
                    onClicked: card.model.refreshUpdateAvailability()
                    Keys.onReturnPressed: card.model.refreshUpdateAvailability()
                    Keys.onEnterPressed: card.model.refreshUpdateAvailability()
                }
            }
        }

        // A newer build is published, made when first needed.
        Loader {
            id: availableSlot
            objectName: "updateAvailable"
            width: parent.width
            visible: card.model.availability === HubUpdateCardModel.Available
        }
    }

    // The views of an availability the card has not shown yet are made when it first does (by
    // their files, with the model handed in: Qt 6.4's Loader cannot build a bound component) and
    // kept.
    Connections {
        target: card.model
        function onAvailabilityChanged() { card.makeAvailabilityViews() }
    }
    function makeAvailabilityViews() {
        if (card.model === null)
            return;
        if (card.model.availability === HubUpdateCardModel.UpToDate && upToDateSlot.status === Loader.Null)
            upToDateSlot.setSource(Qt.resolvedUrl("HubUpToDateView.qml"), { model: card.model });
        if (card.model.availability === HubUpdateCardModel.Available && availableSlot.status === Loader.Null)
            availableSlot.setSource(Qt.resolvedUrl("HubUpdateAvailableView.qml"), { model: card.model });
    }

    // Phase running, done or failed: made once the card first leaves the idle phase (by its file,
    // with the model handed in: Qt 6.4's Loader cannot build a bound component).
    Loader {
        id: runViews
        objectName: "updateRunViews"
        width: parent.width
        visible: !card.idle && status === Loader.Ready
    }
    onIdleChanged: card.makeRunViews()
    Component.onCompleted: {
        card.makeRunViews();
        card.makeAvailabilityViews();
    }
    function makeRunViews() {
        if (!card.idle && card.model !== null && runViews.status === Loader.Null)
            runViews.setSource(Qt.resolvedUrl("HubUpdateRunViews.qml"), { model: card.model });
    }

    // The hub's own automatic updates, while idle and once read.
    Rectangle {
        objectName: "automaticDivider"
        width: parent.width
        height: 1
        color: CorvelPalette.hairline
        visible: card.model.showsAutomaticSection
    }
    HubAutomaticUpdates {
        width: parent.width
        visible: card.model.showsAutomaticSection
        model: card.model
    }
}
