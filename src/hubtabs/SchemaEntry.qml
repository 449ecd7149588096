pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubTabs
import QtQuick
import QtQuick.Layouts

// One schema of the hub's library: its name over its summary with where it came from; for a
// schema the hub refused, up to six of its problems; then "Download", "Replace…", "Ask the agent
// to fix it" (refused schemas only) and "Forget". A hairline below every entry but the last.
Column {
    id: entry

    required property HubDevicesTabModel tab
    required property string schemaHash
    required property string displayName
    required property string summary
    required property string badge
    required property bool rejected
    required property list<string> problems
    required property bool isLast

    spacing: 8
    topPadding: 2
    bottomPadding: 2

    RowLayout {
        width: parent.width
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            CorvelText {
                text: entry.displayName
                weight: Font.Medium
                size: 13
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            CorvelText {
                text: entry.summary
                size: 12
                color: CorvelPalette.inkSecondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        StatusBadge {
            text: entry.badge
            tone: entry.rejected ? StatusBadgeTone.Warning : StatusBadgeTone.Neutral
        }
    }

    Column {
        visible: entry.rejected && entry.problems.length > 0
        width: parent.width
        spacing: 6

        CorvelText {
            width: parent.width
            text: entry.tab.texts.cannotUse
            weight: Font.Medium
            size: 12
            color: CorvelPalette.warning
            wrapMode: Text.Wrap
        }
        Repeater {
            model: entry.problems
            delegate: CorvelText {
                required property string modelData
                width: parent.width
                text: "• " + modelData
                size: 11
                color: CorvelPalette.inkSecondary
                wrapMode: Text.Wrap
            }
        }
    }

    RowLayout {
        width: parent.width
        spacing: 10
        enabled: !entry.tab.schemaBusy

        QuietButtonStyle {
            objectName: "downloadSchema"
            size: CorvelButtonSize.Small
            text: entry.tab.texts.download
            Accessible.name: entry.tab.texts.download + " " + entry.displayName
            onClicked: entry.tab.downloadSchema(entry.schemaHash)
            Keys.onReturnPressed: entry.tab.downloadSchema(entry.schemaHash)
        }
        QuietButtonStyle {
            objectName: "replaceSchema"
            size: CorvelButtonSize.Small
            text: entry.tab.texts.replace
            Accessible.name: entry.tab.texts.replace + " " + entry.displayName
            onClicked: entry.tab.uploadSchema(entry.schemaHash)
            Keys.onReturnPressed: entry.tab.uploadSchema(entry.schemaHash)
        }
        AccentButtonStyle {
            objectName: "repairSchema"
            visible: entry.rejected
            size: CorvelButtonSize.Small
            text: entry.tab.texts.askAgent
            onClicked: entry.tab.repairSchema(entry.schemaHash)
            Keys.onReturnPressed: entry.tab.repairSchema(entry.schemaHash)
        }
        Item {
            Layout.fillWidth: true
        }
        QuietButtonStyle {
            objectName: "forgetSchema"
            size: CorvelButtonSize.Small
            text: entry.tab.texts.forget
            Accessible.name: entry.tab.texts.forget + " " + entry.displayName
            onClicked: entry.tab.forgetSchema(entry.schemaHash)
            Keys.onReturnPressed: entry.tab.forgetSchema(entry.schemaHash)
        }
    }

    Rectangle {
        visible: !entry.isLast
        width: parent.width
        height: 1
        color: CorvelPalette.hairline
    }
}
