import Corvel.Design
import Corvel.Wizard
import QtQuick

// The page's own problems until the install notes block takes this place: the sign-in and
// launch problems, "Forget the old key and try again", and the launch's sudo note.
Column {
    id: notes

    required property PiInstallModel page
    readonly property bool hasNotes: page.signInProblem.length > 0 || page.launchProblem.length > 0
                                     || page.sudoNote.length > 0

    spacing: 14

    CardNoteBox {
        objectName: "signInProblem"
        width: notes.width
        visible: notes.page.signInProblem.length > 0
        text: notes.page.signInProblem
    }
    CardNoteBox {
        objectName: "launchProblem"
        width: notes.width
        visible: notes.page.launchProblem.length > 0
        text: notes.page.launchProblem
    }
    AccentButtonStyle {
        objectName: "forgetKey"
        visible: notes.page.hostKeyChanged
        enabled: notes.page.phase !== PiInstallPhase.Checking
        text: notes.page.texts.forgetKey
        onClicked: notes.page.forgetHostKeysAndRetry()
    }
    CardNoteBox {
        objectName: "sudoNote"
        width: notes.width
        visible: notes.page.sudoNote.length > 0
        text: notes.page.sudoNote
    }
}
