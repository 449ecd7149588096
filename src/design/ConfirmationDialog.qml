import Corvel.Design
import QtQuick
import QtQuick.Controls

// A modal question before a change that cannot be taken back: a title, a message, the action and
// "Cancel". It shows while `shown` holds (bind it to the pending change of a model). The action
// emits `confirmed`; Cancel, Escape and a click outside emit `dismissed`; the model clears its
// pending change in both cases, so the dialog closes.
//
// A destructive action is drawn in the critical colour and never takes the first focus: Return
// then presses Cancel. Otherwise the action has the first focus. Without `confirmLabel` the dialog
// only informs: its one button is the cancel button (named by `cancelLabel`, such as "OK"). Return presses the focused button.
Dialog {
    id: dialog

    property bool shown: false
    property string message
    property string confirmLabel
    property string cancelLabel: qsTr("Cancel")
    property bool destructive: false

    signal confirmed()
    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(440, parent ? parent.width - 40 : 440)
    modal: true
    visible: dialog.shown
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 20

    onClosed: dialog.dismissed()
    // On the next turn, once every binding of the question has its value (`shown` may change
    // before `destructive`).
    onOpened: focusLater.restart()

    Timer {
        id: focusLater
        interval: 0
        onTriggered: (dialog.destructive || !confirmButton.visible ? cancelButton : confirmButton).forceActiveFocus(Qt.TabFocusReason)
    }

    background: Rectangle {
        radius: 12
        color: CorvelPalette.popover
        border.color: CorvelPalette.hairline
    }
    header: CorvelText {
        objectName: "confirmationTitle"
        leftPadding: 20
        rightPadding: 20
        topPadding: 20
        text: dialog.title
        isHeading: true
        weight: Font.DemiBold
        size: 15
        wrapMode: Text.Wrap
    }
    contentItem: CorvelText {
        objectName: "confirmationMessage"
        text: dialog.message
        size: 13
        color: CorvelPalette.inkSecondary
        wrapMode: Text.Wrap
    }
    footer: Row {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        rightPadding: 20
        bottomPadding: 20

        Pill {
            id: confirmButton
            objectName: "confirmationAction"
            // A question with no action (only a way out) shows "Cancel" alone.
            visible: dialog.confirmLabel.length > 0
            accent: !dialog.destructive
            text: dialog.confirmLabel
            onClicked: dialog.confirmed()
            // Space too: inside the popup the button's own key release does not reach it.
            Keys.onSpacePressed: dialog.confirmed()
            Keys.onReturnPressed: dialog.confirmed()
            Keys.onEnterPressed: dialog.confirmed()
            contentItem: CorvelText {
                text: confirmButton.text
                weight: Font.DemiBold
                size: Tones.pillLabelSize(confirmButton.size)
                color: dialog.destructive ? CorvelPalette.critical : CorvelPalette.onAccent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                maximumLineCount: 1
            }
        }
        QuietButtonStyle {
            id: cancelButton
            objectName: "confirmationCancel"
            text: dialog.cancelLabel
            onClicked: dialog.close()
            Keys.onSpacePressed: dialog.close()
            Keys.onReturnPressed: dialog.close()
            Keys.onEnterPressed: dialog.close()
        }
    }
}
