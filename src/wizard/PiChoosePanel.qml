pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.Wizard
import QtQuick

// The choose phase: the machines the finder sees (or what to check while none turns up) and
// the search status with "Search again".
FocusPanel {
    id: panel

    required property PiInstallModel page

    icon: page.choosePanel.icon
    tone: page.choosePanel.tone
    title: page.choosePanel.title
    message: page.choosePanel.message

    // Delegates size themselves by their column's id: a row the Repeater lets go of has no
    // parent any more while its bindings still run.
    Column {
        id: candidateList
        objectName: "candidateList"
        width: parent.width
        visible: panel.page.candidateCount > 0
        spacing: 8

        Repeater {
            model: panel.page.candidates
            PiCandidateRow {
                required property int index
                objectName: "candidate" + index
                width: candidateList.width
                onActivated: panel.page.activateCandidate(host)
            }
        }
    }

    Column {
        id: tips
        objectName: "tips"
        width: parent.width
        visible: panel.page.candidateCount === 0
        spacing: 9

        Repeater {
            model: panel.page.texts.tips
            Row {
                id: tip
                required property int index
                required property string modelData
                width: tips.width
                spacing: 9
                CorvelText {
                    objectName: "tipNumber" + tip.index
                    width: 16
                    horizontalAlignment: Text.AlignRight
                    text: tip.index + 1
                    weight: Font.DemiBold
                    size: 11
                    color: CorvelPalette.accentText
                }
                CorvelText {
                    width: tip.width - 25
                    text: tip.modelData
                    size: 13
                    color: CorvelPalette.ink
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    Item {
        width: parent.width
        height: panel.page.candidateCount === 0 ? 6 : 0
    }

    LiveStatus {
        objectName: "searchStatus"
        width: parent.width
        label: panel.page.searchStatus
        isBusy: panel.page.isSearching
        progress: panel.page.searchProgress >= 0 ? panel.page.searchProgress : undefined
        actionLabel: panel.page.texts.searchAgain
        isActionDisabled: panel.page.isSearching
        actionHandler: () => panel.page.searchAgain()
    }
}
