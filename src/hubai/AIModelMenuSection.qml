pragma ComponentBehavior: Bound
import Corvel.Design
import QtQuick
import QtQuick.Controls

// One vendor's part of the model menu: its heading, then its models, the running one ticked.
// A vendor that is not usable lists its models disabled. Up and Down move between entries.
Column {
    id: section

    // A HubAIModelVendor: { id, models, usable }.
    required property var vendor
    required property string heading
    required property string runningVendor
    required property string runningModel

    signal chosen(string vendorID, string modelID)

    function focusFirst(): bool {
        for (let i = 0; i < models.count; ++i) {
            const entry = models.itemAt(i) as Item
            if (entry && entry.enabled) {
                entry.forceActiveFocus(Qt.TabFocusReason)
                return true
            }
        }
        return false
    }

    spacing: 2

    CorvelText {
        objectName: "vendorHeading"
        leftPadding: 8
        topPadding: 4
        text: section.heading
        weight: Font.Medium
        size: 11
        color: CorvelPalette.inkTertiary
        isHeading: true
    }

    Repeater {
        id: models
        model: section.vendor.models
        delegate: ItemDelegate {
            id: entry

            required property var modelData
            readonly property bool ticked: section.runningVendor === section.vendor.id
                                           && section.runningModel === entry.modelData.id

            objectName: "modelEntry_" + entry.modelData.id
            width: Math.max(implicitWidth, 220)
            enabled: section.vendor.usable
            focusPolicy: Qt.StrongFocus
            leftPadding: 8
            rightPadding: 8
            Accessible.role: Accessible.MenuItem
            Accessible.name: entry.modelData.displayName
            Accessible.checkable: true
            Accessible.checked: entry.ticked
            Keys.onReturnPressed: clicked()
            Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.TabFocusReason)
            Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            onClicked: section.chosen(section.vendor.id, entry.modelData.id)

            contentItem: Row {
                spacing: 6
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    symbol: "checkmark"
                    size: 11
                    opacity: entry.ticked ? 1 : 0
                }
                CorvelText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.modelData.displayName
                    size: 13
                    color: entry.enabled ? CorvelPalette.ink : CorvelPalette.inkTertiary
                }
            }
            background: Rectangle {
                radius: 6
                color: entry.activeFocus || entry.hovered ? CorvelPalette.hover : "transparent"
            }
        }
    }
}
