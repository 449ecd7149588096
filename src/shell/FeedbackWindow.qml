import Corvel.Design
import Corvel.Shell
import QtQuick
import QtQuick.Window

// The "Send Feedback" window: sized to its form (scrolled on a screen too small for it), first
// placed at the centre of the screen; Escape and Ctrl+W close it. Its form keeps its draft in the
// shared FeedbackModel when the window closes.
Window {
    id: window

    objectName: "feedbackWindow"
    title: "Send Feedback"
    color: CorvelPalette.panel
    width: frame.fittedWidth
    height: frame.fittedHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    x: Math.round((Screen.width - width) / 2)
    y: Math.round((Screen.height - height) / 2)

    readonly property alias form: view.form

    SecondaryWindowContent {
        id: frame
        anchors.fill: parent
        view: FeedbackView {
            id: view
            onCloseRequested: window.close()
        }
        onCloseRequested: window.close()
    }

    onClosing: view.form.disappear()
}
