import Corvel.Design
import Corvel.Shell
import QtQuick
import QtQuick.Layouts

// Stands where a claimed hub's page goes: the hub's head.
Item {
    id: page

    property string hubName
    property string hubAddress
    property bool isLive: false

    objectName: "hubPage"

    WindowDragArea {
        width: parent.width
        height: 80
    }
    RowLayout {
        x: 28
        y: 20
        width: parent.width - 56
        spacing: 12
        HubAvatar {
            name: page.hubName
            isLive: page.isLive
            size: 40
        }
        Column {
            spacing: 2
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            CorvelText {
                width: parent.width
                text: page.hubName
                weight: Font.DemiBold
                size: 22
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            CorvelText {
                width: parent.width
                text: page.hubAddress
                size: 12.5
                color: CorvelPalette.inkTertiary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
    CorvelText {
        anchors.centerIn: parent
        text: ShellTexts.hubPagePlaceholder
        size: 14
        color: CorvelPalette.inkSecondary
    }
}
