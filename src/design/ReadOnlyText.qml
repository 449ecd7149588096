import Corvel.Design
import QtQuick

// Text to read and, with `selectable` (the default), to select and copy: a hub's error, a code,
// a log line, a sentence from a card. Always plain text in the application's typeface; it never
// takes typing.
//
// Selectable, it is a Tab stop: the keyboard selects in it (Shift with the arrows, Ctrl+A) and
// copies (Ctrl+C), and it shows the focus ring while the keyboard brought the focus there (a
// click that starts a selection shows none). A list of many such lines that has its own way to
// copy (a log) sets `tabStop` false, so Tab does not stop at every line. Not selectable, it is
// never a Tab stop and takes no selection, like CorvelText.
//
// A screen reader reads it as static text whose name is the text, or `spokenName` when the text
// alone does not say what it is (a code after its label). A secret shown masked must be handed
// in masked: what `text` holds is what is read.
TextEdit {
    id: root

    property int weight: Font.Normal
    property real size: 12
    property bool selectable: true
    property bool tabStop: selectable
    // The name read in place of the text; empty: the text.
    property string spokenName
    // The corner radius of the focus ring, for text in a rounded well.
    property real ringRadius: 3

    // Whether the focus came with a press of the pointer (no ring then).
    property bool focusedByPointer: false

    font: Typeface.font(weight, size)
    color: CorvelPalette.ink
    textFormat: TextEdit.PlainText
    readOnly: true
    persistentSelection: false
    selectByMouse: selectable
    selectByKeyboard: selectable
    activeFocusOnTab: selectable && tabStop && text.length > 0
    activeFocusOnPress: selectable
    selectionColor: CorvelPalette.selection
    selectedTextColor: CorvelPalette.ink

    Accessible.role: Accessible.StaticText
    Accessible.name: spokenName.length > 0 ? spokenName : text
    Accessible.focusable: activeFocusOnTab
    Accessible.ignored: text.length === 0

    onActiveFocusChanged: focusedByPointer = activeFocus && pointer.active
    onSelectableChanged: if (!selectable) deselect()

    // Sees presses without taking them: the text still selects.
    PointHandler {
        id: pointer
    }

    FocusRing {
        cornerRadius: root.ringRadius
        shown: root.activeFocus && !root.focusedByPointer
    }
}
