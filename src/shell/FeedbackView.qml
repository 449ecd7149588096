import Corvel.Design
import Corvel.Shell
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T

// The feedback form: kind, message, reply card, privacy note, status note and the send row.
// Everything it shows and does comes from its FeedbackFormModel.
Rectangle {
    id: view

    property alias form: form

    signal closeRequested()

    implicitWidth: 520
    implicitHeight: content.implicitHeight + 48
    color: CorvelPalette.panel

    FeedbackFormModel {
        id: form
        model: FeedbackModel
        emailFocused: emailFocus.value
        onCloseRequested: view.closeRequested()
    }

    FocusFlag {
        id: messageFocus
    }
    FocusFlag {
        id: emailFocus
    }

    // A click on an empty part of the form drops the keyboard focus.
    MouseArea {
        anchors.fill: parent
        onPressed: mouse => {
            LayoutHelpers.clearKeyboardFocus(view);
            mouse.accepted = false;
        }
    }

    ColumnLayout {
        id: content
        x: 24
        y: 24
        width: view.width - 48
        spacing: 16

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            CorvelText {
                text: form.heading
                weight: Font.Medium
                size: 20
                isHeading: true
            }
            CorvelText {
                text: form.subheading
                size: 13
                color: CorvelPalette.inkSecondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        SegmentedPills {
            objectName: "kindPills"
            style: SegmentedPillsStyle.Track
            options: [{ value: 0, label: form.ideaLabel }, { value: 1, label: form.problemLabel }]
            selection: form.kind
            Accessible.name: form.kindLabel
            onActivated: value => form.kind = value
        }

        CorvelTextEditor {
            id: message
            objectName: "messageEditor"
            Layout.fillWidth: true
            Layout.preferredHeight: 170
            prompt: form.messagePrompt
            text: form.message
            size: CorvelFieldSize.regular
            focusFlag: messageFocus
            onTextChanged: form.message = text
        }

        CardSurface {
            objectName: "replyCard"
            Layout.fillWidth: true
            Layout.preferredHeight: replyCard.implicitHeight + 32
            fill: CorvelPalette.card
            cornerRadius: 12
            bordered: false
            elevated: false

            ColumnLayout {
                id: replyCard
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12

                SettingsSwitchRow {
                    objectName: "replySwitch"
                    Layout.fillWidth: true
                    title: form.replyTitle
                    detail: form.replyDetail
                    isOn: form.requestsReply
                    onSwitched: on => form.requestsReply = on
                }
                CorvelTextField {
                    objectName: "emailField"
                    Layout.fillWidth: true
                    prompt: form.emailPrompt
                    kind: CorvelTextFieldKind.Plain
                    size: CorvelFieldSize.regular
                    focusFlag: emailFocus
                    enabled: form.requestsReply
                    text: form.replyEmail
                    onTextChanged: form.replyEmail = text
                }
            }
        }

        CorvelText {
            text: form.privacyNote
            size: 11
            color: CorvelPalette.inkTertiary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        Item {
            objectName: "statusArea"
            Layout.fillWidth: true
            Layout.preferredHeight: 34

            RowLayout {
                id: note
                width: parent.width
                spacing: 7
                opacity: form.hasStatusNote ? 1 : 0
                Behavior on opacity {
                    enabled: !Motion.reduceMotion
                    MotionNumberAnimation { token: Motion.standard }
                }
                Icon {
                    symbol: form.statusSymbol.length > 0 ? form.statusSymbol : "checkmark.circle.fill"
                    size: 12
                    font.weight: Font.DemiBold
                    color: form.statusIsWarning ? CorvelPalette.warning : CorvelPalette.accentText
                    Accessible.ignored: true
                    Layout.alignment: Qt.AlignTop
                }
                CorvelText {
                    objectName: "statusNote"
                    text: form.statusNote
                    size: 12
                    color: form.statusIsWarning ? CorvelPalette.warning : CorvelPalette.inkSecondary
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                }
            }
        }

        RowLayout {
            spacing: 12
            Layout.fillWidth: true

            T.AbstractButton {
                id: emailLink
                objectName: "emailLink"
                implicitWidth: implicitContentWidth
                implicitHeight: implicitContentHeight
                padding: 0
                focusPolicy: Qt.StrongFocus
                // A link (the template calls itself a button); its name says what its texts show.
                readonly property int accessibleRoleOverride: Accessible.Link
                Accessible.role: Accessible.Link
                Accessible.name: form.emailUsAccessibleName
                onClicked: form.emailUs()
                contentItem: Row {
                    spacing: 4
                    CorvelText {
                        text: form.emailUsLead
                        weight: Font.Medium
                        size: 12
                        color: CorvelPalette.inkSecondary
                        Accessible.ignored: true
                    }
                    CorvelText {
                        text: form.supportAddress
                        weight: Font.Medium
                        size: 12
                        color: CorvelPalette.accentText
                        Accessible.ignored: true
                    }
                }
                FocusRing {
                    cornerRadius: 3
                    shown: emailLink.visualFocus
                }
                HoverCursor {
                    whenInactive: Qt.ArrowCursor
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 12
            }

            AccentButtonStyle {
                id: sendButton
                objectName: "sendButton"
                size: CorvelButtonSize.Regular
                text: form.sendTitle
                enabled: form.canSend
                ToolTip.visible: hovered
                ToolTip.text: form.sendTooltip
                ToolTip.delay: 600
                onClicked: form.send()
            }
        }
    }

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: form.canSend
        onActivated: form.send()
    }

    Component.onCompleted: {
        form.appear();
        messageFocus.value = true;
    }
}
