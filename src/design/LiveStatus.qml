import Corvel.Design
import QtQuick
import QtQuick.Templates as T

// A live status line in an inset well: a spinner while busy (a clock glyph otherwise), the
// label, an optional small text action at the end and an optional progress bar beneath.
// The action shows only when it has both a title (`actionLabel`) and a function
// (`actionHandler`, called without arguments). A label that changes many times a second (a live
// count) sets `quietLabel`: a screen reader then reads it when it asks, and is not told of each
// change.
Rectangle {
    id: root

    property string label
    property bool quietLabel: false
    property bool isBusy: false
    // A fraction of the work done, drawn clamped to 0…1; undefined: no bar.
    property var progress: undefined
    property string actionLabel
    property bool isActionDisabled: false
    property var actionHandler: null

    readonly property bool showsAction: Tones.showsAction(actionLabel, typeof actionHandler === "function")
    readonly property bool showsProgress: progress !== undefined && progress !== null
    readonly property real shownProgress: showsProgress ? Tones.clampProgress(Number(progress)) : 0

    // Glyph frame 16, then 10; after the label 10, a spacer of at least 8, and 10 before the action.
    readonly property real labelX: 14 + 16 + 10
    readonly property real labelWidth: Math.max(0, width - labelX - 14 - 10 - 8
                                                - (showsAction ? 10 + action.implicitWidth : 0))

    implicitWidth: labelX + labelText.implicitWidth + 10 + 8 + (showsAction ? 10 + action.implicitWidth : 0) + 14
    implicitHeight: 12 + header.height + (showsProgress ? 9 + bar.height : 0) + 12
    radius: 10
    color: CorvelPalette.well
    border.width: 1
    border.color: CorvelPalette.wellEdge

    Accessible.role: Accessible.StatusBar
    Accessible.name: quietLabel ? "" : label
    readonly property string spokenName: label

    Item {
        id: header
        x: 14
        y: 12
        width: root.width - 28
        height: Math.max(16, labelText.height, root.showsAction ? action.height : 0)

        Item {
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter

            Spinner {
                objectName: "spinner"
                anchors.centerIn: parent
                visible: root.isBusy
            }

            Icon {
                objectName: "clock"
                anchors.centerIn: parent
                visible: !root.isBusy
                symbol: "clock.arrow.circlepath"
                size: 13
                color: CorvelPalette.inkTertiary
            }
        }

        CorvelText {
            id: labelText
            objectName: "label"
            x: root.labelX - header.x
            width: root.labelWidth
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            weight: Font.Medium
            size: 13
            wrapMode: Text.Wrap
            // A quiet label is read in the status's name alone.
            Accessible.ignored: root.quietLabel || text.length === 0
            Accessible.name: root.quietLabel ? "" : text
        }

        T.Button {
            id: action
            objectName: "action"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: root.showsAction
            enabled: !root.isActionDisabled
            padding: 0
            implicitWidth: implicitContentWidth
            implicitHeight: implicitContentHeight
            hoverEnabled: true
            text: root.actionLabel
            contentItem: CorvelText {
                text: action.text
                weight: Font.Medium
                size: 12
                color: root.isActionDisabled ? CorvelPalette.inkTertiary : CorvelPalette.accentText
            }
            onClicked: {
                if (!root.showsAction || root.isActionDisabled)
                    return
                const handler = root.actionHandler
                handler()
            }

            FocusRing {
                cornerRadius: 3
                shown: action.visualFocus
            }
            HoverCursor {
                isActive: action.enabled
                whenInactive: Qt.ArrowCursor
            }
            Accessible.name: text
        }
    }

    Item {
        id: bar
        objectName: "progressBar"
        x: 14
        y: header.y + header.height + 9
        width: root.width - 28
        height: 4
        visible: root.showsProgress
        Accessible.role: Accessible.ProgressBar
        Accessible.name: Tones.progressText

        Rectangle {
            anchors.fill: parent
            radius: 2
            color: CorvelPalette.control
        }
        Rectangle {
            objectName: "progressFill"
            width: parent.width * root.shownProgress
            height: parent.height
            radius: 2
            color: CorvelPalette.accent
        }
    }
}
