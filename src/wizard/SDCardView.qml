pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.Wizard
import QtQuick
import QtQuick.Controls

// The SD card page: the journey header, the card panel (waiting, failed, the list of cards, the
// two card problems or the usable card with its Wi-Fi section and buttons), the changes the card
// will get, and Back. Every rule and text comes from SDCardModel; texts read from a card are
// plain text.
Column {
    id: page

    property StageCallbacks callbacks
    readonly property SDCardModel model: card

    spacing: 24

    SDCardModel {
        id: card
        callbacks: page.callbacks
    }

    Component.onCompleted: card.appear()
    Component.onDestruction: card.disappear()

    // Return is the page's default action while the primary button can act.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: card.panel === SDCardPanel.Usable && card.primaryEnabled && !confirm.visible
        onActivated: card.pressPrimary()
    }

    JourneyHeader {
        width: page.width
        journey: SetupJourney.Card
        current: 1
        allDone: false
    }

    FocusPanel {
        id: panel
        objectName: "cardPanel"
        width: page.width
        icon: card.head.icon
        tone: card.head.tone
        title: card.head.title
        message: card.head.message

        // Waiting: the Imager steps and a live status line.
        Column {
            objectName: "waitingContent"
            width: parent.width
            visible: card.panel === SDCardPanel.Waiting
            spacing: 15

            Column {
                id: steps
                width: parent.width
                spacing: 9
                Repeater {
                    model: card.texts.imagerSteps
                    Row {
                        id: step
                        required property int index
                        required property string modelData
                        width: steps.width
                        spacing: 9
                        CorvelText {
                            width: 16
                            horizontalAlignment: Text.AlignRight
                            text: step.index + 1
                            weight: Font.DemiBold
                            size: 11
                            color: CorvelPalette.accentText
                        }
                        CorvelText {
                            width: step.width - 25 - (link.visible ? link.width + 9 : 0)
                            text: step.modelData
                            size: 13
                            color: CorvelPalette.ink
                            wrapMode: Text.Wrap
                        }
                        AccentTextLink {
                            id: link
                            objectName: "imagerLink"
                            visible: step.index === 0
                            text: card.texts.getImager
                            Accessible.name: card.texts.getImagerAccessible
                            onClicked: card.openImagerDownload()
                        }
                    }
                }
            }

            LiveStatus {
                objectName: "waitingStatus"
                width: parent.width
                visible: card.diskServiceProblem.length === 0
                label: card.texts.waitingStatus
                isBusy: true
            }

            // Without the disk service no card can turn up: why, and what to do.
            CardNoteBox {
                objectName: "diskServiceProblem"
                width: parent.width
                visible: card.diskServiceProblem.length > 0
                icon: "exclamationmark.triangle"
                text: card.diskServiceProblem
            }
        }

        // Failed: the provisioner's sentence, then Try again.
        Column {
            objectName: "failedContent"
            width: parent.width
            visible: card.panel === SDCardPanel.Failed
            spacing: 14

            CardNoteBox {
                objectName: "errorNote"
                width: parent.width
                visible: card.errorText.length > 0
                text: card.errorText
            }
            AccentButtonStyle {
                objectName: "tryAgainButton"
                text: card.texts.tryAgain
                onClicked: card.tryAgain()
            }
        }

        // The cards to choose from; nothing is picked for the user.
        Column {
            id: cardList
            objectName: "cardList"
            width: parent.width
            visible: card.panel === SDCardPanel.CardList
            spacing: 8

            Repeater {
                model: card.volumes
                CardButtonStyle {
                    id: row
                    required property var record
                    objectName: "cardRow_" + row.record.bsdName
                    width: cardList.width
                    ground: CorvelPalette.well
                    radius: 10
                    edge: CorvelPalette.wellEdge
                    Accessible.name: row.record.volumeName
                    onClicked: card.select(row.record.bsdName)
                    contentItem: Item {
                        implicitHeight: 58
                        Row {
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 28
                            spacing: 11
                            Icon {
                                width: 18
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "sdcard"
                                size: 14
                                font.weight: Font.Medium
                                color: CorvelPalette.accentText
                            }
                            Column {
                                width: parent.width - 18 - 11 - 11 - 12
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                CorvelText {
                                    width: parent.width
                                    text: row.record.volumeName
                                    weight: Font.Medium
                                    size: 13
                                    color: CorvelPalette.ink
                                    elide: Text.ElideRight
                                }
                                CorvelText {
                                    width: parent.width
                                    text: card.volumeLine(row.record)
                                    size: 12
                                    color: CorvelPalette.inkSecondary
                                    elide: Text.ElideRight
                                }
                            }
                            Icon {
                                width: 12
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "chevron.right"
                                size: 11
                                font.weight: Font.Medium
                                color: CorvelPalette.inkTertiary
                            }
                        }
                    }
                }
            }
        }

        // The two card problems: how to write the card again.
        Column {
            objectName: "problemContent"
            width: parent.width
            visible: card.panel === SDCardPanel.ThirtyTwoBit || card.panel === SDCardPanel.NeedsUser
            spacing: 14

            CardNoteBox {
                width: parent.width
                text: card.panel === SDCardPanel.ThirtyTwoBit ? card.texts.thirtyTwoBitNote : card.texts.needsUserNote
            }
            Row {
                spacing: 12
                visible: card.panel === SDCardPanel.ThirtyTwoBit || card.showsChooseAnother
                AccentTextLink {
                    id: getImager
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.panel === SDCardPanel.ThirtyTwoBit
                    text: card.texts.getImagerLink
                    onClicked: card.openImagerDownload()
                }
                QuietButtonStyle {
                    id: chooseAnotherCard
                    objectName: "chooseAnotherCard"
                    visible: card.showsChooseAnother
                    text: card.texts.chooseAnotherCard
                    onClicked: card.chooseAnother()
                }
            }
        }

        // The usable card: its line, the desktop note, Wi-Fi and the actions.
        Column {
            objectName: "usableContent"
            width: parent.width
            visible: card.panel === SDCardPanel.Usable
            spacing: 14

            Item {
                width: parent.width
                implicitHeight: Math.max(chosenText.implicitHeight, chooseAnother.implicitHeight)
                Icon {
                    width: 16
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "externaldrive"
                    size: 12
                    font.weight: Font.Medium
                    color: CorvelPalette.inkTertiary
                }
                CorvelText {
                    id: chosenText
                    objectName: "chosenCardLine"
                    x: 25
                    width: parent.width - x - (chooseAnother.visible ? chooseAnother.width + 8 : 0)
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.chosenCardLine
                    size: 12
                    color: CorvelPalette.inkSecondary
                    wrapMode: Text.Wrap
                }
                PlainAccentButton {
                    id: chooseAnother
                    objectName: "chooseAnother"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.showsChooseAnother
                    text: card.texts.chooseAnother
                    onClicked: card.chooseAnother()
                }
            }

            Item {
                objectName: "desktopNote"
                width: parent.width
                visible: card.showsDesktopNote
                implicitHeight: desktopText.implicitHeight
                Icon {
                    width: 16
                    symbol: "desktopcomputer"
                    size: 12
                    font.weight: Font.Medium
                    color: CorvelPalette.warning
                }
                // The one styled text of the page: fixed by the app, no card text in it.
                Text {
                    id: desktopText
                    x: 25
                    width: parent.width - x
                    text: card.texts.desktopNote
                    textFormat: Text.StyledText
                    font: Typeface.font(Font.Normal, 12)
                    color: CorvelPalette.inkSecondary
                    wrapMode: Text.Wrap
                }
            }

            // A user name from the card that the Pi can't use: said before anything is written.
            Item {
                objectName: "userNameNote"
                width: parent.width
                visible: card.userNameProblem.length > 0
                implicitHeight: userNameText.implicitHeight
                Icon {
                    width: 16
                    symbol: "person.crop.circle.badge.exclamationmark"
                    size: 12
                    font.weight: Font.Medium
                    color: CorvelPalette.warning
                }
                CorvelText {
                    id: userNameText
                    x: 25
                    width: parent.width - x
                    text: card.userNameProblem
                    size: 12
                    color: CorvelPalette.inkSecondary
                    wrapMode: Text.Wrap
                }
            }

            Column {
                objectName: "wifiSection"
                width: parent.width
                spacing: 11

                Item {
                    width: parent.width
                    implicitHeight: Math.max(wifiText.implicitHeight, wifiButton.implicitHeight)
                    Icon {
                        width: 16
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "wifi"
                        size: 12
                        font.weight: Font.Medium
                        color: card.wifiWarns ? CorvelPalette.warning : CorvelPalette.inkTertiary
                    }
                    CorvelText {
                        id: wifiText
                        objectName: "wifiSummary"
                        x: 25
                        width: parent.width - x - wifiButton.width - 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.wifiSummary
                        size: 12
                        color: card.wifiWarns ? CorvelPalette.ink : CorvelPalette.inkSecondary
                        wrapMode: Text.Wrap
                    }
                    PlainAccentButton {
                        id: wifiButton
                        objectName: "wifiButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.wifiButtonLabel
                        onClicked: card.toggleWiFi()
                    }
                }

                FormRow {
                    width: parent.width
                    visible: card.configureWiFi
                    label: card.texts.networkLabel
                    CorvelTextField {
                        id: ssidField
                        objectName: "ssidField"
                        width: parent.width
                        prompt: card.texts.networkPrompt
                        text: card.wifiSSID
                        onTextEdited: card.wifiSSID = ssidField.text
                    }
                }

                FormRow {
                    width: parent.width
                    visible: card.configureWiFi
                    label: card.texts.passwordLabel
                    footnote: card.texts.passwordFootnote
                    CorvelTextField {
                        id: passwordField
                        objectName: "passwordField"
                        width: parent.width
                        kind: CorvelTextFieldKind.Secure
                        prompt: card.texts.passwordPrompt
                        onTextEdited: card.setWifiPassword(passwordField.text)
                    }
                }
            }

            Flow {
                objectName: "actionRow"
                width: parent.width
                spacing: 12

                AccentButtonStyle {
                    id: primary
                    objectName: "primaryButton"
                    text: card.primaryTitle
                    enabled: card.primaryEnabled
                    onClicked: card.pressPrimary()
                }
                QuietButtonStyle {
                    objectName: "prepareAgainButton"
                    visible: card.showsPrepareAgain
                    text: card.texts.prepareAgain
                    enabled: card.prepareAgainEnabled
                    onClicked: card.pressPrepareAgain()
                }
                CorvelText {
                    objectName: "actionHint"
                    height: primary.height
                    width: Math.min(implicitWidth, parent.width)
                    visible: card.actionHint.length > 0
                    verticalAlignment: Text.AlignVCenter
                    text: card.actionHint
                    size: 12
                    color: CorvelPalette.inkTertiary
                    wrapMode: Text.Wrap
                }
            }

            LiveStatus {
                width: parent.width
                visible: card.isPreparing
                label: card.texts.preparing
                isBusy: true
            }
        }
    }

    DetailsDisclosure {
        objectName: "changesDisclosure"
        width: page.width
        visible: card.showsChanges
        label: card.texts.changesLabel

        Item {
            width: page.width
            implicitHeight: changesColumn.implicitHeight + 32

            CardSurface {
                anchors.fill: parent
                fill: CorvelPalette.card
                cornerRadius: 12
                bordered: false
                elevated: false
            }

            Column {
                id: changesColumn
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 9

                Repeater {
                    model: card.changes
                    FactRow {
                        required icon
                        required text
                        required tone
                        width: changesColumn.width
                    }
                }

                Item {
                    width: changesColumn.width
                    implicitHeight: zigbee.implicitHeight + 2
                    InfoDisclosure {
                        id: zigbee
                        y: 2
                        width: parent.width
                        question: card.texts.zigbeeQuestion
                        paragraphs: card.texts.zigbeeParagraphs
                    }
                }
            }
        }
    }

    QuietButtonStyle {
        objectName: "backButton"
        text: card.texts.back
        onClicked: card.back()
    }

    Dialog {
        id: confirm
        objectName: "confirmDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(460, parent ? parent.width - 40 : 460)
        modal: true
        visible: card.showsConfirmation
        onClosed: card.dismissConfirmation()
        padding: 20

        background: Rectangle {
            radius: 12
            color: CorvelPalette.popover
            border.color: CorvelPalette.hairline
        }
        header: CorvelText {
            objectName: "confirmTitle"
            leftPadding: 20
            rightPadding: 20
            topPadding: 20
            text: card.confirmationTitle
            weight: Font.DemiBold
            size: 15
            wrapMode: Text.Wrap
        }
        contentItem: CorvelText {
            objectName: "confirmMessage"
            text: card.confirmationMessage
            size: 13
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            spacing: 8
            rightPadding: 20
            bottomPadding: 20
            AccentButtonStyle {
                objectName: "confirmPrepare"
                text: card.texts.prepareCard
                onClicked: card.confirmPrepare()
            }
            QuietButtonStyle {
                objectName: "confirmCancel"
                text: card.texts.cancel
                onClicked: card.dismissConfirmation()
            }
        }
    }
}
