import Corvel.Design
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// A live status line in an inset well: a spinner while busy (a clock glyph otherwise), the
// label, an optional small text action at the end and an optional progress bar beneath.
// The action shows only when it has both a title (`actionLabel`) and a function
// (`actionHandler`, called without arguments).
Rectangle {
    id: root

    property string label
    property bool isBusy: false
    // A fraction of the work done, drawn clamped to 0…1; undefined: no bar.
    property var progress: undefined
    property string actionLabel
    property bool isActionDisabled: false
    property var actionHandler: null

    readonly property bool showsAction: Tones.showsAction(actionLabel, typeof actionHandler === "function")
    readonly property bool showsProgress: progress !== undefined && progress !== null
    readonly property real shownProgress: showsProgress ? Tones.clampProgress(Number(progress)) : 0

    implicitWidth: column.implicitWidth + 28
    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: Palette.well
    border.width: 1
    border.color: Palette.wellEdge

    Accessible.role: Accessible.StatusBar
    Accessible.name: label

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 9

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Item {
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                Layout.alignment: Qt.AlignVCenter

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
                    color: Palette.inkTertiary
                }
            }

            CorvelText {
                objectName: "label"
                Layout.fillWidth: true
                text: root.label
                weight: Font.Medium
                size: 13
                wrapMode: Text.Wrap
            }

            T.Button {
                id: action
                objectName: "action"
                Layout.leftMargin: 18 // a gap of at least 8 between two spacings of 10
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
                    color: root.isActionDisabled ? Palette.inkTertiary : Palette.accentText
                }
                onClicked: if (root.showsAction && !root.isActionDisabled) root.actionHandler()

                HoverCursor {
                    isActive: action.enabled
                    whenInactive: Qt.ArrowCursor
                }
                Accessible.name: text
            }
        }

        Item {
            objectName: "progressBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 4
            visible: root.showsProgress
            Accessible.role: Accessible.ProgressBar
            Accessible.name: Tones.progressText

            Rectangle {
                anchors.fill: parent
                radius: 2
                color: Palette.control
            }
            Rectangle {
                objectName: "progressFill"
                width: parent.width * root.shownProgress
                height: parent.height
                radius: 2
                color: Palette.accent
            }
        }
    }
}
