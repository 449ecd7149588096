import Corvel.Shell
import QtQuick

// An invisible band that drags the window and answers a double click as the desktop's title
// bars do. Lay it behind content where a title bar would be.
Item {
    id: area

    DragHandler {
        target: null
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onActiveChanged: if (active) WindowFrame.startMove(area.Window.window)
    }
    TapHandler {
        gesturePolicy: TapHandler.DragThreshold
        onDoubleTapped: WindowFrame.doubleClicked(area.Window.window)
    }
}
