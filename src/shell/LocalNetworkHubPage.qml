import Corvel.Design
import Corvel.Shell
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A saved hub's page while local-network access is not clear: the hub's head and the panel
// that explains what is missing.
ScrollView {
    id: page

    property string hubName
    property string hubAddress
    property int standing: AccessStanding.Clear
    signal askRequested

    contentWidth: availableWidth
    FollowsFocus.enabled: true

    Column {
        width: page.availableWidth

        Item {
            width: parent.width
            height: head.implicitHeight + 20
            WindowDragArea {
                anchors.fill: parent
            }
            RowLayout {
                id: head
                y: 20
                x: Math.max(28, (parent.width - 820) / 2 + 28)
                width: Math.min(820, parent.width) - 56
                spacing: 12
                HubAvatar {
                    name: page.hubName
                    isLive: false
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
        }

        LocalNetworkPanel {
            x: Math.max(28, (parent.width - 820) / 2 + 28)
            width: Math.min(820, parent.width) - 56
            y: 40
            standing: page.standing
            onAskRequested: page.askRequested()
        }
    }
}
