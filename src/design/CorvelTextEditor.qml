import Corvel.Design
import QtQuick
import QtQuick.Controls.Basic

// The multi-line editor of longer texts (a feedback message): the text field's inset look at a
// fixed height given by the screen, with the prompt in tertiary ink at the top-leading corner
// while the text is empty. The whole well shows the I-beam and focuses the editor on a click.
Item {
    id: root

    property string prompt
    // What a screen reader names the editor: the FormRow's label it sits in, else the prompt.
    property string accessibleLabel
    property alias text: area.text
    property corvelFieldSize size: CorvelFieldSize.regular
    property FocusFlag focusFlag: null

    readonly property bool isFocused: area.activeFocus
    readonly property alias editor: area

    function requestFocus() {
        if (root.focusFlag)
            root.focusFlag.value = true
        area.forceActiveFocus()
    }

    implicitWidth: 320
    implicitHeight: 120
    opacity: enabled ? 1 : 0.55

    Rectangle {
        objectName: "well"
        anchors.fill: parent
        radius: root.size.radius
        color: CorvelPalette.well
    }

    FieldSurface {
        objectName: "surface"
        anchors.fill: parent
        isLive: root.enabled
        onPressed: root.requestFocus()
    }

    Flickable {
        id: flick
        anchors.fill: parent
        // The editing area keeps 5 pixels of its own on the leading side.
        anchors.leftMargin: root.size.horizontalPadding - 5
        anchors.rightMargin: 4
        anchors.topMargin: root.size.verticalPadding
        anchors.bottomMargin: root.size.verticalPadding
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        TextArea.flickable: TextArea {
            id: area
            objectName: "input"
            leftPadding: 5
            rightPadding: 0
            topPadding: 0
            bottomPadding: 0
            background: null
            wrapMode: TextEdit.Wrap
            font: Typeface.font(root.size.fontWeight, root.size.fontSize)
            color: CorvelPalette.ink
            selectByMouse: true
            selectionColor: CorvelPalette.accent
            selectedTextColor: CorvelPalette.onAccent
            Accessible.name: root.accessibleLabel.length > 0 ? root.accessibleLabel : root.prompt
            Accessible.description: root.accessibleLabel.length > 0 ? root.prompt : ""
            Accessible.multiLine: true

            // Tab and Shift+Tab move on, as in every other control; Ctrl+Tab types a tab.
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Tab && (event.modifiers & Qt.ControlModifier)) {
                    area.insert(area.cursorPosition, "\t")
                    event.accepted = true
                } else if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
                    const next = area.nextItemInFocusChain(event.key === Qt.Key_Tab
                                                           && !(event.modifiers & Qt.ShiftModifier))
                    if (next)
                        next.forceActiveFocus(event.key === Qt.Key_Tab ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                    event.accepted = true
                }
            }

            onActiveFocusChanged: {
                if (root.focusFlag && root.focusFlag.value !== activeFocus)
                    root.focusFlag.value = activeFocus
            }
        }

        ScrollBar.vertical: ScrollBar { }
    }

    CorvelText {
        objectName: "placeholder"
        x: root.size.horizontalPadding
        y: root.size.verticalPadding
        visible: area.length === 0 && root.prompt.length > 0
        text: root.prompt
        font: Typeface.font(root.size.fontWeight, root.size.fontSize)
        color: CorvelPalette.inkTertiary
        Accessible.ignored: true
    }

    FieldRing {
        anchors.fill: parent
        radius: root.size.radius
        focused: root.isFocused
    }

    Connections {
        target: root.focusFlag
        function onValueChanged() {
            if (root.focusFlag.value)
                area.forceActiveFocus()
            else if (area.activeFocus)
                area.focus = false
        }
    }

    Component.onCompleted: if (focusFlag && focusFlag.value) area.forceActiveFocus()
}
