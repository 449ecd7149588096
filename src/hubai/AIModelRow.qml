pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubAi
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The row that picks the model of one AI job: the job's title over the running model's note (or
// the job's summary), and either the running model's name or, when there is a choice, a pill that
// opens a menu of the models grouped by vendor with the running one ticked. Models of a vendor
// without a usable key are listed but cannot be picked. A pick of another model emits `picked`;
// the row itself changes nothing until its owner hands in new options (the hub's answer).
RowLayout {
    id: row

    required property HubAISettingsModel ai
    required property string title
    required property string summary
    // A HubAIModelOptions: { vendors: [{ id, models, usable }], running, offersChoice }; may be
    // undefined while the row is hidden.
    required property var options
    readonly property bool offersChoice: !!row.options && row.options.offersChoice
    readonly property var running: row.options ? row.options.running : undefined

    signal picked(string vendor, string modelID)

    readonly property string runningName: row.ai.runningName(row.options)
    readonly property string accessibleText: row.title + ", " + row.runningName

    function isRunning(vendor: string, modelID: string): bool {
        const running = row.running
        return running !== undefined && running !== null && running.vendor === vendor && running.model.id === modelID
    }

    function choose(vendor: string, modelID: string) {
        menu.close()
        if (!row.isRunning(vendor, modelID))
            row.picked(vendor, modelID)
    }

    spacing: 12

    // Another running model (the hub's answer to a pick) fades its name and note in with the
    // standard motion (at once while reduce motion is on).
    onRunningNameChanged: runningFade.restart()
    MotionNumberAnimation {
        id: runningFade
        objectName: "runningFade"
        targets: [subtitle, runningText, pill]
        property: "opacity"
        from: 0
        to: 1
        token: Motion.standard
    }

    Column {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 3

        CorvelText {
            objectName: "modelTitle"
            width: parent.width
            text: row.title
            weight: Font.Medium
            size: 13
            wrapMode: Text.Wrap
        }
        CorvelText {
            id: subtitle
            objectName: "modelSubtitle"
            width: parent.width
            text: row.ai.modelSubtitle(row.options, row.summary)
            color: CorvelPalette.inkSecondary
            wrapMode: Text.Wrap
        }
    }

    CorvelText {
        id: runningText
        objectName: "runningName"
        Layout.alignment: Qt.AlignVCenter
        Layout.leftMargin: 12
        visible: !row.offersChoice
        text: row.runningName
        weight: Font.Medium
        color: CorvelPalette.inkSecondary
        Accessible.name: row.accessibleText
    }

    Button {
        id: pill
        objectName: "modelPill"
        Layout.alignment: Qt.AlignVCenter
        Layout.leftMargin: 12
        visible: row.offersChoice
        implicitHeight: 26
        leftPadding: 12
        rightPadding: 12
        topPadding: 0
        bottomPadding: 0
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: row.accessibleText
        Accessible.description: qsTr("Choose which model does this")
        ToolTip.visible: hovered && !menu.opened
        ToolTip.delay: 600
        ToolTip.text: qsTr("Choose which model does this")
        Keys.onReturnPressed: clicked()
        onClicked: menu.open()

        HoverHandler { cursorShape: Qt.PointingHandCursor }

        contentItem: Row {
            spacing: 6
            CorvelText {
                anchors.verticalCenter: parent.verticalCenter
                text: row.runningName
                weight: Font.Medium
                maximumLineCount: 1
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.up.chevron.down"
                size: 9
                color: CorvelPalette.inkSecondary
            }
        }
        background: Rectangle {
            radius: height / 2
            color: CorvelPalette.control

            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: pill.hovered ? CorvelPalette.hover : "transparent"
                Behavior on color {
                    enabled: !Motion.reduceMotion
                    MotionColorAnimation { token: Motion.hover }
                }
            }
            FocusRing {
                shown: pill.visualFocus
                cornerRadius: height / 2
            }
        }

        Popup {
            id: menu
            objectName: "modelMenu"
            y: pill.height + 4
            x: pill.width - width
            padding: 6
            focus: true
            onOpened: entries.focusFirst()
            // The keyboard comes back to the pill the menu was opened from.
            onClosed: pill.forceActiveFocus(Qt.PopupFocusReason)

            background: Rectangle {
                radius: 10
                color: CorvelPalette.popover
                border.color: CorvelPalette.hairline
            }

            Column {
                id: entries
                spacing: 2

                function focusFirst() {
                    for (let i = 0; i < vendors.count; ++i) {
                        const section = vendors.itemAt(i) as AIModelMenuSection
                        if (section && section.focusFirst())
                            return
                    }
                }

                Repeater {
                    id: vendors
                    model: row.options ? row.options.vendors : []
                    delegate: AIModelMenuSection {
                        required property var modelData
                        vendor: modelData
                        heading: row.ai.vendorLabel(modelData.id, modelData.usable)
                        runningVendor: row.running ? row.running.vendor : ""
                        runningModel: row.running ? row.running.model.id : ""
                        onChosen: (vendorID, modelID) => row.choose(vendorID, modelID)
                    }
                }
            }
        }
    }
}
