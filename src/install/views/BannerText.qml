import Corvel.Design
import QtQuick

// The text of a banner: plain text that wraps and that the user can select and copy.
TextEdit {
    readOnly: true
    selectByMouse: true
    selectByKeyboard: true
    persistentSelection: false
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    font: Typeface.font(Font.Normal, 13)
    color: CorvelPalette.ink
    selectionColor: CorvelPalette.selection
    selectedTextColor: CorvelPalette.ink
    activeFocusOnTab: true
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
