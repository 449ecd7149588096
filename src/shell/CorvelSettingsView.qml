import Corvel.Design
import Corvel.Shell
import QtQuick
import QtQuick.Layouts

// The settings window's content: the Updates section. A build that updates itself shows its two
// automatic-update switches and the check row; any other build shows its version and why it
// does not update itself. Everything comes from the shared CorvelUpdater through SettingsModel.
Rectangle {
    id: view

    property alias settings: settings
    // The app's updater unless a caller hands in another.
    property CorvelUpdater updater: CorvelUpdater

    implicitWidth: 480
    implicitHeight: content.implicitHeight + 48
    color: CorvelPalette.panel

    SettingsModel {
        id: settings
        updater: view.updater
    }

    ColumnLayout {
        id: content
        x: 24
        y: 24
        width: view.width - 48
        spacing: 16

        CorvelText {
            text: settings.heading
            weight: Font.Medium
            size: 20
            isHeading: true
        }

        CardSurface {
            objectName: "switchesCard"
            visible: settings.isAvailable
            Layout.fillWidth: true
            Layout.preferredHeight: switches.implicitHeight + 32
            gradient: Gradient {
                GradientStop { position: 0; color: CorvelPalette.card }
                GradientStop { position: 1; color: CorvelPalette.card }
            }
            cornerRadius: 12
            bordered: false
            elevated: false

            ColumnLayout {
                id: switches
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12

                SettingsSwitchRow {
                    objectName: "checkSwitch"
                    Layout.fillWidth: true
                    title: settings.checkTitle
                    detail: settings.checkDetail
                    isOn: settings.checksAutomatically
                    onSwitched: on => settings.setChecksAutomatically(on)
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: CorvelPalette.hairline
                }
                SettingsSwitchRow {
                    objectName: "installSwitch"
                    Layout.fillWidth: true
                    enabled: settings.checksAutomatically
                    title: settings.installTitle
                    detail: settings.installDetail
                    isOn: settings.installSwitchOn
                    onSwitched: on => settings.setInstallsAutomatically(on)
                }
            }
        }

        RowLayout {
            objectName: "checkRow"
            visible: settings.isAvailable
            spacing: 14
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4

            ColumnLayout {
                spacing: 3
                Layout.fillWidth: true
                CorvelText {
                    text: settings.versionLine
                    weight: Font.Medium
                    size: 13
                }
                CorvelText {
                    objectName: "lastChecked"
                    text: settings.lastCheckedText
                    size: 12
                    color: CorvelPalette.inkSecondary
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 12
            }
            QuietButtonStyle {
                objectName: "checkNowButton"
                size: CorvelButtonSize.Regular
                text: settings.checkNowTitle
                enabled: settings.canCheckForUpdates
                onClicked: settings.checkNow()
            }
        }

        CardSurface {
            objectName: "unavailableCard"
            visible: !settings.isAvailable
            Layout.fillWidth: true
            Layout.preferredHeight: unavailable.implicitHeight + 32
            gradient: Gradient {
                GradientStop { position: 0; color: CorvelPalette.card }
                GradientStop { position: 1; color: CorvelPalette.card }
            }
            cornerRadius: 12
            bordered: false
            elevated: false

            ColumnLayout {
                id: unavailable
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 6
                CorvelText {
                    text: settings.versionLine
                    weight: Font.Medium
                    size: 13
                }
                CorvelText {
                    objectName: "unavailableText"
                    text: settings.unavailableText
                    size: 12
                    color: CorvelPalette.inkSecondary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
    }
}
