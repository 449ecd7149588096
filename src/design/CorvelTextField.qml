import Corvel.Design
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The single-line text field of every form: plain, or secure with an eye button that shows and
// hides the text. One editing control serves both looks of a secure field (only its echo mode
// flips), so the text and the keyboard focus survive the reveal. A secure field never lends its
// text to predictive input, and shows bullets again whenever it comes back on screen.
//
// The whole field, padding and icon included, shows the I-beam and takes the focus on a click,
// except the secure field's last 30 pixels, which belong to the eye button.
//
// Screens that steer the focus themselves hand in a FocusFlag; otherwise the field keeps its own.
Item {
    id: root

    property string prompt
    // What a screen reader names the field: the FormRow's label it sits in (else the prompt,
    // which is then not read twice).
    property string accessibleLabel
    property alias text: input.text
    property int kind: CorvelTextFieldKind.Plain
    property string icon
    property corvelFieldSize size: CorvelFieldSize.regular
    property FocusFlag focusFlag: null
    // Whether a secure field shows its text; starts hidden every time the field is shown.
    property bool revealed: false

    readonly property bool isSecure: kind === CorvelTextFieldKind.Secure
    readonly property bool isFocused: input.activeFocus
    readonly property alias editor: input

    // The user changed the text (not the screen): write it back to the screen's model here.
    signal textEdited()
    signal accepted()

    // Gives the field the keyboard focus through whichever flag it follows.
    function requestFocus() {
        if (root.focusFlag)
            root.focusFlag.value = true
        input.forceActiveFocus()
    }

    implicitWidth: 240
    implicitHeight: size.height
    height: size.height
    opacity: enabled ? 1 : 0.55
    activeFocusOnTab: false

    onVisibleChanged: if (!visible) revealed = false

    Rectangle {
        objectName: "well"
        anchors.fill: parent
        radius: root.size.radius
        color: CorvelPalette.well
    }

    FieldSurface {
        objectName: "surface"
        anchors.fill: parent
        anchors.rightMargin: root.isSecure ? 30 : 0
        isLive: root.enabled
        onPressed: root.requestFocus()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: root.size.horizontalPadding
        anchors.rightMargin: root.isSecure ? 4 : root.size.horizontalPadding
        spacing: 7

        Icon {
            objectName: "leadingIcon"
            visible: root.icon.length > 0
            symbol: root.icon
            size: root.size.iconSize
            font.weight: Font.Medium
            color: root.isFocused ? CorvelPalette.accentText : CorvelPalette.inkTertiary
            Behavior on color {
                enabled: !Motion.reduceMotion
                MotionColorAnimation { token: Motion.control }
            }
        }

        TextField {
            id: input
            objectName: "input"
            Layout.fillWidth: true
            Layout.fillHeight: true
            padding: 0
            background: null
            verticalAlignment: TextInput.AlignVCenter
            font: Typeface.font(root.size.fontWeight, root.size.fontSize)
            color: CorvelPalette.ink
            placeholderText: root.prompt
            placeholderTextColor: CorvelPalette.inkTertiary
            selectByMouse: true
            selectionColor: CorvelPalette.accent
            selectedTextColor: CorvelPalette.onAccent
            echoMode: root.isSecure && !root.revealed ? TextInput.Password : TextInput.Normal
            passwordCharacter: "\u2022"
            inputMethodHints: root.isSecure
                ? (Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                   | (root.revealed ? Qt.ImhNone : Qt.ImhHiddenText))
                : Qt.ImhNone
            readonly property string spokenName: root.accessibleLabel.length > 0 ? root.accessibleLabel : root.prompt
            Accessible.name: spokenName
            Accessible.description: root.accessibleLabel.length > 0 ? root.prompt : ""
            Accessible.passwordEdit: root.isSecure && !root.revealed

            onAccepted: root.accepted()
            onTextEdited: root.textEdited()
            onActiveFocusChanged: {
                if (root.focusFlag && root.focusFlag.value !== activeFocus)
                    root.focusFlag.value = activeFocus
            }
        }

        IconButtonStyle {
            id: reveal
            objectName: "revealButton"
            visible: root.isSecure
            diameter: 24
            isOn: false
            focusPolicy: Qt.NoFocus
            symbol: CorvelFieldSize.revealSymbol(root.revealed)
            contentItem: Icon {
                symbol: reveal.symbol
                size: root.size.iconSize
                font.weight: Font.Medium
                color: reveal.glyphColor
            }
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: CorvelFieldSize.revealLabel(root.revealed)
            Accessible.name: CorvelFieldSize.revealLabel(root.revealed)
            // Which field's text it shows: a form can hold more than one secret.
            Accessible.description: input.spokenName
            onClicked: {
                root.revealed = !root.revealed
                // After this update, so the shown control takes the focus whatever the click did.
                refocus.restart()
            }
        }
    }

    FieldRing {
        anchors.fill: parent
        radius: root.size.radius
        focused: root.isFocused
    }

    Timer {
        id: refocus
        interval: 0
        onTriggered: root.requestFocus()
    }

    Connections {
        target: root.focusFlag
        function onValueChanged() {
            if (root.focusFlag.value)
                input.forceActiveFocus()
            else if (input.activeFocus)
                input.focus = false
        }
    }

    Component.onCompleted: if (focusFlag && focusFlag.value) input.forceActiveFocus()
}
