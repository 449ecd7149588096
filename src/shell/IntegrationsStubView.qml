import Corvel.Shell
import QtQuick

FeatureStub {
    icon: "puzzlepiece.extension"
    title: ShellTexts.integrations
    message: ShellTexts.integrationsMessage
}
