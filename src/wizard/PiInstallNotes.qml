import Corvel.Design
import Corvel.Install
import Corvel.Wizard
import QtQuick

// The SSH install page's notes: the page's sign-in and launch errors, the sudo warning, the
// monitor's problems and notes, the install's warnings and the note about a step that runs far
// too long, with the two "Forget the old key and try again" buttons. Shown in every phase that has
// something to say; without a note it takes no room. PiInstallWatchModel decides every item.
Column {
    id: root

    required property PiInstallWatchModel watch

    visible: watch.hasInstallNotes
    height: visible ? implicitHeight : 0
    spacing: 14

    ErrorBanner {
        objectName: "pageSignInProblem"
        width: root.width
        visible: root.watch.pageSignInProblem.length > 0
        text: root.watch.pageSignInProblem
    }

    ErrorBanner {
        objectName: "pageLaunchProblem"
        width: root.width
        visible: root.watch.pageLaunchProblem.length > 0
        text: root.watch.pageLaunchProblem
    }

    AccentButtonStyle {
        objectName: "forgetPageKey"
        visible: root.watch.showsPageKeyButton
        enabled: root.watch.pageKeyButtonEnabled
        text: root.watch.texts.forgetKey
        onClicked: root.watch.forgetPageKey()
    }

    WarningBanner {
        objectName: "sudoNote"
        width: root.width
        visible: root.watch.sudoNote.length > 0
        text: root.watch.sudoNote
    }

    WarningBanner {
        objectName: "monitorSignInProblem"
        width: root.width
        visible: root.watch.monitorSignInProblem.length > 0
        text: root.watch.monitorSignInProblem
    }

    AccentButtonStyle {
        objectName: "forgetMonitorKey"
        visible: root.watch.showsMonitorKeyButton
        text: root.watch.texts.forgetKey
        onClicked: root.watch.forgetMonitorKey()
    }

    WarningBanner {
        objectName: "identityProblem"
        width: root.width
        visible: root.watch.identityProblem.length > 0
        text: root.watch.identityProblem
    }

    WarningBanner {
        objectName: "hubUnreachableNote"
        width: root.width
        visible: root.watch.hubUnreachableNote.length > 0
        text: root.watch.hubUnreachableNote
    }

    WarningBanner {
        objectName: "actionProblem"
        width: root.width
        visible: root.watch.actionProblem.length > 0
        text: root.watch.actionProblem
    }

    InstallWarnings {
        objectName: "installWarnings"
        width: root.width
        visible: root.watch.hasWarnings
        progress: root.watch.progress
    }

    WarningBanner {
        objectName: "longStep"
        width: root.width
        visible: root.watch.stepRunsTooLong
        text: root.watch.texts.longStep
    }
}
