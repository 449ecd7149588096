import Corvel.Design
import Corvel.Wizard
import QtQuick
import QtQuick.Layouts

// Stands in for a page that is not built yet: it takes the same stage and callbacks, shows the
// journey header where the page will, and offers Back.
ColumnLayout {
    id: page

    property StageCallbacks callbacks
    property wizardStage stage

    spacing: 24

    JourneyHeader {
        Layout.fillWidth: true
        visible: Placeholders.showsJourney(page.stage)
        journey: Placeholders.journey(page.stage)
        current: Placeholders.currentStep(page.stage)
        allDone: Placeholders.allDone(page.stage)
    }

    WizardHeader {
        objectName: "placeholderHeader"
        Layout.fillWidth: true
        title: Placeholders.title(page.stage)
        subtitle: Placeholders.subtitle(page.stage)
    }

    QuietButtonStyle {
        objectName: "backButton"
        text: Placeholders.backText
        onClicked: page.callbacks.back()
    }
}
