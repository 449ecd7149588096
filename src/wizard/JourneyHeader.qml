import Corvel.Design
import Corvel.Wizard
import QtQuick

// The heading of the pages of a journey: its title and subtitle over the step rail.
Column {
    id: header

    property int journey: SetupJourney.Ssh
    property int current: 1
    property bool allDone: false

    spacing: 20

    WizardHeader {
        width: header.width
        title: Journeys.headerTitle(header.journey)
        subtitle: Journeys.headerSubtitle(header.journey)
    }

    JourneyRail {
        width: header.width
        journey: header.journey
        current: header.current
        allDone: header.allDone
    }
}
