import Corvel.Design
import Corvel.Wizard
import QtQuick
import QtQuick.Controls

// The SSH install page's bottom bar: the back button ("Back", "Come back later" or "Not now"),
// "Stop watching this install" while an install is watched and its hub is not up, and the
// confirmation that guards giving the install up.
Row {
    id: root

    required property PiInstallWatchModel watch
    readonly property bool showsDiscard: confirm.visible

    spacing: 16

    QuietButtonStyle {
        objectName: "backButton"
        anchors.verticalCenter: parent.verticalCenter
        text: root.watch.backLabel
        enabled: root.watch.backEnabled
        onClicked: root.watch.goBack()
    }

    AbstractButton {
        id: stopLink
        objectName: "stopLink"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.watch.showsStopLink
        implicitWidth: implicitContentWidth
        implicitHeight: implicitContentHeight
        Accessible.name: root.watch.texts.stopLink
        onClicked: root.watch.askToStop()
        contentItem: CorvelText {
            text: root.watch.texts.stopLink
            weight: Font.Medium
            size: 12
            color: CorvelPalette.accentText
        }
        HoverCursor {
            whenInactive: Qt.ArrowCursor
        }
    }

    Dialog {
        id: confirm
        objectName: "stopDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(440, parent ? parent.width - 40 : 440)
        modal: true
        visible: root.watch.showsDiscard
        onClosed: root.watch.keepWatching()
        padding: 20

        background: Rectangle {
            radius: 12
            color: CorvelPalette.popover
            border.color: CorvelPalette.hairline
        }
        header: CorvelText {
            objectName: "stopTitle"
            leftPadding: 20
            rightPadding: 20
            topPadding: 20
            text: root.watch.texts.stopTitle
            weight: Font.DemiBold
            size: 15
            wrapMode: Text.Wrap
        }
        contentItem: CorvelText {
            objectName: "stopMessage"
            text: root.watch.texts.stopMessage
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
                objectName: "stopConfirm"
                text: root.watch.texts.stopConfirm
                onClicked: root.watch.confirmStop()
            }
            QuietButtonStyle {
                objectName: "keepWatching"
                text: root.watch.texts.keepWatching
                onClicked: root.watch.keepWatching()
            }
        }
    }
}
