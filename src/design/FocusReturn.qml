import QtQuick

// Hands the keyboard focus back to the control that opened an editor, a menu or a dialog when
// it closes. Bind `isOpen` to whether it shows and `opener` to the control that opens it. When it
// closes and the focus went nowhere (to no item, to an item that is hidden now, or to a scope
// that is no control, as Qt leaves it when the focused item goes), the opener takes it, with its
// focus ring. A focus the user moved to another control meanwhile (a click) stays where it is.
// (A zero-interval timer: the look is taken once the closing has settled, the editor gone and the
// opener shown again.)
Timer {
    id: back

    required property Item opener
    property bool isOpen: false

    interval: 0
    onIsOpenChanged: {
        if (!back.isOpen)
            back.restart()
    }
    onTriggered: back.giveBack()

    function giveBack() {
        const opener = back.opener
        if (back.isOpen || !opener || !opener.visible || !opener.enabled || !opener.Window.window)
            return
        const focused = opener.Window.activeFocusItem
        if (focused && focused.visible && focused.activeFocusOnTab)
            return
        opener.forceActiveFocus(Qt.TabFocusReason)
    }
}
