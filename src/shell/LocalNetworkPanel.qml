pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.Shell
import QtQuick
import QtQuick.Layouts

// Explains why Corvel needs the local network, waits for the system's answer, or leads the way
// back after a refusal. Shows nothing while access is clear.
Item {
    id: panel

    property int standing: AccessStanding.Clear
    signal askRequested

    implicitHeight: standing === AccessStanding.Clear ? 0 : focus.implicitHeight
    visible: standing !== AccessStanding.Clear

    FocusPanel {
        id: focus
        width: parent.width
        icon: panel.standing === AccessStanding.Refused ? "wifi.exclamationmark" : "network"
        tone: panel.standing === AccessStanding.Refused ? FocusTone.Problem
            : panel.standing === AccessStanding.Asking ? FocusTone.Waiting : FocusTone.Action
        title: panel.standing === AccessStanding.Refused ? ShellTexts.networkRefusedTitle : ShellTexts.networkTitle
        message: panel.standing === AccessStanding.Refused ? ShellTexts.networkRefusedMessage : ShellTexts.networkMessage

        Column {
            width: parent.width
            spacing: 12
            visible: panel.standing !== AccessStanding.Refused
            CorvelText {
                width: parent.width
                text: ShellTexts.networkNote
                size: 12
                color: CorvelPalette.inkTertiary
                wrapMode: Text.Wrap
            }
            LiveStatus {
                width: parent.width
                visible: panel.standing === AccessStanding.Asking
                label: ShellTexts.networkWaiting
                isBusy: true
            }
            AccentButtonStyle {
                visible: panel.standing === AccessStanding.Unexplained
                text: ShellTexts.networkContinue
                focus: visible
                Keys.onReturnPressed: panel.askRequested()
                onClicked: panel.askRequested()
            }
        }

        Column {
            id: refusedSteps
            width: parent.width
            spacing: 9
            visible: panel.standing === AccessStanding.Refused
            Repeater {
                model: ShellTexts.networkRefusedSteps
                delegate: RowLayout {
                    required property int index
                    required property string modelData
                    width: refusedSteps.width
                    spacing: 9
                    CorvelText {
                        text: String(parent.index + 1)
                        weight: Font.DemiBold
                        size: 11
                        color: CorvelPalette.accentText
                        horizontalAlignment: Text.AlignRight
                        Layout.preferredWidth: 16
                        Layout.alignment: Qt.AlignTop
                    }
                    CorvelText {
                        text: parent.modelData
                        size: 13
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }
            CorvelText {
                width: parent.width
                topPadding: 5
                text: ShellTexts.networkRefusedNote
                size: 12
                color: CorvelPalette.inkTertiary
                wrapMode: Text.Wrap
            }
        }
    }
}
