import Corvel.Design
import Corvel.Shell
import QtQuick
import QtQuick.Window

// The "Send Feedback" window: sized to its form, first placed at the centre of the screen. Its
// form keeps its draft in the shared FeedbackModel when the window closes.
Window {
    id: window

    objectName: "feedbackWindow"
    title: "Send Feedback"
    color: CorvelPalette.panel
    width: view.implicitWidth
    height: view.implicitHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    x: Math.round((Screen.width - width) / 2)
    y: Math.round((Screen.height - height) / 2)

    readonly property alias form: view.form

    FeedbackView {
        id: view
        anchors.fill: parent
        onCloseRequested: window.close()
    }

    onClosing: view.form.disappear()
}
