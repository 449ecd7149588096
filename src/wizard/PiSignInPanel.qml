import Corvel.Design
import Corvel.Wizard
import QtQuick

// Signing in (and checking): the account's user name and password. The password field hands
// its text to the model and never reads it back; the model empties it when it forgets the
// password.
FocusPanel {
    id: panel

    required property PiInstallModel page

    icon: page.signInPanel.icon
    tone: page.signInPanel.tone
    title: page.signInPanel.title
    message: page.signInPanel.message

    Connections {
        target: panel.page
        function onPasswordCleared() { password.text = "" }
    }

    // The first field still to fill: the user name while it is blank, else the password.
    function focusFirstField() {
        (panel.page.canStartCheck ? password : user).requestFocus()
    }

    FormRow {
        width: parent.width
        label: panel.page.texts.userLabel
        CorvelTextField {
            id: user
            objectName: "userField"
            width: parent.width
            prompt: panel.page.texts.userPrompt
            text: panel.page.user
            onTextEdited: panel.page.user = user.text
            onAccepted: if (panel.page.phase === PiInstallPhase.SignIn && panel.page.canStartCheck) panel.page.startCheck()
        }
    }

    FormRow {
        width: parent.width
        label: panel.page.passwordLabel
        footnote: panel.page.passwordFootnote
        CorvelTextField {
            id: password
            objectName: "passwordField"
            width: parent.width
            kind: CorvelTextFieldKind.Secure
            prompt: panel.page.texts.passwordPrompt
            onTextEdited: panel.page.setPassword(password.text)
            onAccepted: if (panel.page.phase === PiInstallPhase.SignIn && panel.page.canStartCheck) panel.page.startCheck()
        }
    }

    AccentButtonStyle {
        objectName: "signInContinue"
        visible: panel.page.phase === PiInstallPhase.SignIn
        text: panel.page.texts.continueLabel
        enabled: panel.page.canStartCheck
        onClicked: panel.page.startCheck()
    }

    LiveStatus {
        objectName: "checkingStatus"
        width: parent.width
        visible: panel.page.phase === PiInstallPhase.Checking
        label: panel.page.checkingStatus
        isBusy: true
    }
}
