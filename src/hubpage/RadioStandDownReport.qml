import Corvel.Design
import Corvel.HubPage
import QtQuick

// The radios card's report of a radio handed back, with the button that tries both radios again.
Column {
    id: report

    required property RadiosCardModel radios

    spacing: 6

    RadioNoticeBlock {
        width: parent.width
        notice: report.radios.standDownReport
    }

    QuietButtonStyle {
        objectName: "tryBothButton"
        topPadding: 2
        text: report.radios.switching ? report.radios.texts.switching : report.radios.texts.tryBoth
        enabled: !report.radios.switching
        Accessible.name: text
        onClicked: report.radios.retryBothRadios()
        Keys.onReturnPressed: report.radios.retryBothRadios()
    }
}
