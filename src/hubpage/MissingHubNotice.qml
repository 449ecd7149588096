import Corvel.Design
import Corvel.HubPage
import QtQuick

// Shown instead of every tab while another hub answers at the saved address: what happened, who
// answers there now, and "Forget This Hub" (which has the focus, so Return forgets).
Rectangle {
    id: notice

    required property HubPageModel page

    objectName: "missingHubNotice"
    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: CorvelPalette.warningTint

    Component.onCompleted: forget.forceActiveFocus(Qt.TabFocusReason)

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 14

        CorvelText {
            objectName: "noticeTitle"
            width: parent.width
            text: notice.page.texts.missingTitle
            weight: Font.DemiBold
            size: 18
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        CorvelText {
            objectName: "noticeExplanation"
            width: parent.width
            text: notice.page.missingHubExplanation
            size: 13
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }

        FactRow {
            objectName: "replacementFact"
            width: parent.width
            icon: "server.rack"
            tone: FactRowTone.Warning
            text: notice.page.replacementFact
        }

        Row {
            width: parent.width
            spacing: 12

            AccentButtonStyle {
                id: forget
                objectName: "forgetHub"
                anchors.verticalCenter: parent.verticalCenter
                text: notice.page.texts.forgetHub
                onClicked: notice.page.forgetHub()
                Keys.onReturnPressed: notice.page.forgetHub()
                Keys.onEnterPressed: notice.page.forgetHub()
            }

            CorvelText {
                objectName: "forgetCaption"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - forget.width - 12
                text: notice.page.texts.forgetCaption
                size: 12
                color: CorvelPalette.inkTertiary
                wrapMode: Text.Wrap
            }
        }
    }
}
