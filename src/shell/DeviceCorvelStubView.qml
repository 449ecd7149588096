import Corvel.Shell
import QtQuick

FeatureStub {
    icon: "wand.and.stars"
    title: ShellTexts.deviceCorvel
    message: ShellTexts.deviceCorvelMessage
}
