import Corvel.Design
import QtQuick
import QtQuick.Templates as T

// One segment of SegmentedPills with its hover, press and selection feedback. The selected
// segment is outlined in `inkTertiary` (3:1 against its fill and what lies around it), so that
// the selection shows by more than a fill. Widths are whole pixels, so the outlines stay sharp.
T.AbstractButton {
    id: control

    property var value
    property bool isSelected: false
    // Whether Tab stops here: the row is one stop, on its selected segment.
    property bool isTabStop: isSelected
    property int style: SegmentedPillsStyle.Track

    readonly property bool isTrack: style === SegmentedPillsStyle.Track
    readonly property bool isPressed: control.down && control.enabled
    readonly property bool highlighted: !isSelected && control.enabled && (control.down || control.hovered)
    readonly property color labelColor: isSelected || (control.hovered && control.enabled)
        ? CorvelPalette.ink : CorvelPalette.inkSecondary

    implicitWidth: Math.ceil(implicitContentWidth) + leftPadding + rightPadding
    implicitHeight: ControlMetrics.segmentHeight(style)
    leftPadding: ControlMetrics.segmentLabelPadding(style)
    rightPadding: ControlMetrics.segmentLabelPadding(style)
    topPadding: 0
    bottomPadding: 0
    hoverEnabled: true
    // The focused segment stays a stop until the focus leaves it (Qt Quick keeps the item with
    // the focus in the Tab chain).
    focusPolicy: isTabStop || activeFocus ? Qt.TabFocus : Qt.NoFocus
    // A tab of its row (the template calls itself a button).
    readonly property int accessibleRoleOverride: Accessible.PageTab
    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.selected: isSelected

    contentItem: CorvelText {
        objectName: "label"
        text: control.text
        weight: Font.Medium
        size: ControlMetrics.segmentLabelSize(control.style)
        color: control.labelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        maximumLineCount: 1
        Behavior on color {
            enabled: !Motion.reduceMotion
            MotionColorAnimation { token: Motion.hover }
        }
    }

    background: Item {
        // Tabs: a grey capsule under the selected segment; hover and press tint the others.
        Rectangle {
            objectName: "tabBackdrop"
            anchors.fill: parent
            visible: !control.isTrack
            radius: height / 2
            color: control.isSelected ? CorvelPalette.control
                : control.highlighted ? (control.isPressed ? CorvelPalette.pressed : CorvelPalette.hover)
                : "transparent"
            border.width: control.isSelected ? 1 : 0
            border.color: CorvelPalette.inkTertiary
            Behavior on color {
                enabled: !Motion.reduceMotion
                MotionColorAnimation { token: control.isSelected ? Motion.fade : Motion.hover }
            }
        }

        // Track: the hover layer, and the raised face of the selected segment over it.
        Rectangle {
            objectName: "hoverLayer"
            anchors.fill: parent
            visible: control.isTrack
            radius: height / 2
            color: control.isPressed ? CorvelPalette.pressed : CorvelPalette.hover
            opacity: control.highlighted ? 1 : 0
            scale: control.isPressed && !control.isSelected ? 0.95 : 1
            Behavior on opacity {
                enabled: !Motion.reduceMotion
                MotionNumberAnimation { token: Motion.hover }
            }
            Behavior on scale {
                enabled: !Motion.reduceMotion
                MotionNumberAnimation { token: Motion.control }
            }
        }

        // Grows in with the control spring when selected, shrinks away with the fade when not.
        Item {
            objectName: "selectedFace"
            anchors.fill: parent
            visible: control.isTrack
            opacity: control.isSelected ? 1 : 0
            scale: control.isSelected ? 1 : 0.88
            Behavior on opacity {
                enabled: !Motion.reduceMotion
                MotionNumberAnimation { token: control.isSelected ? Motion.control : Motion.fade }
            }
            Behavior on scale {
                enabled: !Motion.reduceMotion
                MotionNumberAnimation { token: control.isSelected ? Motion.control : Motion.fade }
            }

            // A one-pixel shadow under the face.
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 1
                anchors.bottomMargin: -1
                radius: height / 2
                color: CorvelPalette.segmentShadow
            }

            Rectangle {
                objectName: "faceFill"
                anchors.fill: parent
                radius: height / 2
                color: CorvelPalette.segmentSelected
                border.width: 1
                border.color: CorvelPalette.inkTertiary
            }
        }

        FocusRing {
            gap: 0
            cornerRadius: height / 2
            shown: control.visualFocus
        }
    }

    HoverCursor {
        isActive: control.enabled
        whenInactive: Qt.ArrowCursor
    }
}
