pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubTabs
import QtQuick

// What "How this device was recognised" shows for one device entry: what the schema leaves
// uncovered or unmapped, the library's buttons and the footnote.
Column {
    id: detailsColumn

    required property DeviceEntry entry

    width: parent ? parent.width : 0
    spacing: 10

    FactRow {
        visible: detailsColumn.entry.uncoveredLine.length > 0
        width: parent.width
        icon: "questionmark.circle"
        tone: FactRowTone.Warning
        text: detailsColumn.entry.uncoveredLine
    }
    FactRow {
        visible: detailsColumn.entry.unmappedLine.length > 0
        width: parent.width
        icon: "slider.horizontal.3"
        tone: FactRowTone.Neutral
        text: detailsColumn.entry.unmappedLine
    }
    FactRow {
        visible: detailsColumn.entry.uncoveredLine.length === 0 && detailsColumn.entry.unmappedLine.length === 0
        width: parent.width
        icon: "checkmark.circle"
        tone: FactRowTone.Positive
        text: detailsColumn.entry.tab.texts.everythingCovered
    }
    Row {
        visible: detailsColumn.entry.canUseLibrary || detailsColumn.entry.isZigbee
        spacing: 10
        enabled: !detailsColumn.entry.tab.schemaBusy

        QuietButtonStyle {
            objectName: "downloadDeviceSchema"
            visible: detailsColumn.entry.canDownload
            size: CorvelButtonSize.Small
            text: detailsColumn.entry.tab.texts.downloadSchema
            onClicked: detailsColumn.entry.tab.downloadSchema(detailsColumn.entry.schemaHash)
            Keys.onReturnPressed: detailsColumn.entry.tab.downloadSchema(detailsColumn.entry.schemaHash)
        }
        QuietButtonStyle {
            objectName: "uploadDeviceSchema"
            visible: detailsColumn.entry.canUseLibrary
            size: CorvelButtonSize.Small
            text: detailsColumn.entry.tab.texts.uploadSchema
            onClicked: detailsColumn.entry.tab.uploadSchema(detailsColumn.entry.schemaHash)
            Keys.onReturnPressed: detailsColumn.entry.tab.uploadSchema(detailsColumn.entry.schemaHash)
        }
        QuietButtonStyle {
            objectName: "workItOutAgain"
            visible: detailsColumn.entry.isZigbee
            size: CorvelButtonSize.Small
            text: detailsColumn.entry.tab.texts.workItOut
            onClicked: detailsColumn.entry.tab.rerunRecognition(detailsColumn.entry.deviceId)
            Keys.onReturnPressed: detailsColumn.entry.tab.rerunRecognition(detailsColumn.entry.deviceId)
        }
    }
    CorvelText {
        visible: detailsColumn.entry.footnote.length > 0
        width: parent.width
        text: detailsColumn.entry.footnote
        size: 11
        color: CorvelPalette.inkTertiary
        wrapMode: Text.Wrap
    }
}
