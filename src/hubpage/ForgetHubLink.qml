import Corvel.Design
import Corvel.HubPage
import QtQuick
import QtQuick.Templates as T

// "Forget This Hub" at the foot of the Overview: a plain text button in the critical colour. It
// forgets at once, without asking (the hub itself keeps everything).
T.AbstractButton {
    id: link

    required property HubPageModel page

    objectName: "forgetHubLink"
    text: page.texts.forgetHub
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 4
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.role: Accessible.Button
    Accessible.name: text
    onClicked: link.page.forgetHub()
    Keys.onReturnPressed: link.page.forgetHub()
    Keys.onEnterPressed: link.page.forgetHub()

    contentItem: CorvelText {
        text: link.text
        weight: Font.Medium
        size: 12
        color: CorvelPalette.critical
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 6
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(CorvelPalette.accent.r, CorvelPalette.accent.g, CorvelPalette.accent.b, 0.7)
        visible: link.visualFocus
    }

    HoverCursor {
        isActive: link.enabled
        whenInactive: Qt.ArrowCursor
    }
}
